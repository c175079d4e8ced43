/*
 * Runs a transfer on a detached thread and records its failures. Start launches Execute, which can
 * fetch through Get; the report methods then write the log and leave the error in err and the
 * shared LastError. A stop is noticed by polling Cancelled and the answer of the progress
 * callback.
 */
#include "net/transfer_worker.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "net/launcher_http.h"
#include "net/transfer_progress.h"
#include "net/transfer_state.h"
#include "settings/log_file.h"

#include <thread>

namespace {

const QString kCr = QStringLiteral("\r");

}  // namespace

QString FileNamePart(const QString& path) {
  // With neither separator present both searches give -1, so the text is taken from 0 and the
  // whole path is returned.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

void TTransferWorker::Start() {
  // The captured shared pointer keeps the object alive until Execute returns, since nobody joins
  // the thread. shared_from_this needs an object already owned by a shared_ptr.
  std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

bool TTransferWorker::ShouldStop() const { return Cancelled; }

THttpOutcome TTransferWorker::Get(TStream& body, int64_t maxBody) {
  bool keepGoing = true;
  THttpProgress progress;
  progress.begin = [](int64_t total) { IdHTTPWorkBegin(total); };
  progress.block = [&keepGoing](int64_t received) { keepGoing = IdHTTPWork(received); };
  progress.shouldStop = [this, &keepGoing] { return !keepGoing || ShouldStop(); };
  return IdHTTP().Get(aUrl, body, progress, maxBody);
}

void TTransferWorker::ShowFirstMessage(TFirstMessage first) {
  if (first == TFirstMessage::Message)
    AddLog(msg, ErrorColor, true);
  else
    AddLog(QStringLiteral("отменено"), ErrorColor, false);
}

void TTransferWorker::ReportFailure(const QString& headline, const QString& error, TFirstMessage first) {
  msg = headline;
  ShowFirstMessage(first);
  AddLog(error, TextColor, true);
  WriteLog(QStringLiteral("Url: ") + aUrl);
  err = true;
  LastError = error;
}

void TTransferWorker::ReportGetFailure(const THttpOutcome& outcome, const QString& name, TFirstMessage first) {
  const bool timeout =
      outcome.failure == THttpFailure::ConnectionClosed || outcome.failure == THttpFailure::ConnectTimeout;
  if (!timeout) {
    ReportFailure(QStringLiteral("Ошибка загрузки файла ") + name, outcome.message, first);
    return;
  }
  // For these two kinds the outcome's own message goes to LastError alone; launcher.log gets the
  // headline and the address.
  msg = outcome.failure == THttpFailure::ConnectionClosed ? QStringLiteral("Таймаут соединения")
                                                           : QStringLiteral("Таймаут получения данных");
  ShowFirstMessage(first);
  WriteLog(msg + kCr + kCr + QStringLiteral("Url: ") + aUrl);
  err = true;
  LastError = outcome.message;
}
