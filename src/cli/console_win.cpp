#include "cli/console.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <windows.h>

namespace console {

namespace {

constexpr int kDefaultWidth = 80;

HANDLE HandleOf(TStream stream) {
  switch (stream) {
    case TStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case TStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case TStream::Error: break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool followsSequences = false;

// Writes bytes to a pipe or a file, all of them unless it closes.
void WriteBytes(HANDLE handle, const char* bytes, qsizetype size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(size, 1 << 20));
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    size -= written;
  }
}

}  // namespace

void Prepare() {
  // Text that reaches the console as bytes (the C library's output) is UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  const HANDLE output = HandleOf(TStream::Output);
  DWORD mode = 0;
  if (IsConsole(output) && GetConsoleMode(output, &mode))
    followsSequences = SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  const HANDLE error = HandleOf(TStream::Error);
  if (IsConsole(error) && GetConsoleMode(error, &mode)) SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool IsTerminal(TStream stream) { return IsConsole(HandleOf(stream)); }

bool FollowsControlSequences() { return followsSequences; }

int Width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(HandleOf(TStream::Output), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return kDefaultWidth;
}

void Write(TStream stream, const QString& text) {
  const HANDLE handle = HandleOf(stream);
  if (IsConsole(handle)) {
    // The console takes wide text as it is, whatever its code page.
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 8192));
      if (!WriteConsoleW(handle, wide, chunk, &written, nullptr) || written == 0) return;
      wide += written;
      left -= written;
    }
    return;
  }
  const QByteArray bytes = text.toUtf8();
  WriteBytes(handle, bytes.constData(), bytes.size());
}

std::optional<QString> ReadLine() {
  const HANDLE input = HandleOf(TStream::Input);
  if (IsConsole(input)) {
    QString line;
    for (;;) {
      wchar_t c = 0;
      DWORD read = 0;
      // Ctrl-C ends a console read with nothing read.
      if (!ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0) return std::nullopt;
      if (c == L'\n') return line;
      if (c != L'\r') line.append(QChar(c));
    }
  }
  QByteArray line;
  for (;;) {
    char c = 0;
    DWORD read = 0;
    if (!ReadFile(input, &c, 1, &read, nullptr) || read == 0) return std::nullopt;
    if (c == '\n') break;
    if (c != '\r') line.append(c);
  }
  return QString::fromUtf8(line);
}

bool WaitForInput(int waitMs) {
  const HANDLE input = HandleOf(TStream::Input);
  const QDeadlineTimer deadline(waitMs);
  if (!IsConsole(input)) {
    // A pipe has input when bytes wait in it; a file always has.
    DWORD available = 0;
    for (;;) {
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;
      if (available > 0) return true;
      if (deadline.hasExpired()) return false;
      Sleep(50);
    }
  }
  // The console signals every event (a mouse move, a key let go): only a key
  // pressed counts, the rest is taken off the queue.
  for (;;) {
    const qint64 left = deadline.remainingTime();
    if (WaitForSingleObject(input, static_cast<DWORD>(std::max<qint64>(left, 0))) != WAIT_OBJECT_0) return false;
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!PeekConsoleInputW(input, &record, 1, &count) || count == 0) continue;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
    ReadConsoleInputW(input, &record, 1, &count);
    if (deadline.hasExpired()) return false;
  }
}

void WriteFromInterrupt(const char* utf8, int size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8, static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace console
