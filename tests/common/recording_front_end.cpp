/*
 * Keeps what the core tells its front end in public fields that a test reads afterwards, and
 * answers the core's questions from a queue of scripted answers. The three Ask calls share one
 * path through Answer, which notes the question and then takes the oldest scripted answer. Nothing
 * here locks: a call from another thread is counted, not held back.
 */
#include "common/recording_front_end.h"

#include "frontend/ui_thread.h"

#include <QCoreApplication>

void TRecordingFrontEnd::ScriptAnswer(bool accept, std::function<void()> whileOpen) {
  script_.append({accept, std::move(whileOpen)});
}

QStringList TRecordingFrontEnd::LogLines() const {
  QStringList lines;
  for (const TLogPiece& piece : logPieces) {
    // A piece without newLine continues the last line, but the first piece opens one in any case,
    // since last() needs a non-empty list. "a" (new line), "b" (none), "c" (new line) give "ab"
    // and "c".
    if (piece.newLine || lines.isEmpty()) lines.append(QString());
    lines.last() += piece.text;
  }
  return lines;
}

void TRecordingFrontEnd::NoteCall() {
  if (!IsUiThread()) ++callsOffUiThread;
}

bool TRecordingFrontEnd::Answer(const TAskedQuestion& question) {
  NoteCall();
  questions.append(question);
  if (script_.isEmpty()) {
    ++unscriptedQuestions;
    return false;
  }
  // The answer leaves the queue and is held by value before whileOpen runs, so that callback may
  // script or clear further answers without disturbing this one.
  const TScriptedAnswer answer = script_.takeFirst();
  if (answer.whileOpen) answer.whileOpen();
  return answer.accept;
}

void TRecordingFrontEnd::AppendLog(const QString& text, TLogColor color, bool newLine) {
  NoteCall();
  logPieces.append({text, color, newLine});
}

void TRecordingFrontEnd::SetStatusText(const QString& text) {
  NoteCall();
  statusTexts.append(text);
  // A new text drops the numbers of the file before it, so SetFileProgress has to follow the text
  // it belongs to.
  fileReceived = -1;
  fileTotal = 0;
}

void TRecordingFrontEnd::ShowStatus(bool visible) {
  NoteCall();
  statusVisible = visible;
}

void TRecordingFrontEnd::SetProgressTotal(qint64 total, TProgressUnit unit) {
  NoteCall();
  progressTotal = total;
  progressUnit = unit;
  progressTotals.append({total, unit});
}

void TRecordingFrontEnd::SetProgressCompleted(qint64 completed) {
  NoteCall();
  progressCompleted = completed;
  progressCompletedValues.append(completed);
}

void TRecordingFrontEnd::SetFileProgress(qint64 received, qint64 total) {
  NoteCall();
  fileReceived = received;
  fileTotal = total;
}

void TRecordingFrontEnd::SetTaskbarState(TTaskbarState state) {
  NoteCall();
  taskbarState = state;
}

void TRecordingFrontEnd::SetTaskbarProgress(qint64 value, qint64 maximum) {
  NoteCall();
  taskbarValue = value;
  taskbarMaximum = maximum;
}

void TRecordingFrontEnd::SetCommandsEnabled(bool enabled) {
  NoteCall();
  commandsEnabled = enabled;
}

void TRecordingFrontEnd::ShowStopButton(bool visible) {
  NoteCall();
  stopButtonVisible = visible;
}

void TRecordingFrontEnd::EnableStopButton(bool enabled) {
  NoteCall();
  stopButtonEnabled = enabled;
}

bool TRecordingFrontEnd::AskOkCancel(const QString& text, TQuestionIcon icon) {
  return Answer({TQuestionKind::OkCancel, text, icon});
}

bool TRecordingFrontEnd::AskYesNo(const QString& text) { return Answer({TQuestionKind::YesNo, text}); }

void TRecordingFrontEnd::ShowMessage(const QString& text) {
  NoteCall();
  messages.append(text);
}

bool TRecordingFrontEnd::AskRetry(const QString& message) { return Answer({TQuestionKind::Retry, message}); }

void TRecordingFrontEnd::CloseLauncher() {
  NoteCall();
  // Nothing is closed, so the test goes on and can check the count.
  ++closeRequests;
}
