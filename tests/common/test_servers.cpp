#include "common/test_servers.h"

#include "common/wait_until.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

int LoopbackListener(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

QString LoopbackUrl(int port, const QString& path) {
  return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path);
}

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

// Reads until the end of the request head (or the peer goes quiet).
void ReadRequest(int fd) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos && Readable(fd, 2000)) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

THttpTestServer::THttpTestServer() : server_(std::make_unique<httplib::Server>()) {
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (!WaitUntil([this] { return server_->is_running(); })) {
    server_->stop();
    thread_.join();
    throw std::runtime_error("the loopback HTTP server did not start");
  }
}

THttpTestServer::~THttpTestServer() {
  server_->stop();
  thread_.join();
}

QString THttpTestServer::Url(const QString& path) const { return LoopbackUrl(port_, path); }

TRawServer::TRawServer(TBehaviour behaviour) {
  listener_ = LoopbackListener(8, port_);
  thread_ = std::thread([this, behaviour] { Serve(behaviour); });
}

TRawServer::~TRawServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

QString TRawServer::Url(const QString& path) const { return LoopbackUrl(port_, path); }

void TRawServer::Serve(TBehaviour behaviour) {
  std::vector<int> open;
  while (!stop_) {
    if (!Readable(listener_, 50)) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    ReadRequest(fd);
    if (behaviour == TBehaviour::CloseMidBody) {
      const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789";
      ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
    }
    if (behaviour == TBehaviour::NeverAnswer)
      open.push_back(fd);
    else
      ::close(fd);
  }
  for (const int fd : open) ::close(fd);
}

THeldAnswerServer::THeldAnswerServer(std::string answer) : answer_(std::move(answer)) {
  listener_ = LoopbackListener(8, port_);
  thread_ = std::thread([this] { Serve(); });
}

THeldAnswerServer::~THeldAnswerServer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  ::close(listener_);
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
  return changed_.wait_for(guard, std::chrono::milliseconds(deadlineMs), [this] { return clientGone_; });
}

void THeldAnswerServer::Serve() {
  const auto stopped = [this] {
    std::lock_guard<std::mutex> guard(lock_);
    return stop_;
  };
  int fd = -1;
  while (fd < 0 && !stopped())
    if (Readable(listener_, 50)) fd = ::accept(listener_, nullptr, nullptr);
  if (fd < 0) return;
  ReadRequest(fd);
  arrived_ = true;
  {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return released_ || stop_; });
  }
  ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
  // The client closes its end once its transfer is over.
  char byte = 0;
  while (!stopped()) {
    if (!Readable(fd, 50)) continue;
    if (::recv(fd, &byte, 1, 0) <= 0) break;
  }
  ::close(fd);
  {
    std::lock_guard<std::mutex> guard(lock_);
    clientGone_ = true;
  }
  changed_.notify_all();
}

TFullBacklogListener::TFullBacklogListener() {
  listener_ = LoopbackListener(0, port_);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  // Queue connections until one no longer completes: from then on the kernel
  // drops new attempts and they hang.
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    fillers_.push_back(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 200) == 0) break;
  }
}

TFullBacklogListener::~TFullBacklogListener() {
  for (const int fd : fillers_) ::close(fd);
  ::close(listener_);
}

QString TFullBacklogListener::Url(const QString& path) const { return LoopbackUrl(port_, path); }

int ClosedLoopbackPort() {
  int port = 0;
  const int fd = LoopbackListener(1, port);
  ::close(fd);
  return port;
}
