/*
 * Bounds a wait with a single-shot timer and a stored stop request that the timeout calls. Arm,
 * Disarm and the queries go through RunOnUiThread, so timer and request are used on one thread and
 * need no lock. The lambdas borrow locals by reference, which requires RunOnUiThread to return
 * only after they ran.
 */
#include "net/text_download_watchdog.h"

#include "frontend/ui_thread.h"

#include <utility>

TTextDownloadWatchdog::TTextDownloadWatchdog(int intervalMs) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(intervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Timer2Timer(); });
}

void TTextDownloadWatchdog::Arm(TStopRequest stopWorker) {
  RunOnUiThread([&] {
    stopWorker_ = std::move(stopWorker);
    if (!timer_.isActive()) timer_.start();
  });
}

void TTextDownloadWatchdog::Disarm() {
  RunOnUiThread([this] {
    timer_.stop();
    stopWorker_ = nullptr;
  });
}

bool TTextDownloadWatchdog::IsArmed() const {
  bool armed = false;
  RunOnUiThread([&] { armed = timer_.isActive(); });
  return armed;
}

int TTextDownloadWatchdog::RemainingTimeMs() const {
  int remaining = -1;
  RunOnUiThread([&] { remaining = timer_.remainingTime(); });
  return remaining;
}

void TTextDownloadWatchdog::Timer2Timer() {
  timer_.stop();
  // Emptied before the call, so one request is called at most once, and a request stored during
  // the call is not wiped afterwards.
  const TStopRequest stopWorker = std::exchange(stopWorker_, nullptr);
  if (stopWorker) stopWorker();
}

TTextDownloadWatchdog& TextDownloadWatchdog() {
  // Never destroyed: its timer must not outlive the application object's
  // event loop in a destructor that runs at exit.
  static TTextDownloadWatchdog* const watchdog = [] {
    TTextDownloadWatchdog* created = nullptr;
    RunOnUiThread([&created] { created = new TTextDownloadWatchdog(); });
    return created;
  }();
  return *watchdog;
}
