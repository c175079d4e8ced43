#pragma once
// The progress of one running transfer. Its events come on the thread that
// runs the transfer; the progress bar is updated on the UI thread, and the
// stop request is checked on the transfer's own thread. Each transfer has
// its own, so no transfer can move another's bar.

#include <QtGlobal>

#include <chrono>

struct TOperationControl;

// How often a running transfer hands its count to the progress bar at most;
// the last block of a transfer with a known size is always shown.
inline constexpr int TransferProgressIntervalMs = 50;

class TTransferProgress {
 public:
  // Show reads `control` for a stop request.
  explicit TTransferProgress(const TOperationControl& control) : control_(control) {}

  // The transfer's body begins: the bar's completed parts become 0 and its
  // total parts `total`, the announced size (0 when none was announced).
  void Begin(qint64 total);

  // A block arrived; `transferred` is the count received so far. Returns
  // false when a stop has been requested: the caller then closes the
  // connection, which makes the running request fail at once.
  bool Show(qint64 transferred);

 private:
  const TOperationControl& control_;
  qint64 announcedTotal_ = 0;
  std::chrono::steady_clock::time_point lastShown_;

  bool DueForDisplay(qint64 transferred) const;
};
