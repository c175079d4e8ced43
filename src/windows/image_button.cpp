/*
 * Shows one of a button's pictures according to its state. The sheet is cut once at construction,
 * and each paint uses the current TState as the index into the rows.
 */
#include "windows/image_button.h"

#include "windows/artwork.h"

#include <QPainter>

TImageButton::TImageButton(const QString& artPath, const QRect& geometry, QWidget* parent)
    : QAbstractButton(parent) {
  setGeometry(geometry);
  // Clicks do not take the focus away from where it is; Tab still reaches the button.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  pictures_ = ArtworkRows(artPath, geometry.size(), StateCount, devicePixelRatioF());
}

// The order of the tests is the precedence: a button held down under the mouse is Pressed, not
// Hot.
TImageButton::TState TImageButton::CurrentState() const {
  if (!isEnabled()) return Disabled;
  if (isDown()) return Pressed;
  if (underMouse()) return Hot;
  if (hasFocus()) return Focused;
  return Up;
}

QSize TImageButton::sizeHint() const { return size(); }

void TImageButton::paintEvent(QPaintEvent*) {
  const TState state = CurrentState();
  // Artwork that could not be loaded leaves the list empty, and the button then paints nothing.
  if (state >= pictures_.size()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, pictures_[state]);
}

void TImageButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void TImageButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}
