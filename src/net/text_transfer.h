#pragma once
// The transfer that fetches a short text answer (at most MaxTextAnswerBytes)
// into `text`, one character per byte. An answer that fails (cut short of
// its length, longer than the bound, an error status) gives no text.
//
// A text answer must come within its deadline (TTextDeadline): a transfer
// still running when the deadline passes stops at once, keeps no text and
// fails as a stalled answer (THttpFailure::ReadTimeout), told to the player
// like any other failure: a server that accepts the request and never
// answers must not leave the player looking at a step that just ends.

#include "net/transfer.h"

#include <chrono>

// version.ini, a signature file, the guild icons' version: a few lines each.
inline constexpr int64_t MaxTextAnswerBytes = 16384;

// The bound on the wait for a text answer (Timer2 of old). A download call
// arms it at its first attempt; a repeated attempt keeps the deadline unless
// it has passed, and then gets a fresh one.
class TTextDeadline {
 public:
  static constexpr int DefaultIntervalMs = 5000;

  explicit TTextDeadline(int intervalMs = DefaultIntervalMs) : interval_(intervalMs) {}

  // Before an attempt: starts the deadline unless one is running.
  void Arm();
  bool Passed() const;

 private:
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point end_{};
  bool armed_ = false;
};

class TTextTransfer : public TTransfer {
 public:
  TTextTransfer(const TOperationContext& context, const TTextDeadline& deadline)
      : TTransfer(context), deadline_(deadline) {}

  // The answer; empty when the deadline passed before it was whole.
  QString text;

 protected:
  void Execute() override;
  bool ShouldStop() const override;

 private:
  const TTextDeadline& deadline_;
  // Tells the player why the GET failed, and launcher.log the library's own
  // message; a failure (not a stop) then pauses, so a failed request ends no
  // sooner than a second after the failure.
  void ShowFailure(const THttpOutcome& outcome);
};
