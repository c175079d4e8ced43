#pragma once
// The outline of a shaped window: where its picture is opaque enough to be
// seen. Used as the window's mask, so the outline is right also where the
// screen cannot show translucency, and clicks beside the picture go through.

#include <QBitmap>
#include <QImage>

// Pixels with at least half opacity belong to the shape.
QBitmap WindowShape(const QImage& picture);
