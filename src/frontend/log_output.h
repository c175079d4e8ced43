#pragma once
// The on-screen log and the status label, from any thread: each routine hands
// its step to the UI thread and returns when the front end has shown it.

#include "frontend/log_colors.h"

#include <QString>

class TLauncherSession;

// Appends a piece of text in `color` to the on-screen log; with `newLine` it
// starts a new line, otherwise it continues the last one. Callers compose a
// line from several pieces.
void AddLog(const QString& text, TLogColor color, bool newLine);

// Appends "отменено" in `color` to the current line, once: a stop that a
// transfer has already announced there is not announced again by the
// operation it ended. With `newLine`, on a line of its own: after an
// explanation, which it must not be glued to. A step that has already said
// "готово" is done: the stop then has a line of its own too. The progress
// bar empties: nothing of what it counted goes on.
void AddStopNote(TLogColor color, bool newLine = false);

// The status label over the progress bar shows `text`.
void SetStatusText(const QString& text);

// Shows or hides the status label.
void ShowStatus(bool visible);

// "Текущие версии: лаунчер - <LauncherVersion>, обновление - <clientVersion>".
QString VersionLabelText(int clientVersion);

// Puts the version text of the session's client version into the status label.
void RefreshVersionLabel(const TLauncherSession& session);
