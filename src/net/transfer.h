#pragma once
// The base of the transfers: one HTTP GET on the calling thread (the
// operation's own), reported through the transfer's own results (ok, err,
// failure) and through log lines handed to the UI thread.

#include "net/http_client.h"
#include "net/transfer_progress.h"

#include <QString>

struct TOperationContext;

class TTransfer {
 public:
  // The transfer fetches through the context's HTTP client, stops on its
  // control's request and logs to its session's launcher.log.
  explicit TTransfer(const TOperationContext& context) : context_(context) {}
  virtual ~TTransfer() = default;

  // The whole transfer, on the calling thread; the results are in place when
  // it returns. A download call runs the same transfer again for a repeated
  // attempt: each run starts with no results.
  void Run();

  QString aUrl;
  // The most body bytes taken: a longer answer is cut off at once, nothing
  // of it is kept, and the transfer fails (THttpFailure::TooLong).
  int64_t maxBody = INT64_MAX;
  bool err = false;
  // The transfer reached its last step with something stored.
  bool ok = false;
  // The message of the transfer's failure, for the retry question.
  QString failure;
  // Where its progress goes: set by the download call that names the file in
  // the status label.
  TProgressShown progressShown = TProgressShown::Nothing;

 protected:
  const TOperationContext& context_;

  virtual void Execute() = 0;

  // GETs aUrl into `body`, at most maxBody bytes, showing its progress as `progressShown` says,
  // from nothing for every transfer; the transfer ends at once when a stop is requested (or
  // ShouldStop says so), and then fails as Stopped. With `resume`, only the
  // rest of a body that broke off is asked for.
  THttpOutcome Get(TStream& body, const THttpResume* resume = nullptr);
  virtual bool ShouldStop() const;

  // A failed GET of the file named `name`: a stop is told as "отменено";
  // any other failure by a headline (a connection cut before the answer was
  // whole, a connect time-out, or a failed download) and, on a line of its
  // own, what went wrong and what to do (HttpFailureText), never as a stop.
  // That text is also the failure the retry question shows. launcher.log gets
  // the library's own message, the status and the address.
  void ReportGetFailure(const THttpOutcome& outcome, const QString& name);
  // A failure while storing or unpacking: `headline` first, then the error's
  // message on a line of its own; the URL goes to launcher.log. A failed
  // transfer (err) when `failsTransfer`, otherwise only told.
  void ReportFailure(const QString& headline, const QString& error, bool failsTransfer = true);
  // A write of the file `name` met a full disk (the host's words in
  // `reason`, for launcher.log): the transfer fails, and the player is told
  // to free at least `bytesNeeded`.
  void ReportDiskFull(const QString& name, const QString& reason, int64_t bytesNeeded);

  QString msg;

  // A failure's record in launcher.log, with the address it came from.
  void LogWithAddress(const QString& text) const;
  // ReportFailure's steps, with `shown` for the player (and the retry
  // question) and `logged` for launcher.log.
  void Report(const QString& headline, const QString& shown, const QString& logged, bool failsTransfer);
};

// The file-name part of a path: the text after its last separator.
QString FileNamePart(const QString& path);
