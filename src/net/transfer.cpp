#include "net/transfer.h"

#include "frontend/log_output.h"
#include "net/http_failure_text.h"
#include "net/operation_context.h"


namespace {


}  // namespace

QString FileNamePart(const QString& path) {
  // lastIndexOf gives -1 for an absent separator. "a\b/c.txt" has separators at 1 and 3, so the
  // cut is 3 and "c.txt" remains; a bare name cuts at -1 and is returned whole.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

void TTransfer::Run() {
  err = false;
  ok = false;
  failure.clear();
  msg.clear();
  Execute();
}

bool TTransfer::ShouldStop() const { return context_.control.cancelled; }

THttpOutcome TTransfer::Get(TStream& body, const THttpResume* resume) {
  // Every transfer starts its figures anew, whatever comes back: an empty body
  // or an error answer must not leave the previous transfer's figures standing.
  TTransferProgress bar(context_.control, progressShown);
  bar.Begin(0);
  bool keepGoing = true;
  THttpProgress progress;
  progress.begin = [&bar](int64_t total) { bar.Begin(total); };
  progress.block = [&bar, &keepGoing](int64_t received) { keepGoing = bar.Show(received); };
  progress.shouldStop = [this, &keepGoing] { return !keepGoing || ShouldStop(); };
  progress.stallSeconds = context_.session.options.StallSeconds;
  return context_.http.Get(aUrl, body, progress, maxBody, resume);
}

void TTransfer::LogWithAddress(const QString& text) const {
  // The address on a line of its own, so that no viewer runs it into the
  // reason before it.
  context_.session.Log(text + QStringLiteral("\r\nUrl: ") + aUrl);
}

void TTransfer::ReportFailure(const QString& headline, const QString& error, bool failsTransfer) {
  Report(headline, error, error, failsTransfer);
}

void TTransfer::Report(const QString& headline, const QString& shown, const QString& logged, bool failsTransfer) {
  msg = headline;
  AddLog(msg, ErrorColor, true);
  AddLog(shown, TextColor, true);
  LogWithAddress(headline + QStringLiteral(": ") + logged);
  if (!failsTransfer) return;
  err = true;
  failure = shown;
}

void TTransfer::ReportDiskFull(const QString& name, const QString& reason, int64_t bytesNeeded) {
  Report(QStringLiteral("Ошибка записи файла ") + name, DiskFullText(bytesNeeded), reason, true);
}

void TTransfer::ReportGetFailure(const THttpOutcome& outcome, const QString& name) {
  err = true;
  if (outcome.failure == THttpFailure::Stopped) {
    // The player's own stop is no fault of the transfer: launcher.log gets
    // no error record.
    failure = outcome.message;
    msg = QStringLiteral("отменено");
    AddStopNote(ErrorColor);
    return;
  }
  failure = HttpFailureText(outcome);
  switch (outcome.failure) {
    case THttpFailure::ConnectionClosed:
      msg = QStringLiteral("Соединение с сервером прервано, файл ") + name + QStringLiteral(" получен не полностью");
      break;
    case THttpFailure::ConnectTimeout:
      msg = QStringLiteral("Таймаут получения данных");
      break;
    default:
      msg = QStringLiteral("Ошибка загрузки файла ") + name;
  }
  AddLog(msg, ErrorColor, true);
  AddLog(failure, TextColor, true);
  LogWithAddress(msg + QStringLiteral(": ") + HttpFailureDetail(outcome));
}
