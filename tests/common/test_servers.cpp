/*
 * Runs the tests' loopback servers, which bind their port in the constructor, so Url works as soon
 * as the object exists. THttpTestServer leaves HTTP to httplib, while the raw servers accept on a
 * thread of their own, read the request head with ReadRequest and write bytes back by hand. Those
 * threads wait for connections in steps of 50 ms so that they notice the stop flag soon. Their
 * destructors set the flag, join the thread and only then close the listener it was using.
 * TFullBacklogListener needs no thread, as it works by not accepting.
 */
#include "common/test_servers.h"

#include "common/wait_until.h"

#include "common/loopback_socket.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The format supplies the slash, so `path` comes without a leading one.
QString LoopbackUrl(int port, const QString& path) {
  return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path);
}

// Reads until the end of the request head (or the peer goes quiet), and
// returns it.
std::string ReadRequest(TSocket fd) {
  std::string head;
  char buffer[1024];
  // The whole head is searched each time, so an end mark split over two reads is still found. The
  // 2000 ms apply to each wait, not to the whole request.
  while (head.find("\r\n\r\n") == std::string::npos && Readable(fd, 2000)) {
    const int64_t got = ReceiveSome(fd, buffer, sizeof buffer);
    if (got <= 0) return head;
    head.append(buffer, static_cast<size_t>(got));
  }
  return head;
}

// The value of the header `name` (written as the client writes it) in a
// request head; empty when it has none.
std::string HeaderValue(const std::string& head, const std::string& name) {
  // The leading line break keeps "Range" from matching inside "If-Range". The value starts after
  // that break, the name and ": ", so 2 + 5 + 2 = 9 characters on for "Range".
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

void SendAll(TSocket fd, const char* data, size_t size) {
  // One send may take only part of the data. A client that has gone ends the loop quietly, since
  // tests may give up on purpose.
  while (size > 0) {
    const int64_t sent = SendSome(fd, data, size);
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

}  // namespace

THttpTestServer::THttpTestServer() : server_(std::make_unique<httplib::Server>()) { Start(); }

void THttpTestServer::Start() {
  // Clients keep connections open between requests; a server that goes
  // while one is still open waits for it this long at most.
  server_->set_keep_alive_timeout(1);
  // Binding before the thread starts makes the port known here, without waiting for the thread.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (!WaitUntil([this] { return server_->is_running(); })) {
    server_->stop();
    // Destroying a thread that is still joinable would end the program, so it is joined before the
    // throw.
    thread_.join();
    throw std::runtime_error("the loopback HTTP server did not start");
  }
}

THttpTestServer::~THttpTestServer() {
  server_->stop();
  thread_.join();
}

QString THttpTestServer::Url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme_).arg(port_).arg(path);
}

TRawServer::TRawServer(TBehaviour behaviour) {
  listener_ = LoopbackListener(8, port_);
  thread_ = std::thread([this, behaviour] { Serve(behaviour); });
}

TRawServer::~TRawServer() {
  stop_ = true;
  thread_.join();
  CloseSocket(listener_);
}

QString TRawServer::Url(const QString& path) const { return LoopbackUrl(port_, path); }

void TRawServer::Serve(TBehaviour behaviour) {
  std::vector<TSocket> open;
  while (!stop_) {
    if (!Readable(listener_, 50)) continue;
    const TSocket fd = AcceptConnection(listener_);
    if (fd == kNoSocket) continue;
    ReadRequest(fd);
    if (behaviour == TBehaviour::CloseMidBody) {
      const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789";
      // The minus one leaves out the literal's terminating zero, which would otherwise go out as
      // an eleventh body byte.
      SendSome(fd, answer, sizeof answer - 1);
    }
    // Closing the connection would tell the client something, so a silent one is kept open until
    // the server stops.
    if (behaviour == TBehaviour::NeverAnswer)
      open.push_back(fd);
    else
      CloseSocket(fd);
  }
  for (const TSocket fd : open) CloseSocket(fd);
}

THeldAnswerServer::THeldAnswerServer(std::string answer) : answer_(std::move(answer)) {
  listener_ = LoopbackListener(8, port_);
  thread_ = std::thread([this] { Serve(); });
}

THeldAnswerServer::~THeldAnswerServer() {
  {
    // The flag changes under the lock so that Serve cannot miss the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  CloseSocket(listener_);
}

QString THeldAnswerServer::Url(const QString& path) const { return LoopbackUrl(port_, path); }

void THeldAnswerServer::Release() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

bool THeldAnswerServer::WaitUntilClientGone(int deadlineMs) {
  std::unique_lock<std::mutex> guard(lock_);
  // The condition is tested before any waiting, so a client that has already gone gives true at
  // once.
  return changed_.wait_for(guard, std::chrono::milliseconds(deadlineMs), [this] { return clientGone_; });
}

void THeldAnswerServer::Serve() {
  const auto stopped = [this] {
    std::lock_guard<std::mutex> guard(lock_);
    return stop_;
  };
  TSocket fd = kNoSocket;
  // One connection is all this server accepts; the loop ends with it or with the stop flag.
  while (fd == kNoSocket && !stopped())
    if (Readable(listener_, 50)) fd = AcceptConnection(listener_);
  if (fd == kNoSocket) return;
  ReadRequest(fd);
  arrived_ = true;
  {
    std::unique_lock<std::mutex> guard(lock_);
    // released_ stays set, so a Release that comes before the request is not lost.
    changed_.wait(guard, [this] { return released_ || stop_; });
  }
  SendSome(fd, answer_.data(), answer_.size());
  // The client closes its end once its transfer is over.
  char received = 0;
  while (!stopped()) {
    if (!Readable(fd, 50)) continue;
    // Zero means that the client closed its end and a negative result that the connection failed;
    // bytes that still arrive are dropped.
    if (ReceiveSome(fd, &received, 1) <= 0) break;
  }
  CloseSocket(fd);
  {
    std::lock_guard<std::mutex> guard(lock_);
    clientGone_ = true;
  }
  changed_.notify_all();
}

TRangeServer::TRangeServer(QByteArray body, TRanges ranges, int64_t cutAfter)
    : body_(std::move(body)), ranges_(ranges), cutAfter_(cutAfter) {
  listener_ = LoopbackListener(8, port_);
  thread_ = std::thread([this] { Serve(); });
}

TRangeServer::~TRangeServer() {
  stop_ = true;
  thread_.join();
  CloseSocket(listener_);
}

QString TRangeServer::Url(const QString& path) const { return LoopbackUrl(port_, path); }

std::vector<std::string> TRangeServer::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void TRangeServer::Serve() {
  for (bool first = true; !stop_;) {
    if (!Readable(listener_, 50)) continue;
    const TSocket fd = AcceptConnection(listener_);
    if (fd == kNoSocket) continue;
    // The exchange yields true for the first connection and false from then on, so a retry after a
    // cut answer gets all it asks for.
    Answer(fd, ReadRequest(fd), std::exchange(first, false));
    CloseSocket(fd);
  }
}

void TRangeServer::Answer(TSocket fd, const std::string& head, bool first) {
  const std::string range = HeaderValue(head, "Range");
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Noted before the answer goes out, so a client that has its answer will find its request in
    // Requests.
    requests_.push_back(range + "|" + HeaderValue(head, "If-Range"));
  }
  const auto size = static_cast<int64_t>(body_.size());
  int64_t from = 0;
  // For "bytes=400-" the number is read from "400-" and stops at the dash, giving 400. An end
  // position is not looked at: a body of 1000 bytes is answered with 400-999/1000 and a length of
  // 600.
  if (range.rfind("bytes=", 0) == 0 && ranges_ != TRanges::Ignored)
    from = ranges_ == TRanges::Honoured ? std::stoll(range.substr(6)) : 0;
  std::string answer = range.empty() || ranges_ == TRanges::Ignored ? "HTTP/1.1 200 OK\r\n"
                                                                    : "HTTP/1.1 206 Partial Content\r\n";
  if (answer.find("206") != std::string::npos)
    answer += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
              std::to_string(size) + "\r\n";
  answer += "Content-Length: " + std::to_string(size - from) + "\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n";
  int64_t length = size - from;
  // The head already announces the full length, so the client can tell that the body was cut: 1000
  // announced and 300 sent for a cutAfter of 300. Zero sends the head alone, and a negative value
  // cuts nothing.
  if (first && cutAfter_ >= 0) length = std::min(length, cutAfter_);
  answer.append(body_.constData() + from, static_cast<size_t>(length));
  SendAll(fd, answer.data(), answer.size());
}

TFullBacklogListener::TFullBacklogListener() {
  listener_ = LoopbackListener(0, port_);
  // Queue connections until one no longer completes: from then on the kernel
  // drops new attempts and they hang.
  for (int i = 0; i < 64; ++i) {
    const TSocket fd = StartConnection(port_);
    // Kept before the test, so the attempt that hangs is closed by the destructor as well.
    fillers_.push_back(fd);
    if (!Writable(fd, 200)) break;
  }
}

TFullBacklogListener::~TFullBacklogListener() {
  for (const TSocket fd : fillers_) CloseSocket(fd);
  CloseSocket(listener_);
}

QString TFullBacklogListener::Url(const QString& path) const { return LoopbackUrl(port_, path); }

int ClosedLoopbackPort() {
  int port = 0;
  const TSocket fd = LoopbackListener(1, port);
  // Closing gives the port back without reserving it, so a test should use the number straight
  // away.
  CloseSocket(fd);
  return port;
}
