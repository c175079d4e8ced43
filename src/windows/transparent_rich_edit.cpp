#include "windows/transparent_rich_edit.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

QTextCharFormat PieceFormat(TLogColor color) {
  QTextCharFormat format;
  format.setForeground(QColor::fromRgb(color));
  format.setFontWeight(QFont::Normal);
  format.setFontItalic(false);
  return format;
}

}  // namespace

TTransparentRichEdit::TTransparentRichEdit(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAttribute(Qt::WA_TranslucentBackground);
  // The viewport is a widget of its own and would otherwise fill the area behind the text, hiding
  // the picture.
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  document()->setDocumentMargin(2);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  setFont(font);
  document()->setDefaultFont(font);
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  document()->setDefaultTextOption(option);
  setAlignment(Qt::AlignHCenter);
  setCurrentCharFormat(PieceFormat(TextColor));
  connect(this, &QTextEdit::textChanged, this, &TTransparentRichEdit::LogChange);
}

void TTransparentRichEdit::AddPiece(const QString& text, TLogColor color, bool newLine) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (newLine) {
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(Qt::AlignHCenter);
    // An empty document already holds one block, so a first piece with newLine lands on the second
    // line.
    cursor.insertBlock(block);
  }
  cursor.insertText(text, PieceFormat(color));
  setCurrentCharFormat(PieceFormat(TextColor));
}

void TTransparentRichEdit::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  FitWholeLines();
}

void TTransparentRichEdit::FitWholeLines() {
  // Every line has the height of the log's one font; the first laid-out line
  // tells it, the font's metrics until there is one.
  const QTextLayout* layout = document()->firstBlock().layout();
  const qreal line = layout != nullptr && layout->lineCount() > 0 ? layout->lineAt(0).height()
                                                                   : QFontMetricsF(font()).height();
  if (line <= 0) return;
  // Line i starts at margin + i × line in the document, which ends a margin
  // below its last line: a view of margin + k × line scrolled to the end
  // starts on a line.
  const qreal margin = document()->documentMargin();
  const int lines = static_cast<int>(std::floor((height() - margin) / line));
  if (lines < 1) return;
  const int shown = static_cast<int>(std::lround(margin + lines * line));
  setViewportMargins(0, 0, 0, std::max(0, height() - shown));
}

void TTransparentRichEdit::LogChange() {
  FitWholeLines();
  QTextCursor end = textCursor();
  end.movePosition(QTextCursor::End);
  setTextCursor(end);
  ensureCursorVisible();
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}
