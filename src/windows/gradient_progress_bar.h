#pragma once
// The progress bar under the status label: a dark gradient trough, a blue
// gradient bar for the completed part and a thin border, without a text of
// its own. Totals are 64-bit byte or file counts; nothing is scaled down.

#include <QWidget>

class TGradientProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientProgressBar(QWidget* parent = nullptr);

  void SetTotal(qint64 total);
  void SetCompleted(qint64 completed);
  qint64 Total() const { return total_; }

  // The filled share, 0 to 1 (0 while the total is unknown).
  double Fraction() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 total_ = 0;
  qint64 completed_ = 0;
};
