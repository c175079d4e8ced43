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

 private:
  // Keeps the newest line in view after every change.
  void LogChange();
};
