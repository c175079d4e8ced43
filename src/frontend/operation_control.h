#pragma once
// The controls that long operations drive: the command buttons, the stop
// button and the stop request, the progress bar, the taskbar progress, and
// the pauses of an operation. Callable from any thread; the front end sees
// every call on the UI thread.

#include "frontend/front_end.h"

#include <atomic>

// A stop of the running operation has been requested (the stop button, or the
// operation itself); every command that starts an operation clears it first.
inline std::atomic<bool> Cancelled{false};

// The launcher is closing: download calls stop asking whether to retry.
inline std::atomic<bool> AppClosing{false};

// Enables or disables the six command buttons together. The stop button, the
// server box, the web buttons and minimising are not affected.
void EnableCommands(bool enabled);

void ShowStopButton(bool visible);
void EnableStopButton(bool enabled);

void SetProgressTotal(qint64 total, TProgressUnit unit = TProgressUnit::Bytes);
void SetProgressCompleted(qint64 completed);

void SetTaskbarState(TTaskbarState state);
void SetTaskbarProgress(qint64 value, qint64 maximum);

// The stop button was clicked: after the player confirms, Cancelled is set.
// The running operation notices it at its next step and ends itself.
void StopOperation();

// A pause of `milliseconds` on the operation's thread; it ends early when a
// stop is requested. The window stays live meanwhile: its thread is free.
void PauseOperation(int milliseconds);

// Ends the program: sets AppClosing and has the front end close the launcher.
void CloseLauncher();
