#pragma once
// A front end without a window: it keeps everything the core shows and
// answers the core's questions from a script. Tests install it to see exactly
// what a player would have seen; a terminal front end can build on it.

#include "frontend/front_end.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

struct TLogPiece {
  QString text;
  TLogColor color = TextColor;
  bool newLine = false;
};

enum class TQuestionKind { OkCancel, YesNo, Retry };

struct TAskedQuestion {
  TQuestionKind kind = TQuestionKind::OkCancel;
  QString text;
  TQuestionIcon icon = TQuestionIcon::Confirmation;  // for OkCancel
};

class TRecordingFrontEnd : public TFrontEnd {
 public:
  // The next question is answered with `accept` (OK, Yes, retry). `whileOpen`,
  // when given, runs while the box is open, before the answer: what the world
  // or the player does meanwhile (a game that closes, a server switch).
  void ScriptAnswer(bool accept, std::function<void()> whileOpen = {});
  qsizetype UnansweredScript() const { return script_.size(); }
  // Drops the answers no question took.
  void ClearScript() { script_.clear(); }

  // The log as a player reads it: one text per line, pieces joined.
  QStringList LogLines() const;

  // Everything shown, in order. Questions asked beyond the script are
  // declined and counted in `unscriptedQuestions`.
  QList<TLogPiece> logPieces;
  QStringList statusTexts;
  bool statusVisible = true;
  qint64 progressTotal = 0;
  TProgressUnit progressUnit = TProgressUnit::Bytes;
  // Every total the bar was given, with what it counted.
  QList<std::pair<qint64, TProgressUnit>> progressTotals;
  qint64 progressCompleted = 0;
  QList<qint64> progressCompletedValues;
  // The current file's own progress, as the label shows it after its name;
  // -1 while the status names no file on its way.
  qint64 fileReceived = -1;
  qint64 fileTotal = 0;
  TTaskbarState taskbarState = TTaskbarState::None;
  qint64 taskbarValue = 0;
  qint64 taskbarMaximum = 0;
  bool commandsEnabled = true;
  bool stopButtonVisible = false;
  bool stopButtonEnabled = true;
  QList<TAskedQuestion> questions;
  QStringList messages;
  int unscriptedQuestions = 0;
  int closeRequests = 0;
  // Calls that arrived on another thread than the UI thread: always a fault.
  int callsOffUiThread = 0;

  void AppendLog(const QString& text, TLogColor color, bool newLine) override;
  void SetStatusText(const QString& text) override;
  void ShowStatus(bool visible) override;
  void SetProgressTotal(qint64 total, TProgressUnit unit) override;
  void SetProgressCompleted(qint64 completed) override;
  void SetFileProgress(qint64 received, qint64 total) override;
  void SetTaskbarState(TTaskbarState state) override;
  void SetTaskbarProgress(qint64 value, qint64 maximum) override;
  void SetCommandsEnabled(bool enabled) override;
  void ShowStopButton(bool visible) override;
  void EnableStopButton(bool enabled) override;
  bool AskOkCancel(const QString& text, TQuestionIcon icon) override;
  bool AskYesNo(const QString& text) override;
  void ShowMessage(const QString& text) override;
  bool AskRetry(const QString& message) override;
  void CloseLauncher() override;

 private:
  struct TScriptedAnswer {
    bool accept = false;
    std::function<void()> whileOpen;
  };

  void NoteCall();
  bool Answer(const TAskedQuestion& question);

  QList<TScriptedAnswer> script_;
};
