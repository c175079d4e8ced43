/*
 * Replaces a file through a temporary beside it: the writer fills it, its data is flushed, a
 * rename puts it in place, and then the folder is flushed. The data must reach the disk before the
 * rename, or a crash could leave path naming a file with missing content. ReplaceFileWithBytes
 * supplies the writer for content already in memory.
 */
#include "platform/durable_file.h"

#include "platform/file_handle.h"
#include "platform/file_system.h"

#ifndef _WIN32
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

bool FlushFileToDisk(const QString& path) {
  TFileHandle file;
  QString error;
  // The exclusive open fails while another handle holds the file, so a writer must close it before
  // this is called.
  return file.Open(path, fmOpenReadWriteExclusive, error) && file.Flush();
}

bool FlushFolderToDisk(const QString& folder) {
#ifdef _WIN32
  (void)folder;
  return true;
#else
  const QString native = NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
  // A folder can only be opened for reading, which is enough for fsync.
  const int fd = ::open(QFile::encodeName(native).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

void ReplaceFileDurably(const QString& path, const std::function<void(const QString& temporary)>& write,
                        const QString& temporarySuffix) {
  const QString temporary = path + temporarySuffix;
  try {
    write(temporary);
    if (!FlushFileToDisk(temporary))
      throw EDurableWriteError(QStringLiteral("\"%1\" cannot be flushed to disk").arg(temporary));
    if (!MoveFileOver(temporary, path))
      throw EDurableWriteError(
          QStringLiteral("\"%1\" cannot be replaced by the new version written to \"%2\"").arg(path, temporary));
    if (!FlushFolderToDisk(ExtractFileDir(path)))
      throw EDurableWriteError(QStringLiteral("the folder of \"%1\" cannot be flushed to disk").arg(path));
  } catch (...) {
    DeleteFileAt(temporary);
    throw;
  }
}

void ReplaceFileWithBytes(const QString& path, const QByteArray& bytes, const QString& temporarySuffix) {
  ReplaceFileDurably(
      path,
      [&bytes](const QString& temporary) {
        // Closed by its destructor when the lambda returns, which the exclusive open in
        // FlushFileToDisk depends on.
        TFileHandle file;
        QString error;
        if (!file.Open(temporary, fmCreate, error))
          throw EDurableWriteError(QStringLiteral("\"%1\" cannot be created: %2").arg(temporary, error));
        if (file.Write(bytes.constData(), bytes.size()) != bytes.size())
          throw EDurableWriteError(
              QStringLiteral("\"%1\" cannot be written: %2").arg(temporary, file.LastErrorText()));
      },
      temporarySuffix);
}

}  // namespace platform
