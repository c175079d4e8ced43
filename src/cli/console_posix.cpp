/*
 * Works straight on the three standard descriptors and keeps no buffer or other state between
 * calls, so a poll for input and a later read see the same pending bytes.
 */
#include "cli/console.h"

#include <QByteArray>

#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

namespace {

constexpr int kDefaultWidth = 80;

int DescriptorOf(TStream stream) {
  switch (stream) {
    case TStream::Input: return STDIN_FILENO;
    case TStream::Output: return STDOUT_FILENO;
    case TStream::Error: break;
  }
  return STDERR_FILENO;
}

}  // namespace

void Prepare() {}

bool IsTerminal(TStream stream) { return ::isatty(DescriptorOf(stream)) == 1; }

bool FollowsControlSequences() { return true; }

int Width() {
  winsize size{};
  // The call fails when output is not a terminal, and a terminal may report 0 columns; both give
  // the default.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

void Write(TStream stream, const QString& text) {
  const int fd = DescriptorOf(stream);
  const QByteArray bytes = text.toUtf8();
  qsizetype done = 0;
  while (done < bytes.size()) {
    // One call may take only part of the bytes, so `done` carries the offset into the next.
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nothing more can be shown
    done += n;
  }
}

std::optional<QString> ReadLine() {
  QByteArray line;
  for (;;) {
    char c = 0;
    // Byte by byte, so that nothing after the line break is taken from the next reader.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1 && c != '\n') {
      line.append(c);
      continue;
    }
    if (n == 1) return QString::fromUtf8(line);
    return std::nullopt;  // end of input, or a signal (Ctrl-C)
  }
}

bool WaitForInput(int waitMs) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // A closed pipe also counts as input here, and the read that follows then returns nothing.
  return ::poll(&input, 1, waitMs) > 0;
}

void WriteFromInterrupt(const char* utf8, int size) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, utf8, static_cast<size_t>(size));
}

}  // namespace console
