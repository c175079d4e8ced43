#include "launcher/single_copy_lock.h"

#include <QDir>
#include <QStandardPaths>

QString SingleCopyFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

bool TSingleCopyLock::TryTake(const QString& name) {
  lock_ = std::make_unique<QLockFile>(SingleCopyFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"));
  // The lock file names its process: one whose process no longer runs is stale.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
}
