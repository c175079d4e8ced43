/*
 * Lists what a client consists of from two sources: the archives' file tables and a walk of the
 * element folder. AddArchiveMembers runs for each archive, then LooseFiles covers the disk; both
 * use ClientArchiveOf and UnlistableNameReason to decide between the published files and leftOut.
 * totalBytes grows only with files that are kept. No content is read, so md5 stays empty and a
 * file can still change before it is read.
 */
#include "client_inventory.h"

#include "client_layout.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"
#include "publish_failure.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

QString ArchiveFolderOf(int archive) {
  return QString::fromLatin1(ClientArchiveNames[static_cast<size_t>(archive)]) + QLatin1Char('\\');
}

// A missing archive adds nothing and is no error, while an unreadable table stops the whole
// inventory: skipping it would make its members look gone from the client.
void AddArchiveMembers(const QString& elementDir, int archive, TClientInventory& inventory) {
  const QString pckPath = ClientArchivePath(elementDir, archive);
  if (!platform::FileExists(pckPath)) return;
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  if (!LoadFileTable(pckPath, table, index, key1, key2))
    throw TPublishFailure{pckPath + QStringLiteral(": the archive is damaged: its file table cannot be read")};
  for (const fileTableEntry& entry : table) {
    const QString path = GetCharName(entry.filePath);
    if (IsGuildEmblem(entry.fileName)) continue;
    // Launchers choose the archive from the path alone, so the key must lead back to this archive.
    // A surfaces\a.dds stored in another archive yields the position of surfaces, which differs
    // from archive, and is left out.
    if (ClientArchiveOf(entry.fileName) != archive) {
      inventory.leftOut.append(QStringLiteral("%1: member \"%2\" lies outside the archive's folder %3, so launchers "
                                              "would look for it elsewhere")
                                   .arg(pckPath, path, ArchiveFolderOf(archive)));
    } else if (const QString reason = UnlistableNameReason(entry.fileName); !reason.isEmpty()) {
      inventory.leftOut.append(QStringLiteral("%1: member \"%2\": %3").arg(pckPath, path, reason));
    } else {
      inventory.files.push_back({path, entry.fileName, archive, entry.fileDataDecompressedSize, {}});
      inventory.totalBytes += entry.fileDataDecompressedSize;
    }
  }
}

// The loose files, ordered by key; files launchers would not fetch as loose
// files are left out with the reason.
std::vector<TClientFile> LooseFiles(const QString& elementDir, QStringList& leftOut) {
  const QDir element(elementDir);
  std::vector<TClientFile> files;
  // Folders are listed too, so that the loop can report linked ones and stop at unreadable ones,
  // which QDirIterator would pass over without an error.
  QDirIterator walk(elementDir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QFileInfo info(walk.next());
    if (info.isDir()) {
      // Links come first, so a link to an unreadable folder is reported rather than raised.
      if (info.isSymLink())
        leftOut.append(info.filePath() + QStringLiteral(": a link to a folder, which is not followed"));
      else if (!info.isReadable() || !info.isExecutable())
        throw TPublishFailure{info.filePath() + QStringLiteral(": the folder cannot be read")};
      continue;
    }
    if (IsArchiveFile(info.fileName())) continue;
    QString path = element.relativeFilePath(info.filePath());
    // Qt returns forward slashes, but the archive folders end in a backslash: without this step
    // surfaces/a.dds would match none of them and pass as a loose file.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString key = MemberKey(path);
    const int archive = ClientArchiveOf(key);
    if (archive >= 0)
      leftOut.append(QStringLiteral("%1: lies in the folder of %2.pck, so launchers would look for it inside "
                                    "that archive")
                         .arg(info.filePath(), QString::fromLatin1(ClientArchiveNames[static_cast<size_t>(archive)])));
    else if (const QString reason = UnlistableNameReason(key); !reason.isEmpty())
      leftOut.append(info.filePath() + QStringLiteral(": ") + reason);
    else
      files.push_back({path, key, -1, info.size(), {}});
  }
  // Sorting also puts equal keys side by side, which adjacent_find needs: Data\A.txt and
  // data\a.txt share the key data\a.txt.
  std::sort(files.begin(), files.end(), [](const TClientFile& a, const TClientFile& b) { return a.key < b.key; });
  const auto twin = std::adjacent_find(files.begin(), files.end(),
                                       [](const TClientFile& a, const TClientFile& b) { return a.key == b.key; });
  if (twin != files.end())
    throw TPublishFailure{QStringLiteral("%1: \"%2\" and \"%3\" differ only in letter case, which launchers cannot "
                                         "tell apart; keep one of them")
                              .arg(elementDir, twin->path, std::next(twin)->path)};
  return files;
}

}  // namespace

TClientInventory TakeClientInventory(const QString& elementDir) {
  TClientInventory inventory;
  for (int archive = 0; archive < static_cast<int>(ClientArchiveNames.size()); ++archive)
    AddArchiveMembers(elementDir, archive, inventory);
  for (TClientFile& file : LooseFiles(elementDir, inventory.leftOut)) {
    inventory.totalBytes += file.size;
    inventory.files.push_back(std::move(file));
  }
  return inventory;
}

// ReadLoose opens the string returned for a loose file, so that form must stay a plain path with
// no words added.
QString DescribeClientFile(const QString& elementDir, const TClientFile& file) {
  if (file.archive < 0) return elementDir + QLatin1Char('/') + platform::NativePath(file.path);
  return QStringLiteral("%1: member \"%2\"").arg(ClientArchivePath(elementDir, file.archive), file.path);
}
