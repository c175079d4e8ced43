#include "windows/screen_fit.h"

#include <QByteArray>

#include <algorithm>

double FitScaleFactor(QSize windowSize, const TScreenSpace& space) {
  if (windowSize.isEmpty() || space.availablePixels.isEmpty() || space.scale <= 0) return 1.0;
  const double widthFit = double(space.availablePixels.width()) / (windowSize.width() * space.scale);
  const double heightFit = double(space.availablePixels.height()) / (windowSize.height() * space.scale);
  return std::min({1.0, widthFit, heightFit});
}

void FitScaleToScreen(QSize windowSize, const TScreenSpace& space) {
  bool given = false;
  const double outer = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
  const double current = given && outer > 0 ? outer : 1.0;
  const double fit = FitScaleFactor(windowSize, TScreenSpace{space.availablePixels, space.scale * current});
  if (fit >= 1.0) return;
  // Qt rounds a window's size to whole pixels after scaling: a hair less
  // keeps the rounding from adding one pixel too many.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(current * fit * 0.999, 'f', 4));
}
