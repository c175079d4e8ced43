#include "net/text_transfer.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "pck/memory_stream.h"

#include <thread>

namespace {

// A failed text request ends no sooner than this after the failure.
constexpr auto kFailurePause = std::chrono::milliseconds(1000);

}  // namespace

bool TTextTransfer::Abandon() {
  TState expected = TState::Running;
  return state_.compare_exchange_strong(expected, TState::Abandoned);
}

bool TTextTransfer::ShouldStop() const { return Cancelled || state_ == TState::Abandoned; }

bool TTextTransfer::ShowsProgress() const { return state_ != TState::Abandoned; }

bool TTextTransfer::BeginPublishing() {
  TState expected = TState::Running;
  return state_.compare_exchange_strong(expected, TState::Publishing);
}

void TTextTransfer::Execute() {
  TMemoryStream body;
  const THttpOutcome outcome = Get(body, MaxTextAnswerBytes);
  // The right to publish is claimed before anything is shown: an abandoned
  // worker shows nothing at all, and once this one has begun to show its
  // outcome the watchdog can no longer abandon it, so no line of it can land
  // in a later transfer's wait.
  if (!BeginPublishing()) return;
  if (!outcome.Ok()) {
    ShowFailure(outcome);
    err = true;
    failure = outcome.message;
  }
  text = QString::fromLatin1(body.Bytes());
  done = true;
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
