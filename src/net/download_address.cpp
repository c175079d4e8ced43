#include "net/download_address.h"

#include <cmath>

QString UrlPath(const QString& text) {
  QString path = text;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path;
}

int64_t UnixStamp(const QDateTime& moment) {
  // The wall-clock reading of `moment`, whatever its zone, counted as if it were UTC.
  const QDateTime wall(moment.date(), moment.time(), Qt::UTC);
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(wall.toMSecsSinceEpoch()) / 1000.0));
}

int64_t UnixStampNow() { return UnixStamp(QDateTime::currentDateTime()); }
