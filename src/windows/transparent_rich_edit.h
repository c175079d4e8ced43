#pragma once
// The on-screen log: read-only rich text without a background of its own, so
// the picture under it shows through. Text is centred; every piece carries
// its own colour and the insertion colour returns to white after it.

#include "frontend/log_colors.h"

#include <QTextEdit>

class TTransparentRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit TTransparentRichEdit(QWidget* parent = nullptr);

  // Appends `text` in `color`. With `newLine` a new line is added first and
  // the piece starts it; otherwise the piece continues the last line (on an
  // empty log, the first line).
  void AddPiece(const QString& text, TLogColor color, bool newLine);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Keeps the newest line in view after every change.
  void LogChange();
  // Gives the text a height of whole lines, the rest of the control left
  // empty below it: scrolled to its newest line, the log then starts its
  // view at the top of a line instead of showing half of one.
  void FitWholeLines();
};
