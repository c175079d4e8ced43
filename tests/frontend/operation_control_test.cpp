/*
 * Checks how a running operation is stopped, paused and kept off the UI thread. The stop signal is
 * control.cancelled: StopOperation sets it after a confirmed question, and PauseOperation, running
 * in a TOperationThread, returns early on it. The test thread acts as the UI thread, so it has to
 * go on handling events through WaitUntil for log pieces and finish callbacks to arrive.
 */
#include "frontend/operation_control.h"

#include "common/launcher_folder_test.h"
#include "common/wait_until.h"
#include "frontend/log_output.h"
#include "frontend/operation_thread.h"

#include <QThread>

#include <stdexcept>

namespace {

using OperationControlTest = LauncherFolderTest;

const QString StopQuestion = QStringLiteral("Вы действительно хотите остановить текущую операцию?");

TEST_F(OperationControlTest, StopTakesEffectOnlyAfterConfirmation) {
  for (const bool confirm : {false, true}) {
    // Cleared before each answer, so that a refusal is seen to leave it false.
    control.cancelled = false;
    ui.ScriptAnswer(confirm);
    StopOperation(control);
    EXPECT_EQ(control.cancelled, confirm);
  }
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.questions[0].text, StopQuestion);
  EXPECT_EQ(ui.questions[0].kind, TQuestionKind::OkCancel);
}

TEST_F(OperationControlTest, AStopEndsAnOperationsPauseAtOnce) {
  TOperationThread operation(session);
  // The pause would last 60 seconds and the wait below allows 10, so the check passes only if the
  // stop cut the pause short.
  ASSERT_TRUE(operation.Start([this] { PauseOperation(control, 60000); }));
  control.cancelled = true;
  EXPECT_TRUE(WaitUntil([&operation] { return !operation.Running(); }, 10000)) << "the pause outlived the stop";
}

// An operation runs on a thread of its own while this thread goes on
// handling events; it shows what it shows through the UI thread, one runs at
// a time, and an error that leaves it ends only the operation.
TEST_F(OperationControlTest, AnOperationRunsOnItsOwnThreadOneAtATime) {
  TOperationThread operation(session);
  QThread* const uiThread = QThread::currentThread();
  // This and release are shared between the threads, hence atomic. Holding release at false keeps
  // the first operation alive while the second Start is refused.
  std::atomic<QThread*> operationThread{nullptr};
  std::atomic<bool> release{false};
  bool finishedOnUiThread = false;
  ASSERT_TRUE(operation.Start(
      [&] {
        operationThread = QThread::currentThread();
        AddLog(QStringLiteral("Шаг операции"), TextColor, true);
        while (!release) QThread::msleep(1);
      },
      [&] { finishedOnUiThread = QThread::currentThread() == uiThread; }));
  EXPECT_TRUE(operation.Running());
  EXPECT_FALSE(operation.Start([] { ADD_FAILURE() << "a second operation ran beside the first"; }));
  ASSERT_TRUE(WaitUntil([this] { return !ui.logPieces.isEmpty(); }));
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return finishedOnUiThread; }));
  EXPECT_NE(operationThread.load(), uiThread);
  EXPECT_EQ(ui.LogLines(), QStringList{QStringLiteral("Шаг операции")});

  bool nextFinished = false;
  // The throw must neither reach the test thread nor skip the finish callback; nextFinished shows
  // that the callback still runs.
  ASSERT_TRUE(operation.Start([] { throw std::runtime_error("an error no step caught"); },
                              [&] { nextFinished = true; }));
  EXPECT_TRUE(WaitUntil([&] { return nextFinished; })) << "the next operation starts once the first has ended";
  EXPECT_FALSE(operation.Running());
}

}  // namespace
