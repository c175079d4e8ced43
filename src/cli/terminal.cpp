/*
 * Keeps one redrawable live line below the finished lines of output. WriteLine, WriteError and
 * Prompt erase it, do their own output and draw it again, so it stays last. The text to show stays
 * in live_, while liveShown_ tells whether it is on the screen now.
 */
#include "cli/terminal.h"

#include "cli/console.h"
#include "cli/terminal_palette.h"

using console::TStream;

TTerminal::TTerminal(bool allowColor)
    : outputIsTerminal_(console::IsTerminal(TStream::Output)), inputIsTerminal_(console::IsTerminal(TStream::Input)) {
  colored_ = allowColor && outputIsTerminal_ && console::FollowsControlSequences() &&
             qEnvironmentVariableIsEmpty("NO_COLOR");
}

QString TTerminal::Paint(const QString& text, TLogColor color) const {
  const std::optional<int> accent = TerminalAccent(color);
  if (!colored_ || text.isEmpty() || !accent) return text;
  // The number goes in before the text is joined on, so a "%1" inside a log text stays as it is.
  // Accent 196 gives ESC[38;5;196m, the text, then the reset.
  return QStringLiteral("\x1b[38;5;%1m").arg(*accent) + text + QStringLiteral("\x1b[0m");
}

void TTerminal::EraseLiveLine() {
  if (!liveShown_) return;
  console::Write(TStream::Output, EraseLine());
  liveShown_ = false;
}

void TTerminal::DrawLiveLine() {
  if (live_.isEmpty() || !outputIsTerminal_) return;
  // A line wider than the terminal would wrap, and then it could not be
  // redrawn in place.
  const int width = Width();
  // At width 80, a text of 80 or more characters is cut to 79.
  const QString shown = live_.size() >= width ? live_.left(width - 1) : live_;
  console::Write(TStream::Output, EraseLine() + shown);
  liveShown_ = true;
}

int TTerminal::Width() const { return console::Width(); }

QString TTerminal::EraseLine() const {
  // A console without control sequences has the line overwritten by blanks.
  if (!console::FollowsControlSequences()) return QLatin1Char('\r') + QString(Width() - 1, QLatin1Char(' ')) + '\r';
  return QStringLiteral("\r\x1b[K");
}

void TTerminal::WriteLine(const QString& text) {
  EraseLiveLine();
  console::Write(TStream::Output, text + QLatin1Char('\n'));
  DrawLiveLine();
}

void TTerminal::WriteError(const QString& text) {
  // Standard error usually shares the screen with standard output, so the live line has to go
  // first here too.
  EraseLiveLine();
  console::Write(TStream::Error, text + QLatin1Char('\n'));
  DrawLiveLine();
}

std::optional<QString> TTerminal::Prompt(const QString& prompt) {
  EraseLiveLine();
  console::Write(TStream::Output, prompt);
  const std::optional<QString> line = console::ReadLine();
  // No answer (end of input, or Ctrl-C) ends the prompt's line.
  if (!line) console::Write(TStream::Output, QStringLiteral("\n"));
  DrawLiveLine();
  // An empty answer is still an answer: ReadRetryChoice takes it as "retry now" but a missing one
  // as "give up".
  if (!line) return std::nullopt;
  return line->trimmed();
}

void TTerminal::SetLiveLine(const QString& text) {
  live_ = text;
  if (outputIsTerminal_) DrawLiveLine();
}

void TTerminal::ClearLiveLine() {
  EraseLiveLine();
  live_.clear();
}
