/*
 * With dithering off, each pixel is decided by its own alpha, which gives a hard edge.
 */
#include "windows/window_shape.h"

QBitmap WindowShape(const QImage& picture) {
  return QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither | Qt::ThresholdDither));
}
