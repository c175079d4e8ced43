#include "cli/terminal.h"

#include "cli/terminal_palette.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kDefaultWidth = 80;
const QString kEraseLine = QStringLiteral("\r\x1b[K");

}  // namespace

TTerminal::TTerminal(bool allowColor)
    : outputIsTerminal_(::isatty(STDOUT_FILENO) == 1), inputIsTerminal_(::isatty(STDIN_FILENO) == 1) {
  colored_ = allowColor && outputIsTerminal_ && qEnvironmentVariableIsEmpty("NO_COLOR");
}

QString TTerminal::Paint(const QString& text, TLogColor color) const {
  const std::optional<int> accent = TerminalAccent(color);
  if (!colored_ || text.isEmpty() || !accent) return text;
  return QStringLiteral("\x1b[38;5;%1m").arg(*accent) + text + QStringLiteral("\x1b[0m");
}

void TTerminal::Write(int fd, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nothing more can be shown
    done += n;
  }
}

void TTerminal::EraseLiveLine() {
  if (!liveShown_) return;
  Write(STDOUT_FILENO, kEraseLine);
  liveShown_ = false;
}

void TTerminal::DrawLiveLine() {
  if (live_.isEmpty() || !outputIsTerminal_) return;
  // A line wider than the terminal would wrap, and then it could not be
  // redrawn in place.
  const int width = Width();
  const QString shown = live_.size() >= width ? live_.left(width - 1) : live_;
  Write(STDOUT_FILENO, kEraseLine + shown);
  liveShown_ = true;
}

int TTerminal::Width() const {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

void TTerminal::WriteLine(const QString& text) {
  EraseLiveLine();
  Write(STDOUT_FILENO, text + QLatin1Char('\n'));
  DrawLiveLine();
}

void TTerminal::WriteError(const QString& text) {
  EraseLiveLine();
  Write(STDERR_FILENO, text + QLatin1Char('\n'));
  DrawLiveLine();
}

std::optional<QString> TTerminal::Prompt(const QString& prompt) {
  EraseLiveLine();
  Write(STDOUT_FILENO, prompt);
  QByteArray line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1 && c != '\n') {
      line.append(c);
      continue;
    }
    if (n == 1) break;
    // End of input, or a signal (Ctrl-C): no answer.
    Write(STDOUT_FILENO, QStringLiteral("\n"));
    DrawLiveLine();
    return std::nullopt;
  }
  DrawLiveLine();
  return QString::fromUtf8(line).trimmed();
}

void TTerminal::SetLiveLine(const QString& text) {
  live_ = text;
  if (outputIsTerminal_) DrawLiveLine();
}

void TTerminal::ClearLiveLine() {
  EraseLiveLine();
  live_.clear();
}
