/*
 * Forwards each box through CallFrontEnd; the `false` passed to it is the answer when no front end
 * is installed, and a message then goes nowhere.
 */
#include "frontend/dialogs.h"

#include "frontend/front_end_call.h"

bool AskOkCancel(const QString& text, TQuestionIcon icon) {
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskOkCancel(text, icon); }, false);
}

bool AskYesNo(const QString& text) {
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskYesNo(text); }, false);
}

void ShowMessage(const QString& text) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.ShowMessage(text); });
}
