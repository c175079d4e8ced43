#pragma once
// Plain TCP sockets on the loopback interface, the same calls on Linux and on
// Windows, for the test servers that misbehave on purpose.

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
using TSocket = std::uintptr_t;  // Windows' SOCKET
#else
using TSocket = int;
#endif
inline constexpr TSocket kNoSocket = static_cast<TSocket>(-1);

// A socket listening on 127.0.0.1 at a free port, which `port` receives.
TSocket LoopbackListener(int backlog, int& port);
// The next connection on `listener`; kNoSocket when there is none.
TSocket AcceptConnection(TSocket listener);
// Starts a connection to 127.0.0.1:`port` without waiting for it to complete.
TSocket StartConnection(int port);
// Whether `socket` has something to read (or is closed) within `timeoutMs`.
bool Readable(TSocket socket, int timeoutMs);
// Whether `socket` can be written to (its connection completed) within `timeoutMs`.
bool Writable(TSocket socket, int timeoutMs);
// What recv and send return; a closed peer never raises a signal.
std::int64_t ReceiveSome(TSocket socket, char* buffer, std::size_t size);
std::int64_t SendSome(TSocket socket, const char* data, std::size_t size);
void CloseSocket(TSocket socket);
