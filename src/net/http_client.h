#pragma once
// The launcher's one HTTP client: plain GETs over HTTP/1.1 with the headers,
// time-outs and cookie handling every request shares. Each Get runs on the
// calling thread (an operation's own) and blocks until the answer is complete.
//
// Cookies are kept in memory for the program's life and shared by every
// request. Redirects are not followed: a redirect status is an HTTP error like
// 404. Only http and https are spoken, so an address from a server list can
// never make the launcher read local files or other schemes; certificates are
// verified.

#include "pck/stream.h"

#include <QString>

#include <functional>
#include <memory>

// Why a GET failed, in the four kinds the launcher tells apart.
enum class THttpFailure {
  None,
  HttpStatus,        // the server answered with an error or redirect status
  ConnectionClosed,  // the connection ended while the answer was being read
  ConnectTimeout,    // no connection within the connect time-out
  Stopped,           // ended on request (THttpProgress::shouldStop): a stop, not a fault
  Other,             // name resolution, refused connection, read time-out, socket errors, too long
};

struct THttpOutcome {
  THttpFailure failure = THttpFailure::None;
  int status = 0;   // the HTTP status, when an answer came
  QString message;  // the error's message, for the log and the retry prompt
  bool Ok() const { return failure == THttpFailure::None; }
};

// Hooks a transfer reports through; every one is optional. They run on the
// transferring thread.
struct THttpProgress {
  std::function<void(int64_t expected)> begin;  // body starts; expected size or 0
  std::function<void(int64_t received)> block;  // bytes of body received so far
  std::function<bool()> shouldStop;             // true ends the transfer at once
};

class THttpClient {
 public:
  // Starts the HTTP library; call once, before any thread uses a client.
  static void InitLibrary();

  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  void SetTimeouts(int connectTimeoutMs, int readTimeoutMs);

  // GETs `url` and writes the body into `body` at its position. An error
  // status writes nothing. At most `maxBody` bytes are accepted: a longer body
  // leaves exactly its first `maxBody` bytes written and ends the transfer as
  // a failure. Several threads may call Get at once.
  THttpOutcome Get(const QString& url, TStream& body, const THttpProgress& progress = {},
                   int64_t maxBody = INT64_MAX);

 private:
  struct TShared;
  std::unique_ptr<TShared> shared_;
};
