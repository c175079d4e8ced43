#include "platform/single_copy_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif
#include <set>

namespace {

// The locks this process holds, so that a self-update can hand them over.
// Process-wide on purpose: the system holds a lock for the process, not for
// an object, and the successor waits for the process's locks to go.
std::mutex heldLocksMutex;
std::set<TSingleCopyLock*> heldLocks;

}  // namespace

void ReleaseSingleCopyLocks() {
  std::set<TSingleCopyLock*> held;
  {
    const std::lock_guard guard(heldLocksMutex);
    held.swap(heldLocks);
  }
  for (TSingleCopyLock* lock : held) lock->Release();
}

TSingleCopyLock::~TSingleCopyLock() { Release(); }

void TSingleCopyLock::Release() {
  {
    const std::lock_guard guard(heldLocksMutex);
    heldLocks.erase(this);
  }
#ifdef _WIN32
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
#else
  lock_.reset();
#endif
}

QString GameFolderLockName(const QString& folder) {
  const QFileInfo info(QDir::fromNativeSeparators(folder));
  const QString canonical = info.canonicalFilePath();
  QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
#ifdef _WIN32
  // One folder, whatever letter case it is named in.
  path = path.toLower();
#endif
  const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
  return InstanceMutexName + QStringLiteral("-folder-") + QString::fromLatin1(digest.left(16));
}

void SettleRuntimeFolder() {
#ifndef _WIN32
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const passwd* user = ::getpwuid(::getuid());
  if (user == nullptr) return;
  // Where Qt's own fallback lies; it must stay where earlier launchers put
  // their locks.
  const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
  if (!QDir().mkpath(folder)) return;
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
#endif
}

QString SingleCopyFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

bool TSingleCopyLock::TryTake(const QString& name) {
#ifdef _WIN32
  HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
  if (mutex == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
#else
  lock_ = std::make_unique<QLockFile>(SingleCopyFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"));
  // The lock file names its process: one whose process no longer runs is stale.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    lock_.reset();
    return false;
  }
#endif
  const std::lock_guard guard(heldLocksMutex);
  heldLocks.insert(this);
  return true;
}
