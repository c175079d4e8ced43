/*
 * AddPiece writes at the end of the document through a cursor of its own, and the textChanged
 * signal that follows runs LogChange, which moves the view to the bottom. The constructor sets the
 * look and makes that connection, so callers need not scroll.
 */
#include "windows/transparent_rich_edit.h"

#include <QScrollBar>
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

void TTransparentRichEdit::LogChange() {
  QTextCursor end = textCursor();
  end.movePosition(QTextCursor::End);
  // The edit's own cursor moves without keeping its anchor, so text the player had selected is
  // deselected by each new piece.
  setTextCursor(end);
  ensureCursorVisible();
  QScrollBar* bar = verticalScrollBar();
  // The bar is hidden but still keeps its range, so its maximum is the bottom of the log.
  bar->setValue(bar->maximum());
}
