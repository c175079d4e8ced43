/*
 * Passes each question or message to the front end through CallFrontEnd and hands its answer back
 * to the caller.
 */
#include "ui/dialogs.h"

#include "engine/launcher_base.h"
#include "ui/front_end_call.h"

bool AskOkCancel(const QString& text, TQuestionIcon icon) {
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskOkCancel(text, icon); }, false);
}

bool AskYesNo(const QString& text) {
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskYesNo(text); }, false);
}

void ShowMessage(const QString& text) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.ShowMessage(text); });
}

bool AskRetry(const QString& message) {
  // Cleared before the question is put, so a true found afterwards was not left from an earlier
  // retry.
  ServerSwitched = false;
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskRetry(message); }, false);
}
