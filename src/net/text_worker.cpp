/*
 * Fetches a short text and publishes it in the shared transfer state, unless the wait for it was
 * given up first. Abandon and BeginPublishing both try to move state_ out of Running with a
 * compare-and-exchange, so at most one succeeds. That decides whether the results are written.
 */
#include "net/text_worker.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "net/transfer_state.h"
#include "pck/memory_stream.h"

#include <thread>

namespace {

// A failed text request ends no sooner than this after the failure.
constexpr auto kFailurePause = std::chrono::milliseconds(1000);

}  // namespace

bool TMyThread2::Abandon() {
  TState expected = TState::Running;
  return state_.compare_exchange_strong(expected, TState::Abandoned);
}

bool TMyThread2::ShouldStop() const { return Cancelled || state_ == TState::Abandoned; }

bool TMyThread2::BeginPublishing() {
  TState expected = TState::Running;
  return state_.compare_exchange_strong(expected, TState::Publishing);
}

void TMyThread2::Execute() {
  TMemoryStream body;
  const THttpOutcome outcome = Get(body, MaxTextAnswerBytes);
  if (state_ == TState::Abandoned) return;
  if (!outcome.Ok()) {
    if (outcome.failure == THttpFailure::HttpStatus) {
      msg = outcome.status == 404 ? QStringLiteral("ресурс не найден") : outcome.message;
      AddLog(msg, ErrorColor, false);
    } else {
      AddLog(QStringLiteral("ошибка"), ErrorColor, false);
      AddLog(outcome.message, TextColor, true);
    }
    std::this_thread::sleep_for(kFailurePause);
  }
  // Asked only after the failure pause, so an Abandon during that second still wins and the shared
  // results stay untouched.
  if (!BeginPublishing()) return;
  TextResult.clear();
  if (!outcome.Ok()) {
    err = true;
    LastError = outcome.message;
  }
  TextResult = QString::fromLatin1(body.Bytes());
  TransferDone = true;
}
