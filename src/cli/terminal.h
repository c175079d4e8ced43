#pragma once
// Where mirvane-cli writes: the log and the live line to standard output,
// messages and warnings to standard error, and what it reads to answer
// questions from standard input.
//
// On a terminal the live line (status and progress) stays the last line and
// is redrawn in place; finished lines are written above it. Elsewhere there is
// no live line: callers write plain lines instead.

#include "frontend/log_colors.h"

#include <QString>

#include <optional>

class TTerminal {
 public:
  // Colours are used when standard output is a terminal, NO_COLOR is not set
  // and `allowColor` is true.
  explicit TTerminal(bool allowColor);

  bool OutputIsTerminal() const { return outputIsTerminal_; }
  bool InputIsTerminal() const { return inputIsTerminal_; }

  // `text` in the terminal accent of `color` when colours are on and it has
  // one (TerminalAccent), plain otherwise.
  QString Paint(const QString& text, TLogColor color) const;

  // Writes one finished line to standard output.
  void WriteLine(const QString& text);
  // Writes one line to standard error (line breaks inside it are kept).
  void WriteError(const QString& text);
  // Writes a prompt to standard output and reads the answer line from
  // standard input; nothing at the end of input or when a signal interrupted
  // the read.
  std::optional<QString> Prompt(const QString& prompt);

  // The live line, on a terminal only: shown until replaced or cleared.
  void SetLiveLine(const QString& text);
  void ClearLiveLine();

 private:
  void EraseLiveLine();
  QString EraseLine() const;
  void DrawLiveLine();
  int Width() const;

  bool outputIsTerminal_ = false;
  bool inputIsTerminal_ = false;
  bool colored_ = false;
  QString live_;
  bool liveShown_ = false;
};

