#pragma once
// The launcher's front end for a terminal: what the window shows, as lines of
// text; what the window asks, as questions on the terminal or answers from the
// command line.

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "cli/terminal.h"
#include "frontend/front_end.h"

#include <QElapsedTimer>
#include <QString>

class TLauncherSession;
struct TOperationControl;

class TTerminalFrontEnd : public TFrontEnd {
 public:
  // Seconds the retry question waits before it retries by itself, as the
  // window's error dialog does.
  static constexpr int RetryCountdownSeconds = 15;

  // Questions give up when `control` has a stop requested; a retry may
  // switch `session`'s update server.
  TTerminalFrontEnd(TTerminal& terminal, TAnswerMode answers, int automaticRetries, TLauncherSession& session,
                    const TOperationControl& control);

  // A line of the command's own report, after the log written so far.
  void Report(const QString& text);
  // A warning or failure of the command itself, on standard error.
  void ReportError(const QString& text);
  // Writes what is still pending and takes the live line away; call when the
  // command ends.
  void Finish();

  // A question had to be declined because nobody could answer it.
  bool QuestionUnanswered() const { return questionUnanswered_; }

  void AppendLog(const QString& text, TLogColor color, bool newLine) override;
  void SetStatusText(const QString& text) override;
  void ShowStatus(bool visible) override;
  void SetProgressTotal(qint64 total, TProgressUnit unit) override;
  void SetProgressCompleted(qint64 completed) override;
  void SetFileProgress(qint64 received, qint64 total) override;
  void SetTaskbarState(TTaskbarState) override {}
  void SetTaskbarProgress(qint64, qint64) override {}
  void SetCommandsEnabled(bool) override {}
  void ShowStopButton(bool) override {}
  void EnableStopButton(bool) override {}
  bool AskOkCancel(const QString& text, TQuestionIcon icon) override;
  bool AskYesNo(const QString& text) override;
  void ShowMessage(const QString& text) override;
  bool AskRetry(const QString& message) override;
  void CloseLauncher() override {}

 private:
  enum class TRetryChoice { RetryNow, SwitchServer, GiveUp, Wait };

  void FlushLogLine();
  void ShowProgress(bool force);
  bool Ask(const QString& text);
  bool CountDownToRetry();
  TRetryChoice ReadRetryChoice(int waitMs);

  TLauncherSession& session_;
  const TOperationControl& control_;
  TTerminal& terminal_;
  TAnswerMode answers_;
  int automaticRetriesLeft_;
  QString pendingLine_;
  bool hasPendingLine_ = false;
  bool questionUnanswered_ = false;

  TProgressLine progress_;
  bool statusVisible_ = true;
  // Runs from the first bytes of the current body, which brought the file to
  // `rateBase_` bytes, for its rate.
  QElapsedTimer fileClock_;
  qint64 rateBase_ = 0;
  QElapsedTimer lastShown_;
  QString lastPlainStatus_;
};
