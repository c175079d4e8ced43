#pragma once
// Placing a window in the middle of its screen's free area (the part not
// taken by panels and task bars).

class QWidget;

// Moves `window` so that its frame is centred on the free area of its screen.
void CentreOnScreen(QWidget& window);
