/*
 * Answers questions about client paths by comparing text; nothing here opens a file.
 * ClientArchiveOf and IsGuildEmblem compare case-sensitively and so need lower-cased keys, while
 * IsArchiveFile takes a name as found on disk and ignores case.
 */
#include "client_layout.h"

#include "catalog/client_archives.h"
#include "platform/file_system.h"

#include <QStringList>

namespace {

// Built once, on first use. Positions must match ClientArchiveNames, because ClientArchiveOf
// returns them as archive numbers. The added backslash keeps surfaces2\a.dds out of surfaces.
const QStringList& ArchiveFolders() {
  static const QStringList folders = [] {
    QStringList list;
    for (const char* name : ClientArchiveNames) list.append(QString::fromLatin1(name) + QLatin1Char('\\'));
    return list;
  }();
  return folders;
}

}  // namespace

int ClientArchiveOf(const QString& key) {
  const QStringList& folders = ArchiveFolders();
  for (qsizetype i = 0; i < folders.size(); ++i)
    if (key.startsWith(folders[i])) return static_cast<int>(i);
  return -1;
}

bool IsGuildEmblem(const QString& key) {
  return key == QLatin1String("surfaces\\iconset\\iconlist_guild.dds") ||
         key == QLatin1String("surfaces\\iconset\\iconlist_guild.txt");
}

QString UnlistableNameReason(const QString& key) {
  if (key.contains(QLatin1Char('?')) || key.contains(QLatin1Char('*')))
    return QStringLiteral("launchers skip names with ? or *");
  if (key.contains(QLatin1Char('=')))
    return QStringLiteral("a file list cannot carry a name with =, launchers would read another name");
  return QString();
}

bool IsArchiveFile(const QString& fileName) {
  for (const char* extension : {".pck", ".pkx", ".fileTable"})
    if (fileName.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) return true;
  return false;
}

// archive is used as an index unchecked, so the -1 of a loose file must not get here.
QString ClientArchivePath(const QString& elementDir, int archive) {
  const QString name = QString::fromLatin1(ClientArchiveNames[static_cast<size_t>(archive)]);
  return elementDir + QLatin1Char('/') + platform::NativePath(name) + QStringLiteral(".pck");
}
