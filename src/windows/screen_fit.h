#pragma once
// Keeping the launcher window inside its screen at any display scale.
//
// The window is a picture of a fixed size in device-independent pixels, which
// Qt multiplies by the screen's scale (1.5 at 144 DPI). On a small screen with
// a large scale the result is larger than the screen: 1005 × 590 at 144 DPI is
// 1508 × 885 pixels, on a 1280 × 800 screen. Before the application exists,
// the scale the window may have is worked out from the screen's free area and
// given to Qt as its overall scale factor, so the window (and everything in
// it, texts included) is drawn smaller, never cut off.

#include <QSize>
#include <QSizeF>

#include <optional>

// The screen the window will open on, in its own pixels: the free area (not
// taken by task bars) and the scale the system gives it (DPI / 96).
struct TScreenSpace {
  QSize availablePixels;
  double scale = 1.0;
};

// The factor, at most 1, by which the system's scale must shrink so that a
// window of `windowSize` device-independent pixels fits in `space`.
double FitScaleFactor(QSize windowSize, const TScreenSpace& space);

// The screen the window opens on (the primary one), asked of the system
// before Qt starts; empty where it cannot be asked (everywhere but Windows:
// there Qt's own scale, QT_SCALE_FACTOR, is the player's to set).
std::optional<TScreenSpace> PrimaryScreenSpace();

// Shrinks Qt's overall scale (QT_SCALE_FACTOR, multiplied with what the
// environment gives already) where a window of `windowSize` would not fit in
// `space`. Called before the application object exists.
void FitScaleToScreen(QSize windowSize, const TScreenSpace& space);
