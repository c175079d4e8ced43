#include "net/text_transfer.h"

#include "frontend/log_output.h"
#include "net/http_failure_text.h"
#include "net/operation_context.h"
#include "pck/memory_stream.h"

#include <algorithm>
#include <thread>

namespace {

// A failed text request ends no sooner than this after the failure.
constexpr auto kFailurePause = std::chrono::milliseconds(1000);

}  // namespace

void TTextDeadline::Arm() {
  if (armed_ && !Passed()) return;
  end_ = std::chrono::steady_clock::now() + interval_;
  armed_ = true;
}

bool TTextDeadline::Passed() const { return armed_ && std::chrono::steady_clock::now() >= end_; }

bool TTextTransfer::ShouldStop() const { return context_.control.cancelled || deadline_.Passed(); }

void TTextTransfer::Execute() {
  TMemoryStream body;
  maxBody = std::min(maxBody, MaxTextAnswerBytes);
  THttpOutcome outcome = Get(body);
  if (outcome.failure == THttpFailure::Stopped && !context_.control.cancelled && deadline_.Passed()) {
    // Cut off by the deadline, not by the player's stop: the server kept its
    // answer back, and what came of it is no answer.
    outcome.failure = THttpFailure::ReadTimeout;
    outcome.message = QStringLiteral("no complete answer before the text deadline");
    body.Clear();
  }
  if (!outcome.Ok()) {
    ShowFailure(outcome);
    err = true;
    failure = outcome.failure == THttpFailure::Stopped ? outcome.message : HttpFailureText(outcome);
    // What came of a failed answer (cut short of its length, too long, an
    // error page) is never taken for the answer.
    return;
  }
  text = QString::fromLatin1(body.Bytes());
}

void TTextTransfer::ShowFailure(const THttpOutcome& outcome) {
  if (outcome.failure == THttpFailure::Stopped) {
    // A stop is told as one and ends the call at once.
    AddStopNote(ErrorColor);
    return;
  }
  // The step's line gets the verdict; what went wrong and what to do follow
  // on a line of their own.
  const bool notFound = outcome.failure == THttpFailure::HttpStatus && outcome.status == 404;
  msg = notFound ? QStringLiteral("ресурс не найден") : QStringLiteral("ошибка");
  AddLog(msg, ErrorColor, false);
  AddLog(HttpFailureText(outcome), TextColor, true);
  LogWithAddress(QStringLiteral("Ошибка загрузки данных: ") + HttpFailureDetail(outcome));
  std::this_thread::sleep_for(kFailurePause);
}
