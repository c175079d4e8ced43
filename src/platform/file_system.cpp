#include "platform/file_system.h"

#include "platform/codepage.h"
#include "platform/file_handle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include "platform/long_path_win.h"

#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#endif

namespace platform {

QString NativePath(const QString& path) {
#ifdef _WIN32
  return path;
#else
  QString native = path;
  native.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return native;
#endif
}

bool FileExists(const QString& path) {
  const QFileInfo info(NativePath(path));
  // QFileInfo follows links here, so a link to a folder is not a file and a link whose target is
  // gone does not exist.
  return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& path) { return QFileInfo(NativePath(path)).isDir(); }

bool IsLink(const QString& path) {
  QString native = NativePath(path);
  // With a trailing separator the system would look at the link's target instead of the link. The
  // size check keeps a lone "/" from becoming empty.
  while (native.size() > 1 && (native.endsWith(QLatin1Char('/')) || native.endsWith(QLatin1Char('\\'))))
    native.chop(1);
  const QFileInfo info(native);
  return info.isSymLink() || info.isJunction();
}

bool DeleteFileAt(const QString& path) {
  const QString native = NativePath(path);
  // exists() follows links and reports a dangling one as missing, so the second test makes sure
  // such a link is still removed.
  if (!QFileInfo::exists(native) && !QFileInfo(native).isSymLink()) return true;
  return QFile::remove(native);
}

bool ClearFileAttributes(const QString& path) {
#ifdef _WIN32
  const std::wstring native = WinFilePath(path);
  const wchar_t* wide = native.c_str();
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL) != 0;
#else
  const QByteArray native = QFile::encodeName(NativePath(path));
  struct stat status {};
  if (stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if ((status.st_mode & S_IWUSR) != 0) return true;
  return chmod(native.constData(), (status.st_mode & 07777) | S_IWUSR) == 0;
#endif
}

bool DeleteLeftoverFile(const QString& path) {
#ifdef _WIN32
  // Windows refuses to delete a read-only file, and to create a file over a
  // hidden one, so the leftover loses its attributes first. POSIX needs no
  // such step: removing a file depends on its folder's permissions alone.
  ClearFileAttributes(path);
#endif
  return DeleteFileAt(path);
}

bool ForceDirectories(const QString& folder) {
  // ExtractFileDir gives an empty folder for a bare file name; there is nothing to create then, so
  // it counts as success.
  if (folder.isEmpty()) return true;
  return QDir().mkpath(NativePath(folder));
}

QString ExtractFileDir(const QString& path) {
  // lastIndexOf gives -1 for a separator that is absent, so the larger value is the last separator
  // of either kind. In "element\surfaces.pck" the cut is 7, which leaves "element".
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return cut < 0 ? QString() : path.left(cut);
}

QString PathIdentity(const QString& path) {
#ifdef _WIN32
  return LowerCaseWide(path);
#else
  return path;
#endif
}

bool MoveFileOver(const QString& from, const QString& to) {
#ifdef _WIN32
  return MoveFileExW(WinFilePath(from).c_str(), WinFilePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(QFile::encodeName(NativePath(from)).constData(), QFile::encodeName(NativePath(to)).constData()) ==
         0;
#endif
}

bool RenameFile(const QString& from, const QString& to) {
#ifdef _WIN32
  return MoveFileW(WinFilePath(from).c_str(), WinFilePath(to).c_str()) != 0;
#else
  const QByteArray source = QFile::encodeName(NativePath(from));
  const QByteArray target = QFile::encodeName(NativePath(to));
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system that cannot refuse the replacement itself: look first.
  struct stat existing {};
  if (::lstat(target.constData(), &existing) == 0 || errno != ENOENT) return false;
  return std::rename(source.constData(), target.constData()) == 0;
#endif
}

int64_t FileSizeOf(const QString& path) {
  TFileHandle file;
  QString error;
  if (!file.Open(path, fmOpenReadShared, error)) return -1;
  return file.Size();
}

bool CopyExecutePermissions(const QString& from, const QString& to) {
#ifdef _WIN32
  (void)from;
  (void)to;
  return true;
#else
  struct stat source {};
  struct stat target {};
  const QByteArray sourcePath = QFile::encodeName(NativePath(from));
  const QByteArray targetPath = QFile::encodeName(NativePath(to));
  if (::stat(sourcePath.constData(), &source) != 0 || ::stat(targetPath.constData(), &target) != 0) return false;
  constexpr mode_t executeBits = S_IXUSR | S_IXGRP | S_IXOTH;
  // The target's own execute bits are cleared first, so it also loses those the source lacks. A
  // target of 0640 and a source of 0755 give 0751.
  const mode_t mode = (target.st_mode & 07777 & ~executeBits) | (source.st_mode & executeBits);
  return ::chmod(targetPath.constData(), mode) == 0;
#endif
}

void SetHiddenAttribute(const QString& path) {
#ifdef _WIN32
  SetFileAttributesW(WinFilePath(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
  (void)path;
#endif
}

}  // namespace platform
