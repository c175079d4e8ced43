#pragma once
// A button drawn entirely from pictures: its text is part of them. One SVG
// source holds the pictures of every state one under the other, in the order
// up, hot (mouse over), pressed, focused (reached with Tab), disabled.

#include <QAbstractButton>
#include <QList>
#include <QPixmap>

class TImageButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum TState { Up, Hot, Pressed, Focused, Disabled, StateCount };

  // Placed at `geometry` on `parent`, with the pictures of `artPath`.
  TImageButton(const QString& artPath, const QRect& geometry, QWidget* parent);

  // The picture the button shows now.
  TState CurrentState() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QList<QPixmap> pictures_;
};
