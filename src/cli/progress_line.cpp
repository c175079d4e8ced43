#include "cli/progress_line.h"

#include "frontend/progress_text.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int kBarWidth = 20;

QString Bar(qint64 completed, qint64 total) {
  // Needs `total` above 0, which the caller checks. 45 of 100 gives 45 * 20 / 100 = 9 marks and 11
  // dashes; the clamp keeps both lengths from going negative when `completed` passes `total`.
  const auto filled = static_cast<int>(std::clamp<qint64>(completed * kBarWidth / total, 0, kBarWidth));
  return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-')) +
         QLatin1Char(']');
}

QString RateText(const TFileFigures& file) {
  if (file.bytesPerSecond < 0 || file.received <= 0) return QString();
  return QStringLiteral(", ") + ByteCountText(static_cast<qint64>(file.bytesPerSecond)) + QStringLiteral("/с");
}

}  // namespace

QString ProgressLineText(const QString& status, qint64 completed, qint64 total, TProgressUnit unit,
                         const TFileFigures& file) {
  const bool barIsTheFile = unit == TProgressUnit::Bytes;
  const auto count = [barIsTheFile](qint64 n) { return barIsTheFile ? ByteCountText(n) : QString::number(n); };
  QStringList parts;
  if (!status.isEmpty()) parts << status;
  if (!barIsTheFile && file.received >= 0) {
    QString own = ByteCountText(file.received);
    if (file.total > 0) own += QStringLiteral(" из ") + ByteCountText(file.total);
    parts << QLatin1Char('(') + own + RateText(file) + QLatin1Char(')');
  }
  if (total > 0) {
    // Rounded down, so 999 of 1000 still shows 99%.
    const qint64 percent = std::clamp<qint64>(completed * 100 / total, 0, 100);
    parts << Bar(completed, total) << QStringLiteral("%1%").arg(percent)
          << count(completed) + QStringLiteral(" из ") + count(total);
  } else if (completed > 0) {
    parts << count(completed);
  }
  QString text = parts.join(QLatin1Char(' '));
  if (barIsTheFile && completed > 0) text += RateText(file);
  return text;
}

void TProgressLine::SetStatus(const QString& status) {
  status_ = status;
  file_ = TFileFigures();
  if (unit_ == TProgressUnit::Bytes) {
    total_ = 0;
    completed_ = 0;
  }
}

void TProgressLine::SetTotal(qint64 total, TProgressUnit unit) {
  if (unit != unit_) {
    completed_ = 0;
    file_ = TFileFigures();
  }
  total_ = total;
  unit_ = unit;
}
