/*
 * Formats byte counts and percentages for display, dividing by 1024 per unit and writing scaled
 * values with the Russian decimal comma.
 */
#include "frontend/progress_text.h"

#include <QLocale>

#include <algorithm>

QString ByteCountText(qint64 bytes) {
  static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
  if (bytes < 1024) return QStringLiteral("%1 Б").arg(bytes);
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // The bound of 3 is the index of the last unit, so larger counts stay in ТБ.
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  const QLocale russian(QLocale::Russian);
  // Two decimals appear only below 10 in ГБ or ТБ, where one decimal would hide about a hundred
  // megabytes of progress.
  return russian.toString(value, 'f', value < 10.0 && unit >= 2 ? 2 : 1) + QLatin1Char(' ') +
         QString::fromUtf8(units[unit]);
}

QString FileProgressText(qint64 received, qint64 total) {
  if (total <= 0) return ByteCountText(received);
  // Integer division rounds down, so 999 of 1000 bytes shows 99%; the clamp holds 100% when more
  // arrives than announced.
  return QStringLiteral("%1%").arg(std::clamp<qint64>(received * 100 / total, 0, 100));
}
