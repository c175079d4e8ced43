/*
 * Finds loose client files on disk, deletes folder trees from the inside out and copies single
 * files through streams; the functions keep no state between calls.
 */
#include "engine/loose_files.h"

#include "pck/file_stream.h"
#include "platform/file_system.h"
#include "platform/path_case.h"
#include "settings/shell_values.h"

#include <QDir>
#include <QFileInfo>

QString LooseFilePath(const QString& launcherDir, const QString& name) {
  return platform::ResolveLetterCase(launcherDir, ClientFolder + name);
}

namespace {

bool DeleteNativeFolder(const QString& native) {
  QDir dir(native);
  // Hidden and system entries must be listed too, because rmdir removes only an empty folder.
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // isDir is also true for a link to a folder, so the link test keeps the recursion out of its
    // target.
    const bool removed = entry.isDir() && !platform::IsLink(entry.filePath()) ? DeleteNativeFolder(entry.filePath())
                                                             : QFile::remove(entry.filePath());
    if (!removed) return false;
  }
  return dir.rmdir(native);
}

}  // namespace

bool DeleteFolder(const QString& folder) {
  return !platform::IsLink(folder) && DeleteNativeFolder(platform::NativePath(folder));
}

void CopyFileTo(const QString& source, const QString& target) {
  TFileStream from(source, fmOpenReadShared);
  platform::ForceDirectories(platform::ExtractFileDir(target));
  TFileStream to(target, fmCreate);
  to.CopyFrom(from, from.Size());
}
