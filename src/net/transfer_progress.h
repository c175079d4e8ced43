#pragma once
// The progress of one running transfer. Its events come on the thread that
// runs the transfer; the bar and the label are updated on the UI thread, and
// the stop request is checked on the transfer's own thread. Each transfer has
// its own, so no transfer can move another's figures.

#include <QtGlobal>

#include <chrono>

struct TOperationControl;

// How often a running transfer hands its count to the front end at most; the
// last block of a transfer with a known size is always shown.
inline constexpr int TransferProgressIntervalMs = 50;

// Where a transfer shows how far it has come. The bar always counts the whole
// operation: a file that is a step of its own (a list, the new launcher) is
// that step's whole progress, while a file fetched among the entries of an
// engine run leaves the bar to the run's entries. A short text answer, which
// the label does not name, shows nothing: the bar and the label keep what
// they were showing.
enum class TProgressShown {
  Nothing,      // neither: a short text answer
  BarAndLabel,  // the bar, and the label after the file's name
  Label,        // the label after the file's name alone
};

class TTransferProgress {
 public:
  // Show reads `control` for a stop request.
  TTransferProgress(const TOperationControl& control, TProgressShown shown) : control_(control), shown_(shown) {}

  // The transfer's body begins: nothing received yet of `total`, the
  // announced size (0 when none was announced).
  void Begin(qint64 total);

  // A block arrived; `transferred` is the count received so far. Returns
  // false when a stop has been requested: the caller then closes the
  // connection, which makes the running request fail at once.
  bool Show(qint64 transferred);

 private:
  const TOperationControl& control_;
  const TProgressShown shown_;
  qint64 announcedTotal_ = 0;
  std::chrono::steady_clock::time_point lastShown_;

  bool DueForDisplay(qint64 transferred) const;
  void Display(qint64 transferred) const;
};
