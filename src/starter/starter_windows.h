#pragma once
// The start command's questions and messages as the launcher's own windows:
// its folder chooser and its message box, in Russian.

#include "starter/starter_dialogs.h"

class TStarterWindows : public TStarterDialogs {
 public:
  std::optional<QString> AskGameFolder(const QString& startFolder) override;
  void ShowError(const QString& text) override;
};
