/*
 * Checks the one-shot deadline that ends a stalled text download. Arming stores a callback that
 * stops the worker; the timer, or a direct call of its handler, runs it at most once and leaves
 * the watchdog disarmed. A later arming while one is pending must not move the deadline.
 */
#include "net/text_download_watchdog.h"

#include "common/launcher_test.h"
#include "common/wait_until.h"
#include "frontend/operation_control.h"

namespace {

using TextDownloadWatchdogTest = LauncherTest;

TEST_F(TextDownloadWatchdogTest, TheWatchdogStopsAWorkerOnlyOnce) {
  const struct {
    const char* name;
    bool armed;
    bool workerStillRunning;
  } cases[] = {
      {"running worker", true, true},
      {"worker already stopped or ended", true, false},
      {"not armed", false, true},
  };
  for (const auto& c : cases) {
    int stopRequests = 0;
    TTextDownloadWatchdog watchdog;
    if (c.armed)
      watchdog.Arm([&] {
        ++stopRequests;
        return c.workerStillRunning;
      });
    watchdog.Timer2Timer();
    EXPECT_EQ(stopRequests, c.armed ? 1 : 0) << c.name;
    EXPECT_FALSE(watchdog.IsArmed()) << c.name;
    watchdog.Timer2Timer();
    EXPECT_EQ(stopRequests, c.armed ? 1 : 0) << c.name << ": firing again has no effect";
  }
}

TEST_F(TextDownloadWatchdogTest, ArmingAgainKeepsTheFirstDeadline) {
  TTextDownloadWatchdog watchdog;
  watchdog.Arm([] { return true; });
  // At least 300 ms must pass first, or a restarted deadline could not be told from the kept one.
  ASSERT_TRUE(WaitUntil([&] { return watchdog.RemainingTimeMs() <= TTextDownloadWatchdog::DefaultIntervalMs - 300; }));
  watchdog.Arm([] { return true; });
  EXPECT_GT(watchdog.RemainingTimeMs(), 0);
  EXPECT_LE(watchdog.RemainingTimeMs(), TTextDownloadWatchdog::DefaultIntervalMs - 300);
  watchdog.Disarm();
  EXPECT_FALSE(watchdog.IsArmed());
  // Without a pending deadline the remaining time is -1, distinct from 0.
  EXPECT_EQ(watchdog.RemainingTimeMs(), -1);
}

TEST_F(TextDownloadWatchdogTest, AHangingTextDownloadEndsTheWaitWhenTheWatchdogFires) {
  TTextDownloadWatchdog watchdog(20);
  std::atomic<bool> workerAbandoned{false};
  std::atomic<bool> done{false};
  watchdog.Arm([&] {
    // exchange returns the old value, so only the first call sets done and releases the wait
    // below.
    if (workerAbandoned.exchange(true)) return false;
    done = true;
    return true;
  });
  WaitUntilDone(done);
  EXPECT_TRUE(workerAbandoned);
  EXPECT_FALSE(watchdog.IsArmed());
}

}  // namespace
