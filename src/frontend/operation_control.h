#pragma once
// The controls that long operations drive: the command buttons, the stop
// button and the stop request, the progress bar, the taskbar progress, and
// the pauses of an operation. Callable from any thread; the front end sees
// every call on the UI thread.
//
// The requests an operation reads between its steps live in a
// TOperationControl that each program's main creates beside its session and
// hands to every operation it starts.

#include "frontend/front_end.h"

#include <atomic>

struct TOperationControl {
  // A stop of the running operation has been requested (the stop button, a
  // signal, or the operation itself); every command that starts an operation
  // clears it first.
  std::atomic<bool> cancelled{false};

  // The launcher is closing: download calls stop asking whether to retry.
  std::atomic<bool> appClosing{false};

  // Where a stopped engine run got to (the last entry it handled); the next
  // full check or manual installation of the same program run offers to go
  // on from there.
  std::atomic<int> resumeIndex{0};
};

// Enables or disables the six command buttons together. The stop button, the
// server box, the web buttons and minimising are not affected.
void EnableCommands(bool enabled);

void ShowStopButton(bool visible);
void EnableStopButton(bool enabled);

void SetProgressTotal(qint64 total, TProgressUnit unit = TProgressUnit::Bytes);
void SetProgressCompleted(qint64 completed);
void SetFileProgress(qint64 received, qint64 total);

void SetTaskbarState(TTaskbarState state);
void SetTaskbarProgress(qint64 value, qint64 maximum);

// The stop button was clicked: after the player confirms, a stop is
// requested. The running operation notices it at its next step and ends itself.
void StopOperation(TOperationControl& control);

// A pause of `milliseconds` on the operation's thread; it ends early when a
// stop is requested. The window stays live meanwhile: its thread is free.
void PauseOperation(const TOperationControl& control, int milliseconds);

// Ends the program: marks it closing and has the front end close the launcher.
void CloseLauncher(TOperationControl& control);
