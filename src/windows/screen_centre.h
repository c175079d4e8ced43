#pragma once
// Placing a window in the middle of its screen's free area (the part not
// taken by panels and task bars), never partly off it.

#include <QPoint>
#include <QRect>

class QWidget;

// Where a window whose frame is `frame` goes in `available`: its frame
// centred there, then moved inside it; a frame larger than the area keeps
// its top left corner (with the window's title and buttons) on the screen.
QPoint CentredInside(const QRect& frame, const QRect& available);

// Moves `window` so that its frame is centred on the free area of its screen.
void CentreOnScreen(QWidget& window);
