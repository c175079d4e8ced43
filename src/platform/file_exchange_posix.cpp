#include "platform/file_exchange.h"

#include "platform/file_system.h"

#include <QFile>

#include <cerrno>

#ifdef __linux__
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif
#endif

namespace platform {

TExchangeResult ExchangeFiles(const QString& a, const QString& b) {
#if defined(__linux__) && defined(SYS_renameat2)
  const QByteArray first = QFile::encodeName(NativePath(a));
  const QByteArray second = QFile::encodeName(NativePath(b));
  // Called directly: older C libraries have no wrapper for it.
  if (::syscall(SYS_renameat2, AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) == 0)
    return TExchangeResult::Exchanged;
  // A kernel before 3.15, or a file system that cannot swap names (some
  // network and FUSE ones), says so with these.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return TExchangeResult::Unsupported;
  return TExchangeResult::Failed;
#else
  (void)a;
  (void)b;
  return TExchangeResult::Unsupported;
#endif
}

}  // namespace platform
