#pragma once
// The base of the transfer workers: one HTTP GET on a short-lived thread of
// its own, reported through the worker's own results (done, ok, err, failure)
// and through log lines handed to the UI thread.
//
// The download call and the worker's thread share the worker, so it stays
// valid until both are done with it. Every result is in place before `done`
// is set; the atomic store and load of `done` order the two sides, so a wait
// can only ever be ended by its own worker.

#include "net/http_client.h"

#include <QString>

#include <atomic>
#include <memory>

class TTransfer : public std::enable_shared_from_this<TTransfer> {
 public:
  virtual ~TTransfer() = default;

  // Runs Execute on a new thread.
  void Start();

  QString aUrl;
  bool err = false;
  // The worker reached its last step (the text watchdog may also set it for
  // a worker it abandoned).
  std::atomic<bool> done{false};
  // The transfer reached its last step with something stored.
  bool ok = false;
  // The message of the transfer's failure, for the retry question.
  QString failure;

 protected:
  virtual void Execute() = 0;

  // GETs aUrl into `body`, feeding the progress bar, which starts anew with
  // every transfer; the transfer ends at once when a stop is requested (or
  // ShouldStop says so), and then fails as Stopped.
  THttpOutcome Get(TStream& body, int64_t maxBody = INT64_MAX);
  virtual bool ShouldStop() const;
  // Whether the transfer's progress still goes to the bar; a worker whose
  // results nobody waits for any more must not move a later transfer's bar.
  virtual bool ShowsProgress() const;

  // A failed GET of the file named `name`: a stop is told as "отменено";
  // any other failure by what went wrong (the server's status, a connection
  // cut before the answer was whole, a connect time-out, the library's own
  // message for the rest), never as a stop. launcher.log gets the failure,
  // the status and the address.
  void ReportGetFailure(const THttpOutcome& outcome, const QString& name);
  // A failure while storing or unpacking: `headline` first, then the error's
  // message on a line of its own; the URL goes to launcher.log. A failed
  // transfer (err) when `failsTransfer`, otherwise only told.
  void ReportFailure(const QString& headline, const QString& error, bool failsTransfer = true);

  QString msg;
};

// The file-name part of a path: the text after its last separator.
QString FileNamePart(const QString& path);
