#pragma once
// The launcher window's message boxes. A box sits in the middle of the
// launcher window when that is on screen; before the window is placed (a
// message while the launcher starts) it sits in the middle of the screen,
// not over wherever the hidden window happens to be.

#include <QMessageBox>

class TMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  TMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool OwnerOnScreen() const;
};
