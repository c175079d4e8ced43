#include "common/test_servers.h"

#include "common/wait_until.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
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

// Reads until the end of the request head (or the peer goes quiet), and
// returns it.
std::string ReadRequest(int fd) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos && Readable(fd, 2000)) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return head;
    head.append(buffer, static_cast<size_t>(got));
  }
  return head;
}

// The value of the header `name` (written as the client writes it) in a
// request head; empty when it has none.
std::string HeaderValue(const std::string& head, const std::string& name) {
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

void SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

}  // namespace

struct TTestAuthority::TKeys {
  EVP_PKEY* authorityKey = nullptr;
  X509* authority = nullptr;
  EVP_PKEY* serverKey = nullptr;
  X509* server = nullptr;
  QTemporaryDir folder;
  ~TKeys() {
    X509_free(server);
    EVP_PKEY_free(serverKey);
    X509_free(authority);
    EVP_PKEY_free(authorityKey);
  }
};

namespace {

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `commonName` with `key`, valid from a day ago for a
// year, signed by `issuerKey` (itself when `issuer` is null).
X509* Certificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                  bool isAuthority) {
  X509* certificate = X509_new();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer ? issuer : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  if (isAuthority) {
    AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  X509_sign(certificate, issuerKey, EVP_sha256());
  return certificate;
}

}  // namespace

TTestAuthority::TTestAuthority() : keys_(std::make_unique<TKeys>()) {
  keys_->authorityKey = EVP_EC_gen("P-256");
  keys_->authority = Certificate(keys_->authorityKey, "Mirvane test authority", 1, nullptr, keys_->authorityKey, true);
  keys_->serverKey = EVP_EC_gen("P-256");
  keys_->server = Certificate(keys_->serverKey, "127.0.0.1", 2, keys_->authority, keys_->authorityKey, false);
  FILE* file = std::fopen(CertificateFile().toLocal8Bit().constData(), "w");
  if (file == nullptr) throw std::runtime_error("the test authority's certificate cannot be written");
  PEM_write_X509(file, keys_->authority);
  std::fclose(file);
}

TTestAuthority::~TTestAuthority() = default;

QString TTestAuthority::CertificateFile() const { return keys_->folder.filePath(QStringLiteral("authority.pem")); }

THttpTestServer::THttpTestServer() : server_(std::make_unique<httplib::Server>()) { Start(); }

THttpTestServer::THttpTestServer(const TTestAuthority& authority)
    : server_(std::make_unique<httplib::SSLServer>(authority.keys_->server, authority.keys_->serverKey)),
      scheme_(QStringLiteral("https")) {
  Start();
}

void THttpTestServer::Start() {
  // Clients keep connections open between requests; a server that goes
  // while one is still open waits for it this long at most.
  server_->set_keep_alive_timeout(1);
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

TRangeServer::TRangeServer(QByteArray body, TRanges ranges, int64_t cutAfter)
    : body_(std::move(body)), ranges_(ranges), cutAfter_(cutAfter) {
  listener_ = LoopbackListener(8, port_);
  thread_ = std::thread([this] { Serve(); });
}

TRangeServer::~TRangeServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

QString TRangeServer::Url(const QString& path) const { return LoopbackUrl(port_, path); }

std::vector<std::string> TRangeServer::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void TRangeServer::Serve() {
  for (bool first = true; !stop_;) {
    if (!Readable(listener_, 50)) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd, ReadRequest(fd), std::exchange(first, false));
    ::close(fd);
  }
}

void TRangeServer::Answer(int fd, const std::string& head, bool first) {
  const std::string range = HeaderValue(head, "Range");
  {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(range + "|" + HeaderValue(head, "If-Range"));
  }
  const auto size = static_cast<int64_t>(body_.size());
  int64_t from = 0;
  if (range.rfind("bytes=", 0) == 0 && ranges_ != TRanges::Ignored)
    from = ranges_ == TRanges::Honoured ? std::stoll(range.substr(6)) : 0;
  std::string answer = range.empty() || ranges_ == TRanges::Ignored ? "HTTP/1.1 200 OK\r\n"
                                                                    : "HTTP/1.1 206 Partial Content\r\n";
  if (answer.find("206") != std::string::npos)
    answer += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
              std::to_string(size) + "\r\n";
  answer += "Content-Length: " + std::to_string(size - from) + "\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n";
  int64_t length = size - from;
  if (first && cutAfter_ >= 0) length = std::min(length, cutAfter_);
  answer.append(body_.constData() + from, static_cast<size_t>(length));
  SendAll(fd, answer.data(), answer.size());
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
