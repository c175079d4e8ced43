#pragma once
// The lock that lets only one launcher write the game folder per user
// session, whichever front end it runs: the window holds it for its whole
// life, the terminal front end while a command that changes the game folder
// runs.

#include <QLockFile>
#include <QString>

#include <memory>

// Names the lock of the running copy; the same in every version of the launcher.
inline const QString InstanceMutexName = QStringLiteral("7C3E9A51-2B84-4F6D-A1E0-5D9B3C72F846");

// What a second copy tells the player.
inline const QString SecondCopyCaption = QStringLiteral("Внимание!");
inline const QString SecondCopyText = QStringLiteral("Приложение уже запущено. Нельзя запустить вторую копию.");

// The per-user folder of the lock and of the window's local socket: the
// runtime folder where the system has one (it belongs to the user's
// session), the temporary folder otherwise.
QString SingleCopyFolder();

class TSingleCopyLock {
 public:
  // True when no other copy holds the lock `name`; this one then holds it
  // until destroyed. A lock left by a copy that crashed is taken over.
  bool TryTake(const QString& name);

 private:
  std::unique_ptr<QLockFile> lock_;
};
