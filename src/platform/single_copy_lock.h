#pragma once
// The locks that keep two launchers from writing one game folder at once.
// The window holds the one-copy lock of the user session (one window per
// session) and the lock of its game folder for its whole life; the terminal
// front end holds the lock of the game folder it works on while a command
// that changes that folder runs. So terminals on different game folders run
// side by side, and a window and a terminal on the same folder refuse each
// other.

#include <QLockFile>
#include <QString>

#include <memory>

// Names the lock of the running copy; the same in every version of the launcher.
inline const QString InstanceMutexName = QStringLiteral("7C3E9A51-2B84-4F6D-A1E0-5D9B3C72F846");

// Names the lock of the game folder `folder` (the launcher's folder): the
// same for every spelling of the same folder (links followed, a trailing
// separator or not), different for different folders.
QString GameFolderLockName(const QString& folder);

// What a second copy tells the player.
inline const QString SecondCopyCaption = QStringLiteral("Внимание!");
inline const QString SecondCopyText = QStringLiteral("Приложение уже запущено. Нельзя запустить вторую копию.");

// The per-user folder of the lock and of the window's local socket: the
// runtime folder where the system has one (it belongs to the user's
// session), the temporary folder otherwise.
QString SingleCopyFolder();

// On systems with a per-user runtime folder: when the session names none
// (XDG_RUNTIME_DIR unset, as under a plain `su` or a cron job), names the one
// Qt would fall back to, so the programs use the same folder as before
// without Qt warning about it on the terminal at every start. Call once at
// the start of main, before any thread runs.
void SettleRuntimeFolder();

// Lets a successor take over before this process has ended: releases every
// lock this process holds. Called only when the process is about to end
// (after a self-update, just before the new launcher starts, so that it does
// not find its predecessor still holding the lock and refuse to run).
void ReleaseSingleCopyLocks();

class TSingleCopyLock {
 public:
  TSingleCopyLock() = default;
  TSingleCopyLock(const TSingleCopyLock&) = delete;
  TSingleCopyLock& operator=(const TSingleCopyLock&) = delete;
  ~TSingleCopyLock();

  // True when no other copy holds the lock `name`; this one then holds it
  // until destroyed or released. A lock left by a copy that crashed is taken
  // over. On Windows the lock is a named mutex of the user's session (the
  // system drops it with the process that made it); elsewhere a lock file in
  // SingleCopyFolder that names its process.
  bool TryTake(const QString& name);
  void Release();

 private:
#ifdef _WIN32
  void* mutex_ = nullptr;  // the mutex's HANDLE
#else
  std::unique_ptr<QLockFile> lock_;
#endif
};
