#include "net/transfer_progress.h"

#include "frontend/operation_control.h"

bool TTransferProgress::DueForDisplay(qint64 transferred) const {
  return (announcedTotal_ > 0 && transferred >= announcedTotal_) ||
         std::chrono::steady_clock::now() - lastShown_ >= std::chrono::milliseconds(TransferProgressIntervalMs);
}

void TTransferProgress::Begin(qint64 total) {
  announcedTotal_ = total;
  lastShown_ = std::chrono::steady_clock::now();
  SetProgressCompleted(0);
  SetProgressTotal(total);
}

bool TTransferProgress::Show(qint64 transferred) {
  // Each update waits for the UI thread, so a fast transfer updates the bar
  // at a steady rate rather than for every block.
  if (DueForDisplay(transferred)) {
    lastShown_ = std::chrono::steady_clock::now();
    SetProgressCompleted(transferred);
  }
  return !control_.cancelled;
}
