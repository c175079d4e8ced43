#include "windows/message_box.h"

#include "windows/screen_centre.h"

TMessageBox::TMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent) {}

void TMessageBox::showEvent(QShowEvent* event) {
  // The base class gives the box its size and places it over its owner.
  QMessageBox::showEvent(event);
  if (!OwnerOnScreen()) CentreOnScreen(*this);
}

bool TMessageBox::OwnerOnScreen() const {
  const QWidget* owner = parentWidget();
  return owner != nullptr && owner->window()->isVisible();
}
