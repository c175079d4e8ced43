#pragma once
// What the start command asks and tells the player, apart from how it is
// shown: the program answers with its windows, the tests from a script.

#include <QString>

#include <optional>

class TStarterDialogs {
 public:
  virtual ~TStarterDialogs() = default;

  // Asks for the game folder, starting in `startFolder`; nothing when the
  // player cancels.
  virtual std::optional<QString> AskGameFolder(const QString& startFolder) = 0;

  // Tells the player something went wrong, and waits until they have read it.
  virtual void ShowError(const QString& text) = 0;
};
