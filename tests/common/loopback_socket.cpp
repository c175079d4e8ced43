/*
 * Gives Winsock and POSIX TCP sockets one set of calls, all on the loopback address. A listener
 * reports the port it got, and a client passes that port to start a non-blocking connect, then
 * polls before it sends or receives. Sockets are plain handles that the caller must close.
 */
#include "common/loopback_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using TPollEntry = WSAPOLLFD;
int PollOne(TPollEntry& entry, int timeoutMs) { return ::WSAPoll(&entry, 1, timeoutMs); }
constexpr int kSendFlags = 0;
using TLength = int;

// Winsock wants to be started once per process before its first call.
void StartSockets() {
  // The initializer of a local static runs once, even when threads arrive together.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
#else
using TPollEntry = pollfd;
int PollOne(TPollEntry& entry, int timeoutMs) { return ::poll(&entry, 1, timeoutMs); }
// Without this flag, sending to a peer that has closed raises SIGPIPE, which by default ends the
// process.
constexpr int kSendFlags = MSG_NOSIGNAL;
using TLength = size_t;
void StartSockets() {}
#endif

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Errors and hang-ups also count as ready, since poll reports them unasked; a timeout or failed
// poll gives false.
bool Waits(TSocket socket, short events, int timeoutMs) {
  TPollEntry entry{};
  entry.fd = socket;
  entry.events = events;
  return PollOne(entry, timeoutMs) > 0;
}

}  // namespace

TSocket LoopbackListener(int backlog, int& port) {
  StartSockets();
  const TSocket listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port, so getsockname has to read it back after the bind.
  sockaddr_in address = LoopbackAddress(0);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, backlog);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

TSocket AcceptConnection(TSocket listener) {
  const auto accepted = ::accept(listener, nullptr, nullptr);
#ifdef _WIN32
  return accepted == INVALID_SOCKET ? kNoSocket : accepted;
#else
  return accepted < 0 ? kNoSocket : accepted;
#endif
}

TSocket StartConnection(int port) {
  StartSockets();
  const TSocket socket = ::socket(AF_INET, SOCK_STREAM, 0);
#ifdef _WIN32
  u_long nonBlocking = 1;
  ::ioctlsocket(socket, FIONBIO, &nonBlocking);
#else
  ::fcntl(socket, F_SETFL, O_NONBLOCK);
#endif
  // The connect is usually still pending on return; Writable turns true once it has succeeded or
  // failed.
  const sockaddr_in address = LoopbackAddress(port);
  ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return socket;
}

bool Readable(TSocket socket, int timeoutMs) { return Waits(socket, POLLIN, timeoutMs); }

bool Writable(TSocket socket, int timeoutMs) { return Waits(socket, POLLOUT, timeoutMs); }

// Returns 0 when the peer has closed its side, and -1 on error or when a non-blocking socket has
// no data yet.
std::int64_t ReceiveSome(TSocket socket, char* buffer, std::size_t size) {
  return ::recv(socket, buffer, static_cast<TLength>(size), 0);
}

std::int64_t SendSome(TSocket socket, const char* data, std::size_t size) {
  return ::send(socket, data, static_cast<TLength>(size), kSendFlags);
}

void CloseSocket(TSocket socket) {
#ifdef _WIN32
  ::closesocket(socket);
#else
  ::close(socket);
#endif
}
