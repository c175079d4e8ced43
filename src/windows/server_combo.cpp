/*
 * Shortens the selected name to the room in the box and offers it in full in the tooltip and in a
 * list widened on opening. NameWidth measures the room and ShownName cuts to it; painting and
 * tooltip share that result, so they agree on whether the name is cut.
 */
#include "windows/server_combo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

TServerCombo::TServerCombo(const QString& hint, QWidget* parent) : QComboBox(parent), hint_(hint) {
  connect(this, &QComboBox::currentTextChanged, this, &TServerCombo::RefreshHint);
  RefreshHint();
}

int TServerCombo::NameWidth() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws the name one pixel in from each side of its field.
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString TServerCombo::ShownName() const { return fontMetrics().elidedText(currentText(), Qt::ElideRight, NameWidth()); }

void TServerCombo::RefreshHint() {
  const QString name = currentText();
  // The full name joins the hint only when it was cut.
  setToolTip(ShownName() == name ? hint_ : hint_ + QLatin1Char('\n') + name);
}

void TServerCombo::showPopup() {
  // Wide enough for every name, its frame and a scroll bar when one is needed.
  QAbstractItemView* list = view();
  int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth();
  if (count() > maxVisibleItems()) needed += list->verticalScrollBar()->sizeHint().width();
  // The list is never narrower than the box itself.
  list->setMinimumWidth(qMax(width(), needed));
  QComboBox::showPopup();
}

void TServerCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // Only the local option gets the short name; currentText() stays whole.
  option.currentText = ShownName();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TServerCombo::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  RefreshHint();
}

void TServerCombo::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  // A new font or style changes what fits without changing the text.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) RefreshHint();
}
