#include "windows/screen_centre.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint CentredInside(const QRect& frame, const QRect& available) {
  QRect placed = frame;
  placed.moveCenter(available.center());
  const int left = std::max(available.left(), std::min(placed.left(), available.right() + 1 - placed.width()));
  const int top = std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - placed.height()));
  return {left, top};
}

void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = window.screen()) {
    // A window's position is that of its frame.
    window.move(CentredInside(window.frameGeometry(), screen->availableGeometry()));
  }
}
