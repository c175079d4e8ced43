/*
 * Paints a progress bar from two counts. The setters raise negative values to 0 and ask for a
 * repaint, and paintEvent turns the counts into a width through Fraction.
 */
#include "windows/gradient_progress_bar.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

TGradientProgressBar::TGradientProgressBar(QWidget* parent) : QWidget(parent) {}

void TGradientProgressBar::SetTotal(qint64 total) {
  total_ = std::max<qint64>(total, 0);
  update();
}

void TGradientProgressBar::SetCompleted(qint64 completed) {
  completed_ = std::max<qint64>(completed, 0);
  update();
}

// 50 of 200 gives 0.25 and 300 of 200 is held at 1; a total of 0 returns early instead of
// dividing.
double TGradientProgressBar::Fraction() const {
  if (total_ <= 0) return 0.0;
  return std::clamp(static_cast<double>(completed_) / static_cast<double>(total_), 0.0, 1.0);
}

void TGradientProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF outer = rect();
  QLinearGradient trough(outer.topLeft(), outer.bottomLeft());
  trough.setColorAt(0, QColor(0x06, 0x07, 0x07));
  trough.setColorAt(1, QColor(0x0D, 0x0E, 0x0E));
  painter.fillRect(outer, trough);

  const QRectF inner = outer.adjusted(1, 1, -1, -1);
  const QRectF done(inner.topLeft(), QSizeF(inner.width() * Fraction(), inner.height()));
  if (done.width() > 0) {
    QLinearGradient bar(done.topLeft(), done.bottomLeft());
    bar.setColorAt(0, QColor(0x19, 0x71, 0xC8));
    bar.setColorAt(1, QColor(0x1A, 0x60, 0x9B));
    painter.fillRect(done, bar);
  }
  painter.setPen(QColor(0x06, 0x15, 0x1F));
  // Drawn last, over the fills. The half-pixel inset keeps the one-pixel pen, centred on its
  // outline, inside the widget.
  painter.drawRect(outer.adjusted(0.5, 0.5, -0.5, -0.5));
}
