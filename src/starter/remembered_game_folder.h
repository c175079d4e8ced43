#pragma once
// The game folder the start command remembers between starts, in the
// player's own settings (not in the game folder, which it has to find first).

#include <QString>

class QSettings;

class TRememberedGameFolder {
 public:
  explicit TRememberedGameFolder(QSettings& settings);

  // The folder remembered last; empty when none is.
  QString Read() const;
  void Remember(const QString& folder);

 private:
  QSettings& settings_;
};
