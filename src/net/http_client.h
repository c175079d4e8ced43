#pragma once
// The launcher's one HTTP client: plain GETs over HTTP/1.1 with the headers,
// time-outs and cookie handling every request shares. Each Get runs on the
// calling thread (an operation's own) and blocks until the answer is complete.
//
// Cookies are kept in memory for the program's life and shared by every
// request. Connections stay open from request to request: a thread that asks
// again gets back the connection (and TLS session) its last request left, and
// TLS sessions are shared by all requests, so a file after file fetch pays for
// one connection and one handshake. Redirects are followed, at most
// MaxRedirects of them, to http and https only and never from https down to
// http. Only http and https are spoken, so an address from a server list can
// never make the launcher read local files or other schemes; certificates are
// verified against the system's authorities. Proxies come from the environment
// (http_proxy, https_proxy, no_proxy), as libcurl reads them.

#include "pck/stream.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Why a GET failed. Each kind is told to the player in its own words
// (HttpFailureText); the library's own message goes to launcher.log.
enum class THttpFailure {
  None,
  HttpStatus,            // the server answered with an error status (or a redirect that leads nowhere)
  NoConnection,          // the server refused the connection or cannot be reached
  HostNotFound,          // the server's name does not resolve
  ProxyNotFound,         // the proxy's name (from the environment) does not resolve
  CertificateUntrusted,  // the server's certificate is not trusted: no secure connection
  ConnectionClosed,      // the connection ended while the answer was being read
  ConnectTimeout,        // no connection within the connect time-out
  ReadTimeout,           // the answer stalled: less than StallBytes within the stall time, or
                         // nothing at all for the read time-out
  RedirectLoop,          // more than MaxRedirects redirects
  InsecureRedirect,      // a redirect from https down to http
  ForeignRedirect,       // a redirect to a scheme other than http and https
  TooLong,               // the answer is longer than the caller takes: cut off at its bound
  WriteFailed,           // what arrived could not be stored
  Unusable,              // the body's stream refused what arrived (EBodyUnusable): it can be
                         // nothing the caller takes, so the rest is not fetched
  Stopped,               // ended on request (THttpProgress::shouldStop): a stop, not a fault
  Other,                 // anything else the library reports
};

inline constexpr int MaxRedirects = 5;

// Raised by a body's stream when what has arrived can be nothing its caller
// takes (packed data that does not inflate, content past its bound): the
// transfer ends at once, as Unusable, instead of fetching the rest of a
// body that is lost already. What the stream holds is its caller's to judge.
class EBodyUnusable : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// An answer that brings less than this many bytes within the stall time
// (StallSeconds of launcher.ini) has stalled.
inline constexpr int64_t StallBytes = 1024;
inline constexpr int DefaultStallSeconds = 30;

struct THttpOutcome {
  THttpFailure failure = THttpFailure::None;
  int status = 0;         // the HTTP status, when an answer came
  QString statusText;     // the status with its reason, "404 Not Found"
  QString server;         // the host (and port) of the last address asked
  QString proxy;          // the proxy it went through (from the environment); empty when direct
  QString message;        // the library's message (or ours), for launcher.log
  QByteArray validator;   // the answer's ETag or Last-Modified, to resume it later
  bool resumed = false;   // the body continued one that broke off (THttpResume)
  bool diskFull = false;  // WriteFailed: the disk is full
  int64_t expected = 0;   // the whole body's announced size, 0 when none was
  bool Ok() const { return failure == THttpFailure::None; }
};

// How a transfer is watched: hooks it reports through (every one optional;
// they run on the transferring thread), and its stall time: an answer that
// brings less than StallBytes in that many seconds fails as a stalled one
// (ReadTimeout), which may be continued like a cut one.
struct THttpProgress {
  std::function<void(int64_t expected)> begin;  // body starts; expected size or 0
  std::function<void(int64_t received)> block;  // bytes of body received so far
  std::function<bool()> shouldStop;             // true ends the transfer at once
  int stallSeconds = DefaultStallSeconds;
};

// Continues a body that broke off after `from` bytes: the request asks for
// the rest (a range), with `validator` as If-Range so a body that changed
// meanwhile comes whole. The server's 206 answer whose range starts at `from`
// is written behind what the caller kept. Any other answer means the whole
// body comes anew: `startOver` runs before its first byte is written, and the
// caller drops what it kept.
struct THttpResume {
  int64_t from = 0;
  QByteArray validator;
  std::function<void()> startOver;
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

  // Trusts the authorities of the PEM file `path` instead of the system's:
  // for an update server whose certificate an authority of its own signed
  // (and for the tests' loopback servers). Empty: the system's again.
  void TrustAuthorities(const QString& path);

  // Closes the connections no request is using: a repeated attempt after a
  // failure starts on a fresh connection (the TLS sessions stay, so its
  // handshake is short).
  void CloseConnections();

  // GETs `url` and writes the body into `body` at its position. An error
  // status writes nothing. At most `maxBody` bytes are accepted: a longer body
  // leaves exactly its first `maxBody` bytes written and ends the transfer as
  // a failure. With `resume`, only the rest of a broken body is asked for (see
  // THttpResume); progress and `maxBody` then count the whole body. Several
  // threads may call Get at once.
  THttpOutcome Get(const QString& url, TStream& body, const THttpProgress& progress = {},
                   int64_t maxBody = INT64_MAX, const THttpResume* resume = nullptr);

 private:
  struct TShared;
  std::unique_ptr<TShared> shared_;
};
