#pragma once
// Where a download call's body goes, kept from one attempt to the next, so
// that a body that broke off (the connection cut, the answer stalled) goes on
// from where it stopped on the repeated attempt instead of from byte 0.
//
// The body passes through a chain of streams a transfer builds: a file or a
// buffer that keeps it, an inflater, a hash. The chain's state after the last
// byte that arrived is exactly the state the next byte needs: the inflater has
// taken every packed byte so far and written their content, the hash has seen
// that content. So a broken body is continued by keeping the chain as it is
// and feeding it the rest, which the server sends as a range; nothing is read
// back or inflated twice. Whenever that cannot hold — the server sends the
// whole body again, the address changed, what arrived did not go through the
// chain whole — the chain is built anew from nothing (Restart), and the body
// comes whole.

#include "net/http_client.h"
#include "pck/sink_stream.h"

#include <QByteArray>
#include <QString>

class TResumableBody : public TSinkStream {
 public:
  // Before an attempt at `url`: the range to ask for when the last attempt's
  // body broke off at the same address and what arrived is sound; otherwise
  // the chain starts afresh, and null.
  const THttpResume* Resume(const QString& url);
  // After the attempt: notes whether its body can be continued.
  void Settle(const QString& url, const THttpOutcome& outcome);
  // Drops what arrived: the chain is built anew.
  void StartOver();

 protected:
  // Into the chain; its size is the body bytes taken since it was built.
  // Once the chain is no longer sound, nothing more of the body can be of
  // use: EBodyUnusable ends the transfer.
  void Take(const void* buffer, int64_t count) override;
  // Builds the chain from nothing; whatever it held is gone.
  virtual void Restart() = 0;
  // The chain's first stream.
  virtual TStream& Head() = 0;
  // Everything taken went through the chain whole, so more can follow it.
  virtual bool Sound() const = 0;
  // Why the chain is not sound, for launcher.log.
  virtual QString Problem() const = 0;

 private:
  QString address_;      // the address the body came from, without its query
  QByteArray validator_;  // the server's ETag or Last-Modified of the body
  bool continuable_ = false;
  THttpResume resume_;
};
