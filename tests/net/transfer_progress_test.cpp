/*
 * Drives the transfer progress from a worker thread and checks what arrives at the recording front
 * end. Begin gives the total, with 0 for an unknown size, and Show reports the bytes so far; its
 * false result tells the transfer to end. A stop travels the other way, from the main thread
 * through the shared cancelled flag.
 */
#include "net/transfer_progress.h"

#include "common/operation_test.h"
#include "common/wait_until.h"
#include "frontend/operation_control.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

using TransferProgressTest = OperationTest;

TEST_F(TransferProgressTest, TheStopButtonWorksWhileAnOperationWaits) {
  ui.ScriptAnswer(true);
  bool firstBlockTaken = false;
  bool stopSeen = false;
  bool nextBlockRefused = false;
  RunWorkerAndWait([&] {
    TTransferProgress bar(control, TProgressShown::BarAndLabel);
    bar.Begin(0);
    firstBlockTaken = bar.Show(1000);
    // The player clicks Stop while the transfer stalls, and confirms.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { StopOperation(control); }, Qt::QueuedConnection);
    // The worker holds here without calling Show, so the stop has to be handled by the
    // application's thread alone.
    stopSeen = WaitUntil([this] { return control.cancelled.load(); });
    nextBlockRefused = !bar.Show(2000);
  });
  EXPECT_TRUE(firstBlockTaken);
  EXPECT_TRUE(stopSeen);
  EXPECT_TRUE(nextBlockRefused) << "the next block cuts the transfer";
  EXPECT_EQ(ui.questions.size(), 1);
}

TEST_F(TransferProgressTest, TransferProgressReachesTheBarFromTheWorker) {
  RunWorkerAndWait([this] {
    TTransferProgress bar(control, TProgressShown::BarAndLabel);
    bar.Begin(100000);
    // Steps of 4096 end at 98304, so the final 100000 needs its own call.
    for (qint64 received = 4096; received < 100000; received += 4096) bar.Show(received);
    bar.Show(100000);
  });
  EXPECT_EQ(ui.progressTotal, 100000);
  EXPECT_EQ(ui.progressCompletedValues.first(), 0);
  EXPECT_EQ(ui.progressCompleted, 100000) << "the last block is always shown";
  EXPECT_EQ(ui.fileReceived, 100000);
  EXPECT_EQ(ui.fileTotal, 100000);

  // A transfer that announced no size; its blocks arrive until the bar has
  // shown one of them.
  std::atomic<bool> enough{false};
  std::unique_ptr<QThread> worker(QThread::create([&enough, this] {
    TTransferProgress bar(control, TProgressShown::BarAndLabel);
    bar.Begin(0);
    for (qint64 received = 1000; !enough; received += 1000) {
      bar.Show(received);
      QThread::msleep(1);  // the pace of the arriving blocks
    }
  }));
  worker->start();
  EXPECT_TRUE(WaitUntil([this] { return ui.progressCompleted > 0; }));
  // The worker loops until this is set, so it must come before the wait for its end; the thread
  // also uses local variables by reference and must not outlive them.
  enough = true;
  EXPECT_TRUE(WaitUntil([&worker] { return worker->isFinished(); }));
  worker->wait();
  EXPECT_EQ(ui.progressTotal, 0) << "a size that was not announced stays unknown";
}

}  // namespace
