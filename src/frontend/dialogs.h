#pragma once
// Modal questions and messages, from any thread: the box is shown on the UI
// thread and the caller waits for the answer. Without a front end nobody can
// answer, and every question counts as declined.

#include "frontend/front_end.h"

#include <QString>

// An OK/Cancel question; true on OK.
bool AskOkCancel(const QString& text, TQuestionIcon icon = TQuestionIcon::Confirmation);

// A Yes/No question; true on Yes.
bool AskYesNo(const QString& text);

// An information box with OK.
void ShowMessage(const QString& text);
