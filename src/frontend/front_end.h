#pragma once
// What the launcher's core needs from whatever shows it: the window, a
// terminal, or the recorder of the tests.
//
// The core never calls a front end directly. It calls the routines of
// log_output.h and operation_control.h, which hand the call to the UI thread
// (waiting for it) and pass it to the front end installed there. So every
// method below runs on the UI thread, one at a time.

#include "frontend/log_colors.h"

#include <QString>

enum class TTaskbarState { None, Normal, Error };

// What the progress bar counts: the bytes of a transfer that is a step of its
// own (a list, the new launcher), or the entries of a file list that the
// engine works through, fetching some of them on the way.
enum class TProgressUnit { Bytes, Entries };

// How an OK/Cancel question presents itself.
enum class TQuestionIcon { Confirmation, Warning };

class TFrontEnd {
 public:
  virtual ~TFrontEnd() = default;

  // Appends a piece of text in `color` to the on-screen log, starting a new
  // line first when `newLine` is set; the next piece starts plain again.
  virtual void AppendLog(const QString& text, TLogColor color, bool newLine) = 0;

  // The status label over the progress bar. A new text ends the file progress
  // shown after the previous one.
  virtual void SetStatusText(const QString& text) = 0;
  virtual void ShowStatus(bool visible) = 0;

  // The progress bar: total parts and completed parts (64-bit; the front end
  // scales them to what its bar holds), and what a part is.
  virtual void SetProgressTotal(qint64 total, TProgressUnit unit) = 0;
  virtual void SetProgressCompleted(qint64 completed) = 0;

  // The own progress of the file the status label names, shown after its
  // name: `received` bytes of `total` (0 when its size is not known). The bar
  // keeps counting the whole operation meanwhile.
  virtual void SetFileProgress(qint64 received, qint64 total) = 0;

  // The progress indicator of the launcher's taskbar button, where one exists.
  virtual void SetTaskbarState(TTaskbarState state) = 0;
  virtual void SetTaskbarProgress(qint64 value, qint64 maximum) = 0;

  // The six command buttons (play, close, update, guild icons, full check,
  // manual installation), all together.
  virtual void SetCommandsEnabled(bool enabled) = 0;

  // The stop button over the update button.
  virtual void ShowStopButton(bool visible) = 0;
  virtual void EnableStopButton(bool enabled) = 0;

  // Modal questions: true for OK, respectively Yes; closing the box counts as
  // Cancel, respectively No.
  virtual bool AskOkCancel(const QString& text, TQuestionIcon icon) = 0;
  virtual bool AskYesNo(const QString& text) = 0;

  // A modal information box with OK.
  virtual void ShowMessage(const QString& text) = 0;

  // The error dialog with automatic retry: shows `message` with the standard
  // advice, counts down and may switch the update server (SwitchToNextServer).
  // True when the caller should try again.
  virtual bool AskRetry(const QString& message) = 0;

  // Closes the launcher: the windows go and the event loop ends.
  virtual void CloseLauncher() = 0;

  // The last piece appended to the log, kept by log_output.cpp (on the UI
  // thread) so that a stop is told once however many steps notice it.
  QString lastLogPiece;
};

// Installs the front end that the core talks to from now on (nullptr: none).
// Call on the UI thread, before any operation starts; the caller keeps
// ownership.
void SetFrontEnd(TFrontEnd* frontEnd);
TFrontEnd* FrontEnd();
