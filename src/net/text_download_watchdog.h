#pragma once
// The watchdog of text downloads (Timer2): bounds the wait for a short text
// answer. A text download arms it when its worker starts; when it fires, the
// worker is told to stop, which ends its download call's wait as if the
// transfer had ended without an error and without text.

#include <QTimer>

#include <functional>

class TTextDownloadWatchdog {
 public:
  static constexpr int DefaultIntervalMs = 5000;

  // Asks the running text worker to stop and ends the wait for it; returns
  // false when that worker has already ended or has already been asked. A
  // worker told to stop publishes nothing afterwards.
  using TStopRequest = std::function<bool()>;

  // Create on the UI thread; the timer runs there.
  explicit TTextDownloadWatchdog(int intervalMs = DefaultIntervalMs);

  // Arms the one-shot timer for the text download whose worker `stopWorker`
  // stops. An armed watchdog is not restarted: it keeps its first deadline,
  // and the worker to stop becomes the given one.
  void Arm(TStopRequest stopWorker);
  void Disarm();
  bool IsArmed() const;
  // Milliseconds until it fires; -1 when disarmed.
  int RemainingTimeMs() const;

  // The timer fired: disarm, and tell the worker to stop if it has not been
  // told yet.
  void Timer2Timer();

 private:
  QTimer timer_;
  TStopRequest stopWorker_;
};

// The launcher's one watchdog, created on the UI thread at first use. Arm,
// Disarm and IsArmed may be called from any thread.
TTextDownloadWatchdog& TextDownloadWatchdog();
