#include "net/text_transfer.h"

#include "frontend/log_output.h"
#include "net/operation_context.h"
#include "pck/memory_stream.h"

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

bool TTextTransfer::ShowsProgress() const { return !deadline_.Passed(); }

void TTextTransfer::Execute() {
  TMemoryStream body;
  const THttpOutcome outcome = Get(body, MaxTextAnswerBytes);
  // Cut off by the deadline (not by the player's stop): nothing is shown.
  if (outcome.failure == THttpFailure::Stopped && !context_.control.cancelled && deadline_.Passed()) {
    abandoned = true;
    return;
  }
  if (!outcome.Ok()) {
    ShowFailure(outcome);
    err = true;
    failure = outcome.message;
  }
  text = QString::fromLatin1(body.Bytes());
}

void TTextTransfer::ShowFailure(const THttpOutcome& outcome) {
  switch (outcome.failure) {
    case THttpFailure::Stopped:
      // A stop is told as one and ends the call at once.
      AddStopNote(ErrorColor);
      return;
    case THttpFailure::HttpStatus:
      msg = outcome.status == 404 ? QStringLiteral("ресурс не найден") : outcome.message;
      AddLog(msg, ErrorColor, false);
      break;
    default:
      AddLog(QStringLiteral("ошибка"), ErrorColor, false);
      AddLog(outcome.message, TextColor, true);
  }
  std::this_thread::sleep_for(kFailurePause);
}
