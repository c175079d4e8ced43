#pragma once
// The worker that fetches a short text answer (at most 65,536 bytes) into
// `text`, one character per byte.
//
// The text download watchdog may abandon it (Abandon) until its GET has
// ended and it has claimed the right to publish. An abandoned worker stops its
// transfer and publishes nothing afterwards — no log line, no progress, no
// text, failure or done — so it cannot alter what its caller sees. A worker that has claimed the right publishes everything.

#include "net/transfer.h"

#include <atomic>

inline constexpr int64_t MaxTextAnswerBytes = 65536;

class TTextTransfer : public TTransfer {
 public:
  // True when the worker was still running and is now abandoned; false when
  // it had already begun to publish, or was abandoned before.
  bool Abandon();

  // The answer, once `done`; empty for a worker abandoned before it published.
  QString text;

 protected:
  void Execute() override;
  bool ShouldStop() const override;
  bool ShowsProgress() const override;

 private:
  enum class TState { Running, Publishing, Abandoned };
  std::atomic<TState> state_{TState::Running};
  // Claims the right to publish; false once abandoned.
  bool BeginPublishing();
  // Tells the player why the GET failed; a failure (not a stop) then pauses,
  // so a failed request ends no sooner than a second after the failure.
  void ShowFailure(const THttpOutcome& outcome);
};
