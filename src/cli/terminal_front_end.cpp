#include "cli/terminal_front_end.h"

#include "cli/console.h"
#include "frontend/operation_control.h"
#include "frontend/ui_thread.h"
#include "settings/ini_file.h"
#include "settings/launcher_session.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// How often the live line is redrawn at most on a terminal, and how often a
// plain progress line is written at most elsewhere.
constexpr qint64 kLiveRedrawMs = 100;
constexpr qint64 kPlainProgressMs = 5000;
constexpr int kPollSliceMs = 100;

// Texts of the boxes use Windows line breaks; a terminal wants plain ones.
QString TerminalText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

bool IsOneOf(const QString& answer, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (answer.compare(QString::fromUtf8(word), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

TTerminalFrontEnd::TTerminalFrontEnd(TTerminal& terminal, TAnswerMode answers, int automaticRetries,
                                     TLauncherSession& session, const TOperationControl& control)
    : session_(session),
      control_(control),
      terminal_(terminal),
      answers_(answers),
      automaticRetriesLeft_(automaticRetries) {}

void TTerminalFrontEnd::FlushLogLine() {
  if (!hasPendingLine_) return;
  terminal_.WriteLine(pendingLine_);
  pendingLine_.clear();
  hasPendingLine_ = false;
}

void TTerminalFrontEnd::Report(const QString& text) {
  // Commands report from the operation thread; the terminal is written on
  // the main thread, as every front-end call is.
  RunOnUiThread([&] {
    FlushLogLine();
    terminal_.WriteLine(text);
  });
}

void TTerminalFrontEnd::ReportError(const QString& text) {
  RunOnUiThread([&] {
    FlushLogLine();
    terminal_.WriteError(TerminalText(text));
  });
}

void TTerminalFrontEnd::Finish() {
  FlushLogLine();
  terminal_.ClearLiveLine();
}

void TTerminalFrontEnd::AppendLog(const QString& text, TLogColor color, bool newLine) {
  // A line is written whole once the next one begins, so pieces that
  // continue it never have to be squeezed in above the live line.
  if (newLine) FlushLogLine();
  pendingLine_ += terminal_.Paint(text, color);
  hasPendingLine_ = true;
}

void TTerminalFrontEnd::SetStatusText(const QString& text) {
  progress_.SetStatus(text);
  ShowProgress(true);
}

void TTerminalFrontEnd::ShowStatus(bool visible) {
  statusVisible_ = visible;
  if (!visible) terminal_.ClearLiveLine();
  ShowProgress(true);
}

void TTerminalFrontEnd::SetProgressTotal(qint64 total, TProgressUnit unit) {
  progress_.SetTotal(total, unit);
  ShowProgress(false);
}

void TTerminalFrontEnd::SetProgressCompleted(qint64 completed) {
  progress_.SetCompleted(completed);
  ShowProgress(completed > 0 && completed == progress_.Total());
}

void TTerminalFrontEnd::SetFileProgress(qint64 received, qint64 total) {
  // The rate counts from the first bytes of each body that arrive: a body that
  // goes on from where a broken one stopped starts with what was kept, which
  // did not come at this rate.
  if (received == 0) {
    fileClock_.invalidate();
  } else if (!fileClock_.isValid()) {
    fileClock_.start();
    rateBase_ = received;
  }
  const qint64 elapsedMs = fileClock_.isValid() ? fileClock_.elapsed() : 0;
  progress_.SetFile({received, total,
                     elapsedMs > 0 ? static_cast<double>(received - rateBase_) * 1000.0 / static_cast<double>(elapsedMs)
                                   : -1});
  ShowProgress(received > 0 && received == total);
}

void TTerminalFrontEnd::ShowProgress(bool force) {
  if (!statusVisible_) return;
  const QString line = progress_.Text();
  const QString& status = progress_.Status();
  if (terminal_.OutputIsTerminal()) {
    // A bar without a label says nothing of what it counts (a short text
    // answer that the status does not name).
    if (status.isEmpty()) {
      terminal_.ClearLiveLine();
      return;
    }
    if (!force && lastShown_.isValid() && lastShown_.elapsed() < kLiveRedrawMs) return;
    lastShown_.start();
    terminal_.SetLiveLine(line);
    return;
  }
  // Without a terminal: a line when the status changes, and now and then
  // while a transfer runs; a transfer the status label does not name (a short
  // text answer) is not worth a line. A log line still being written stays
  // whole: it follows once it is complete.
  const bool statusChanged = status != lastPlainStatus_;
  if (status.isEmpty() || (!statusChanged && lastShown_.isValid() && lastShown_.elapsed() < kPlainProgressMs)) return;
  if (!statusChanged && progress_.Completed() == 0 && progress_.File().received <= 0) return;
  lastPlainStatus_ = status;
  lastShown_.start();
  terminal_.WriteLine(line);
}

bool TTerminalFrontEnd::Ask(const QString& text) {
  FlushLogLine();
  const QString question = TerminalText(text);
  switch (answers_) {
    case TAnswerMode::Yes:
      terminal_.WriteLine(question + QStringLiteral(" — да (--yes)"));
      return true;
    case TAnswerMode::No:
      terminal_.WriteLine(question + QStringLiteral(" — нет (--no)"));
      return false;
    case TAnswerMode::Ask:
      break;
  }
  if (!terminal_.InputIsTerminal()) {
    terminal_.WriteError(QStringLiteral("Вопрос остался без ответа: «%1». Без "
                                        "терминала ответ задают параметры "
                                        "--yes или --no.")
                             .arg(question));
    questionUnanswered_ = true;
    return false;
  }
  for (;;) {
    const std::optional<QString> answer = terminal_.Prompt(question + QStringLiteral(" [д/н] "));
    if (!answer || control_.cancelled) return false;
    if (IsOneOf(*answer, {"д", "да", "y", "yes"})) return true;
    if (IsOneOf(*answer, {"н", "нет", "n", "no"})) return false;
  }
}

bool TTerminalFrontEnd::AskOkCancel(const QString& text, TQuestionIcon) { return Ask(text); }

bool TTerminalFrontEnd::AskYesNo(const QString& text) { return Ask(text); }

void TTerminalFrontEnd::ShowMessage(const QString& text) { ReportError(text); }

bool TTerminalFrontEnd::AskRetry(const QString& message) {
  // The log line just above tells what went wrong and what to do; on a
  // terminal, where both streams meet, the question gives its headline alone
  // instead of saying that twice. In a pipe standard error keeps it whole.
  QString shown = message;
  if (terminal_.OutputIsTerminal() && !lastLogPiece.isEmpty() && shown.endsWith(lastLogPiece)) {
    shown.chop(lastLogPiece.size());
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) shown.chop(1);
  }
  ReportError(shown);
  if (answers_ == TAnswerMode::No || control_.cancelled) return false;
  const bool someoneAnswers = answers_ == TAnswerMode::Ask && terminal_.InputIsTerminal();
  if (!someoneAnswers && automaticRetriesLeft_ <= 0) {
    terminal_.WriteError(QStringLiteral("Повторы закончились (--retries)."));
    return false;
  }
  return CountDownToRetry();
}

TTerminalFrontEnd::TRetryChoice TTerminalFrontEnd::ReadRetryChoice(int waitMs) {
  if (!console::WaitForInput(waitMs)) return TRetryChoice::Wait;
  const std::optional<QString> answer = terminal_.Prompt(QString());
  if (!answer) return TRetryChoice::GiveUp;
  if (answer->isEmpty()) return TRetryChoice::RetryNow;
  if (IsOneOf(*answer, {"с", "s"})) return TRetryChoice::SwitchServer;
  if (IsOneOf(*answer, {"в", "q", "н", "n"})) return TRetryChoice::GiveUp;
  return TRetryChoice::Wait;
}

bool TTerminalFrontEnd::CountDownToRetry() {
  const bool interactive = answers_ == TAnswerMode::Ask && terminal_.InputIsTerminal();
  const bool severalServers = session_.servers.list.size() > 1;
  const auto switchServer = [this] {
    try {
      SwitchToNextServer(session_);
    } catch (const EIniFileError&) {
      // The next server is used all the same; only remembering it failed.
    }
  };
  const QString where = severalServers ? QStringLiteral(" на следующем сервере") : QString();
  if (!terminal_.OutputIsTerminal() || !interactive)
    terminal_.WriteError(QStringLiteral("Повтор через %1 с%2.").arg(RetryCountdownSeconds).arg(where));
  // The choices have a line of their own, above the countdown: the live line
  // is cut at the terminal's width, and on 80 columns they would not fit
  // beside it.
  if (interactive)
    terminal_.WriteError(severalServers ? QStringLiteral("Enter: повторить сейчас, с: сменить сервер, в: выйти")
                                        : QStringLiteral("Enter: повторить сейчас, в: выйти"));
  QElapsedTimer clock;
  clock.start();
  const qint64 deadline = RetryCountdownSeconds * 1000LL;
  while (clock.elapsed() < deadline) {
    if (control_.cancelled) {
      terminal_.ClearLiveLine();
      return false;
    }
    const qint64 left = (deadline - clock.elapsed() + 999) / 1000;
    if (terminal_.OutputIsTerminal())
      terminal_.SetLiveLine(QStringLiteral("Повтор через %1 с%2").arg(left).arg(where));
    QCoreApplication::processEvents();
    const TRetryChoice choice = interactive ? ReadRetryChoice(kPollSliceMs) : TRetryChoice::Wait;
    if (!interactive) QThread::msleep(kPollSliceMs);
    if (choice == TRetryChoice::GiveUp) {
      terminal_.ClearLiveLine();
      return false;
    }
    if (choice == TRetryChoice::RetryNow || choice == TRetryChoice::SwitchServer) {
      if (choice == TRetryChoice::SwitchServer && severalServers) switchServer();
      terminal_.ClearLiveLine();
      return true;
    }
  }
  terminal_.ClearLiveLine();
  if (!interactive) --automaticRetriesLeft_;
  if (severalServers) switchServer();
  return true;
}

