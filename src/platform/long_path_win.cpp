#include "platform/long_path_win.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

// CreateDirectoryW wants room for an 8.3 name below the folder it makes, so
// its limit is 12 below MAX_PATH; the other functions' limit is MAX_PATH.
constexpr qsizetype ShortPathLimit = 260 - 12;

bool IsExtendedLength(const QString& path) {
  return path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"));
}

}  // namespace

std::wstring WinFilePath(const QString& path) {
  QString result = path;
  if (result.size() >= ShortPathLimit && !IsExtendedLength(result)) {
    result = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (result.startsWith(QLatin1String("\\\\")))
      result = QLatin1String("\\\\?\\UNC\\") + result.mid(2);
    else
      result = QLatin1String("\\\\?\\") + result;
  }
  return result.toStdWString();
}

}  // namespace platform
