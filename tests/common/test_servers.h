#pragma once
// Servers on the loopback interface for tests: a real HTTP server, and raw
// sockets that misbehave the ways real networks do.

#include "common/loopback_socket.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

#if MIRVANE_TEST_TLS
// A certificate authority of the tests' own, made afresh (so it never
// expires), and a certificate it signed for 127.0.0.1. The authority's
// certificate is written as a PEM file that a client can be told to trust.
class TTestAuthority {
 public:
  TTestAuthority();
  ~TTestAuthority();
  TTestAuthority(const TTestAuthority&) = delete;
  TTestAuthority& operator=(const TTestAuthority&) = delete;
  // The authority's certificate, PEM.
  QString CertificateFile() const;

 private:
  friend class THttpTestServer;
  struct TKeys;
  std::unique_ptr<TKeys> keys_;
};
#endif

// An HTTP server on 127.0.0.1 at a free port, serving from its own thread;
// an HTTPS one with a certificate of `authority` for 127.0.0.1.
class THttpTestServer {
 public:
  THttpTestServer();
#if MIRVANE_TEST_TLS
  explicit THttpTestServer(const TTestAuthority& authority);
#endif
  ~THttpTestServer();
  // Routes are added before requests are made.
  httplib::Server& Routes() { return *server_; }
  int Port() const { return port_; }
  QString Url(const QString& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  QString scheme_ = QStringLiteral("http");
  void Start();
};

// A listener on 127.0.0.1 that accepts connections, reads the request and
// then misbehaves.
class TRawServer {
 public:
  enum class TBehaviour {
    CloseWithoutAnswer,  // closes the connection without a byte
    CloseMidBody,        // announces 1000 bytes, sends 10, closes
    NeverAnswer,         // keeps the connection open and silent
  };
  explicit TRawServer(TBehaviour behaviour);
  ~TRawServer();
  QString Url(const QString& path) const;

 private:
  TSocket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  void Serve(TBehaviour behaviour);
};

// A listener on 127.0.0.1 that takes one request and holds its answer until
// Release: a server that answers late, after the client may have given up
// waiting. It then sends `answer`, a whole HTTP response, and notes when the
// client has closed the connection, that is, when the client's transfer is
// over.
class THeldAnswerServer {
 public:
  explicit THeldAnswerServer(std::string answer);
  ~THeldAnswerServer();
  QString Url(const QString& path) const;

  bool RequestArrived() const { return arrived_; }
  void Release();
  // Waits until the client has closed the connection after the answer;
  // false when that does not happen within `deadlineMs`.
  bool WaitUntilClientGone(int deadlineMs);

 private:
  TSocket listener_ = kNoSocket;
  int port_ = 0;
  std::string answer_;
  std::atomic<bool> arrived_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool released_ = false;
  bool clientGone_ = false;
  bool stop_ = false;
  std::thread thread_;
  void Serve();
};

// A server on 127.0.0.1 of one body, which it sends to every request (one
// request a connection): whole, or from the byte a range asks for, as
// `ranges` says. Its first answer can be cut off after `cutAfter` bytes of
// body, as a broken line would. Every request's Range and If-Range header is
// noted.
class TRangeServer {
 public:
  enum class TRanges {
    Honoured,   // 206 from the byte asked for
    Ignored,    // always 200 and the whole body
    Misplaced,  // 206, but from byte 0 whatever was asked for
  };
  TRangeServer(QByteArray body, TRanges ranges, int64_t cutAfter = -1);
  ~TRangeServer();
  QString Url(const QString& path) const;
  // "Range|If-Range" of every request so far, in order ("|" alone for none).
  std::vector<std::string> Requests();

 private:
  TSocket listener_ = kNoSocket;
  int port_ = 0;
  QByteArray body_;
  TRanges ranges_;
  int64_t cutAfter_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
  void Serve();
  void Answer(TSocket fd, const std::string& head, bool first);
};

// A listener whose backlog is full and that never accepts, so a new
// connection attempt hangs until the client gives up.
class TFullBacklogListener {
 public:
  TFullBacklogListener();
  ~TFullBacklogListener();
  QString Url(const QString& path) const;

 private:
  TSocket listener_ = kNoSocket;
  int port_ = 0;
  std::vector<TSocket> fillers_;
};

// A loopback port with nothing listening on it.
int ClosedLoopbackPort();
