/*
 * Checks how a running operation is stopped and how its progress is shown. A worker thread reports
 * bytes through IdHTTPWork, whose false result tells it to give up, while the waiting thread
 * handles clicks and timers. The tests act on the shared flags Cancelled and TransferDone and on a
 * scripted ui that records questions and progress.
 */
#include "ui/operation_control.h"

#include "ui/launcher_test_env.h"
#include "ui/text_download_watchdog.h"
#include "ui/transfer_progress.h"

#include <QThread>
#include <QTimer>


namespace {

using OperationControlTest = LauncherTest;

const QString StopQuestion = QStringLiteral("Вы действительно хотите остановить текущую операцию?");

TEST_F(OperationControlTest, StopTakesEffectOnlyAfterConfirmation) {
  for (const bool confirm : {false, true}) {
    Cancelled = false;
    ui.ScriptAnswer(confirm);
    StopButClick();
    EXPECT_EQ(Cancelled, confirm);
  }
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.questions[0].text, StopQuestion);
  EXPECT_EQ(ui.questions[0].kind, TQuestionKind::OkCancel);
}

TEST_F(OperationControlTest, TheStopButtonWorksWhileAnOperationWaits) {
  ui.ScriptAnswer(true);
  // Runs on the test's own thread, so the click arrives only if RunWorkerAndWait keeps handling
  // events while it waits.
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

TEST_F(OperationControlTest, TransferProgressReachesTheBarFromTheWorker) {
  RunWorkerAndWait([] {
    IdHTTPWorkBegin(100000);
    // Reports 24 blocks, up to 98304, in quick succession; the next would pass the total, so the
    // final 100000 is sent separately.
    for (qint64 received = 4096; received < 100000; received += 4096) IdHTTPWork(received);
    IdHTTPWork(100000);
  });
  EXPECT_EQ(ui.progressTotal, 100000);
  EXPECT_EQ(ui.progressCompletedValues.first(), 0);
  EXPECT_EQ(ui.progressCompleted, 100000) << "the last block is always shown";

  RunWorkerAndWait([] {
    IdHTTPWorkBegin(0);
    // With no known total, 5000 cannot be recognised as the last block, so it is sent after the
    // display interval has passed.
    QThread::msleep(TransferProgressIntervalMs + 10);
    IdHTTPWork(5000);
  });
  EXPECT_EQ(ui.progressTotal, 0) << "a size that was not announced stays unknown";
  EXPECT_EQ(ui.progressCompleted, 5000);
}

TEST_F(OperationControlTest, TheWatchdogStopsAWorkerOnlyOnce) {
  const struct {
    const char* name;
    bool armed;
    bool workerStillRunning;
    bool transferDone;
  } cases[] = {
      {"running worker", true, true, true},
      {"worker already stopped or ended", true, false, false},
      {"not armed", false, true, false},
  };
  for (const auto& c : cases) {
    TransferDone = false;
    int stopRequests = 0;
    TTextDownloadWatchdog watchdog;
    if (c.armed)
      watchdog.Arm([&] {
        // The result says whether there was still a worker to stop; TransferDone is set only when
        // there was.
        ++stopRequests;
        return c.workerStillRunning;
      });
    watchdog.Timer2Timer();
    EXPECT_EQ(TransferDone, c.transferDone) << c.name;
    EXPECT_EQ(stopRequests, c.armed ? 1 : 0) << c.name;
    EXPECT_FALSE(watchdog.IsArmed()) << c.name;
    watchdog.Timer2Timer();
    EXPECT_EQ(stopRequests, c.armed ? 1 : 0) << c.name << ": firing again has no effect";
  }
}

TEST_F(OperationControlTest, ArmingAgainKeepsTheFirstDeadline) {
  TTextDownloadWatchdog watchdog;
  watchdog.Arm([] { return true; });
  QThread::msleep(300);
  watchdog.Arm([] { return true; });
  EXPECT_GT(watchdog.RemainingTimeMs(), 0);
  // A restarted timer would have nearly the full interval left, not 300 ms less.
  EXPECT_LE(watchdog.RemainingTimeMs(), TTextDownloadWatchdog::DefaultIntervalMs - 300);
  watchdog.Disarm();
  EXPECT_FALSE(watchdog.IsArmed());
  EXPECT_EQ(watchdog.RemainingTimeMs(), -1);
}

TEST_F(OperationControlTest, AHangingTextDownloadEndsTheWaitWhenTheWatchdogFires) {
  TTextDownloadWatchdog watchdog(20);
  std::atomic<bool> workerAbandoned{false};
  // exchange returns the old value, so the first call reports a running worker and a later one
  // would not. No real worker exists: the watchdog alone ends the wait.
  watchdog.Arm([&] { return !workerAbandoned.exchange(true); });
  WaitUntilDone(TransferDone);
  EXPECT_TRUE(workerAbandoned);
  EXPECT_FALSE(watchdog.IsArmed());
}

}  // namespace
