#include "net/transfer_progress.h"

#include "frontend/operation_control.h"

bool TTransferProgress::DueForDisplay(qint64 transferred) const {
  return (announcedTotal_ > 0 && transferred >= announcedTotal_) ||
         std::chrono::steady_clock::now() - lastShown_ >= std::chrono::milliseconds(TransferProgressIntervalMs);
}

void TTransferProgress::Display(qint64 transferred) const {
  if (shown_ == TProgressShown::BarAndLabel) SetProgressCompleted(transferred);
  if (shown_ != TProgressShown::Nothing) SetFileProgress(transferred, announcedTotal_);
}

void TTransferProgress::Begin(qint64 total) {
  announcedTotal_ = total;
  lastShown_ = std::chrono::steady_clock::now();
  if (shown_ == TProgressShown::BarAndLabel) {
    SetProgressCompleted(0);
    SetProgressTotal(total);
  }
  if (shown_ != TProgressShown::Nothing) SetFileProgress(0, total);
}

bool TTransferProgress::Show(qint64 transferred) {
  // Each update waits for the UI thread, so a fast transfer updates the
  // figures at a steady rate rather than for every block.
  if (shown_ != TProgressShown::Nothing && DueForDisplay(transferred)) {
    lastShown_ = std::chrono::steady_clock::now();
    Display(transferred);
  }
  return !control_.cancelled;
}
