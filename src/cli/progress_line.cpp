#include "cli/progress_line.h"

#include <QLocale>

#include <algorithm>

namespace {

constexpr int kBarWidth = 20;

QString Bar(qint64 completed, qint64 total) {
  const auto filled = static_cast<int>(std::clamp<qint64>(completed * kBarWidth / total, 0, kBarWidth));
  return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-')) +
         QLatin1Char(']');
}

}  // namespace

QString ByteCountText(qint64 bytes) {
  static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
  if (bytes < 1024) return QStringLiteral("%1 Б").arg(bytes);
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  const QLocale russian(QLocale::Russian);
  return russian.toString(value, 'f', value < 10.0 && unit >= 2 ? 2 : 1) + QLatin1Char(' ') +
         QString::fromUtf8(units[unit]);
}

QString ProgressLineText(const QString& status, qint64 completed, qint64 total, double bytesPerSecond,
                         TProgressUnit unit) {
  const auto count = [unit](qint64 n) {
    return unit == TProgressUnit::Bytes ? ByteCountText(n) : QString::number(n);
  };
  QStringList parts;
  if (!status.isEmpty()) parts << status;
  if (total > 0) {
    const qint64 percent = std::clamp<qint64>(completed * 100 / total, 0, 100);
    parts << Bar(completed, total) << QStringLiteral("%1%").arg(percent)
          << count(completed) + QStringLiteral(" из ") + count(total);
  } else if (completed > 0) {
    parts << count(completed);
  }
  QString text = parts.join(QLatin1Char(' '));
  if (bytesPerSecond >= 0 && completed > 0)
    text += QStringLiteral(", ") + ByteCountText(static_cast<qint64>(bytesPerSecond)) + QStringLiteral("/с");
  return text;
}
