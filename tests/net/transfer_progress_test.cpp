#include "net/transfer_progress.h"

#include "common/launcher_test.h"
#include "frontend/operation_control.h"

#include <QThread>
#include <QTimer>

namespace {

using TransferProgressTest = LauncherTest;

TEST_F(TransferProgressTest, TheStopButtonWorksWhileAnOperationWaits) {
  ui.ScriptAnswer(true);
  QTimer::singleShot(10, [] { StopButClick(); });
  int blocks = 0;
  bool transferCut = false;
  RunWorkerAndWait([&] {
    IdHTTPWorkBegin(0);
    // A transfer that would never end by itself.
    while (!transferCut) {
      transferCut = !IdHTTPWork(++blocks);
      QThread::msleep(1);
    }
  });
  EXPECT_TRUE(transferCut);
  EXPECT_TRUE(Cancelled);
  EXPECT_EQ(ui.questions.size(), 1);
}

TEST_F(TransferProgressTest, TransferProgressReachesTheBarFromTheWorker) {
  RunWorkerAndWait([] {
    IdHTTPWorkBegin(100000);
    for (qint64 received = 4096; received < 100000; received += 4096) IdHTTPWork(received);
    IdHTTPWork(100000);
  });
  EXPECT_EQ(ui.progressTotal, 100000);
  EXPECT_EQ(ui.progressCompletedValues.first(), 0);
  EXPECT_EQ(ui.progressCompleted, 100000) << "the last block is always shown";

  RunWorkerAndWait([] {
    IdHTTPWorkBegin(0);
    QThread::msleep(TransferProgressIntervalMs + 10);
    IdHTTPWork(5000);
  });
  EXPECT_EQ(ui.progressTotal, 0) << "a size that was not announced stays unknown";
  EXPECT_EQ(ui.progressCompleted, 5000);
}

}  // namespace
