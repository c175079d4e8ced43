#include "net/transfer_progress.h"

#include "frontend/operation_control.h"

#include <atomic>
#include <chrono>

namespace {

// One transfer runs at a time; these belong to it.
std::atomic<qint64> announcedTotal{0};
std::atomic<std::chrono::steady_clock::rep> lastShown{0};

std::chrono::steady_clock::rep Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

bool DueForDisplay(qint64 transferred) {
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::milliseconds(TransferProgressIntervalMs))
                            .count();
  const qint64 total = announcedTotal;
  return (total > 0 && transferred >= total) || Now() - lastShown >= interval;
}

}  // namespace

void BeginTransferProgress(qint64 total) {
  announcedTotal = total;
  lastShown = Now();
  SetProgressCompleted(0);
  SetProgressTotal(total);
}

bool ShowTransferProgress(qint64 transferred) {
  // Each update waits for the UI thread, so a fast transfer updates the bar
  // at a steady rate rather than for every block.
  if (DueForDisplay(transferred)) {
    lastShown = Now();
    SetProgressCompleted(transferred);
  }
  return !Cancelled;
}
