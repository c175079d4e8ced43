/*
 * Checks that work handed over from a worker thread runs on the UI thread while the worker waits.
 * RunWorkerAndWait runs the worker and keeps the test thread, which is the UI thread here,
 * available for the steps. RunOnUiThread returns to the worker only after its step has ended and
 * passes an exception on to it. Log pieces and status texts sent from a worker must reach the
 * front end as well.
 */
#include "frontend/ui_thread.h"

#include "common/launcher_folder_test.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"

#include <QThread>

#include <stdexcept>

namespace {

using UiThreadTest = LauncherFolderTest;

TEST_F(UiThreadTest, AnOperationsStepRunsOnTheUiThreadAndTheOperationWaitsForIt) {
  QThread* const uiThread = QThread::currentThread();
  QThread* stepThread = nullptr;
  QThread* workerThread = nullptr;
  bool workerWaitedForStep = false;
  RunWorkerAndWait([&] {
    workerThread = QThread::currentThread();
    // Lives on the worker's stack and is written by the step on the other thread; that works only
    // because RunOnUiThread blocks until the step is over.
    bool stepDone = false;
    RunOnUiThread([&] {
      stepThread = QThread::currentThread();
      // A step that takes a while: a worker that went on without waiting for
      // it would find it unfinished.
      QThread::msleep(20);
      stepDone = true;
    });
    workerWaitedForStep = stepDone;
  });
  EXPECT_NE(workerThread, uiThread);
  EXPECT_EQ(stepThread, uiThread);
  EXPECT_TRUE(workerWaitedForStep);
}

TEST_F(UiThreadTest, LogPiecesFromAWorkerArriveInOrder) {
  RunWorkerAndWait([] {
    AddLog(QStringLiteral("Получение значков кланов..."), NoteColor, true);
    SetStatusText(QStringLiteral("iconlist_guild.png"));
    AddLog(QStringLiteral("готово"), DoneColor, false);
  });
  ASSERT_EQ(ui.logPieces.size(), 2);
  EXPECT_EQ(ui.logPieces[1].color, DoneColor);
  EXPECT_EQ(ui.LogLines(), QStringList{QStringLiteral("Получение значков кланов...готово")});
  EXPECT_EQ(ui.statusTexts, QStringList{QStringLiteral("iconlist_guild.png")});
}

TEST_F(UiThreadTest, AnErrorInAHandedOverStepReachesTheWorker) {
  QString caught;
  RunWorkerAndWait([&] {
    try {
      // The exception has to cross the threads with its type and text kept, or the typed catch
      // below would miss it.
      RunOnUiThread([] { throw std::runtime_error("step failed"); });
    } catch (const std::runtime_error& error) {
      caught = QString::fromUtf8(error.what());
    }
  });
  EXPECT_EQ(caught, QStringLiteral("step failed"));
}

TEST_F(UiThreadTest, OnTheUiThreadAStepRunsAtOnce) {
  bool ran = false;
  RunOnUiThread([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(IsUiThread());
}

}  // namespace
