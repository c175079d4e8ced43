#pragma once
// The box of update servers. Its place in the artwork is narrow, and the
// system may draw the names in a wider font than the one asked for, so a name
// that does not fit is shortened with an ellipsis in the box and given whole
// in the box's hint; the open list is as wide as its longest name.

#include <QComboBox>

class TServerCombo : public QComboBox {
  Q_OBJECT

 public:
  // `hint` is what the box's hint says about it; a shortened name follows it.
  TServerCombo(const QString& hint, QWidget* parent);

  // The name of the current server as the box shows it.
  QString ShownName() const;

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int NameWidth() const;
  void RefreshHint();

  QString hint_;
};
