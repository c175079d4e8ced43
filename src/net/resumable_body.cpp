#include "net/resumable_body.h"

#include <QUrl>

namespace {

// The query only defeats caches ("?rand=" changes at every attempt): the
// same file is asked for whatever it holds.
QString WithoutQuery(const QString& url) { return QUrl(url).adjusted(QUrl::RemoveQuery).toString(); }

// Failures after which the body that arrived is a true beginning of the
// whole: the line broke, not the server's answer.
bool BrokeOff(THttpFailure failure) {
  return failure == THttpFailure::ConnectionClosed || failure == THttpFailure::ReadTimeout;
}

}  // namespace

void TResumableBody::Take(const void* buffer, int64_t count) {
  Head().WriteBuffer(buffer, count);
  if (!Sound()) throw EBodyUnusable(QStringLiteral("the body cannot be used: ") + Problem());
}

const THttpResume* TResumableBody::Resume(const QString& url) {
  if (continuable_ && Size() > 0 && WithoutQuery(url) == address_) {
    resume_.from = Size();
    resume_.validator = validator_;
    resume_.startOver = [this] { StartOver(); };
    return &resume_;
  }
  StartOver();
  return nullptr;
}

void TResumableBody::Settle(const QString& url, const THttpOutcome& outcome) {
  continuable_ = BrokeOff(outcome.failure) && Sound();
  address_ = WithoutQuery(url);
  // A continued answer may leave out the validator the first one gave.
  if (!outcome.validator.isEmpty() || !outcome.resumed) validator_ = outcome.validator;
}

void TResumableBody::StartOver() {
  Restart();
  ResetCount();
}
