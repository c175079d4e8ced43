#include "cli/terminal.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kDefaultWidth = 80;
const QString kEraseLine = QStringLiteral("\r\x1b[K");

// The six levels of the xterm colour cube.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeIndex(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  return best;
}

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

int NearestAnsiColor(TLogColor color) {
  const int r = static_cast<int>((color >> 16) & 0xFF);
  const int g = static_cast<int>((color >> 8) & 0xFF);
  const int b = static_cast<int>(color & 0xFF);
  const int ri = NearestCubeIndex(r), gi = NearestCubeIndex(g), bi = NearestCubeIndex(b);
  const int cubeIndex = 16 + 36 * ri + 6 * gi + bi;
  const int cubeDistance = Distance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  // The grey ramp: 24 steps from 8 to 238.
  const int grey = std::clamp((((r + g + b) / 3) - 8 + 5) / 10, 0, 23);
  const int greyLevel = 8 + grey * 10;
  const int greyDistance = Distance(r, g, b, greyLevel, greyLevel, greyLevel);
  return greyDistance < cubeDistance ? 232 + grey : cubeIndex;
}

TTerminal::TTerminal(bool allowColor)
    : outputIsTerminal_(::isatty(STDOUT_FILENO) == 1), inputIsTerminal_(::isatty(STDIN_FILENO) == 1) {
  colored_ = allowColor && outputIsTerminal_ && qEnvironmentVariableIsEmpty("NO_COLOR");
}

QString TTerminal::Paint(const QString& text, TLogColor color) const {
  if (!colored_ || text.isEmpty()) return text;
  return QStringLiteral("\x1b[38;5;%1m").arg(NearestAnsiColor(color)) + text + QStringLiteral("\x1b[0m");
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
