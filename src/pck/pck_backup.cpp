#include "pck/pck_backup.h"

#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"

#include <QRandomGenerator>

namespace {

constexpr uint32_t kMaxFiller = 0x7FFFFFFD;
// Where a backup's masked table offset lies; the 8 bytes before it are filler.
constexpr int64_t kSavedOffsetField = 8;

// What a backup says: where the archive's table began, how long the archive
// was, and the table and tail it had.
struct TSavedTable {
  int64_t tableOffset = 0;
  uint32_t archiveSize = 0;
  QByteArray bytes;
};

void FlushFolderOf(const QString& path) {
  if (!platform::FlushFolderToDisk(platform::ExtractFileDir(path)))
    throw EStreamError(QStringLiteral("the folder of \"%1\" cannot be flushed to disk").arg(path));
}

// Whether the saved bytes are the whole, sound table and tail of an archive
// with its table at the saved offset. They are loaded as an archive of their
// own, right behind a header: records do not depend on where they lie, only
// the tail's offset word does, and that must name the saved offset.
bool SavedTableIsSound(const TSavedTable& saved) {
  TMemoryStream archive;
  WriteUInt32(PckHeaderWord1, archive);
  WriteUInt32(static_cast<uint32_t>(PckHeaderSize + saved.bytes.size()), archive);
  WriteUInt32(PckHeaderWord2, archive);
  archive.WriteBuffer(saved.bytes.constData(), saved.bytes.size());
  const int64_t offsetWord = archive.Size() - PckTailTableOffsetFromEnd;
  archive.SetPosition(offsetWord);
  if ((ReadUInt32(archive) ^ PCK_KEY_1) != static_cast<uint32_t>(saved.tableOffset)) return false;
  archive.SetPosition(offsetWord);
  WriteUInt32(static_cast<uint32_t>(PckHeaderSize) ^ PCK_KEY_1, archive);
  return HoldsWholeFileTable(archive);
}

// Reads a backup; false when it is not one that can be put back: too short,
// a table offset outside an archive's data area, sizes that disagree, or
// saved bytes that are not a sound table and tail.
bool ReadSavedTable(const QString& backupPath, TSavedTable& saved) {
  TPckStream backup(backupPath, fmOpenReadShared);
  const int64_t length = backup.Size() - PckBackupHeadSize;
  if (length < PckTailSize) return false;
  backup.SetPosition(kSavedOffsetField);
  const uint32_t maskedOffset = ReadUInt32(backup);
  const uint32_t highWord = ReadUInt32(backup);
  saved.archiveSize = ReadUInt32(backup) ^ PCK_KEY_2;
  saved.tableOffset = maskedOffset ^ PCK_KEY_1;
  if (highWord != 0 || saved.tableOffset < PckHeaderSize || saved.tableOffset + length != saved.archiveSize)
    return false;
  saved.bytes.resize(static_cast<qsizetype>(length));
  backup.ReadBuffer(saved.bytes.data(), length);
  return SavedTableIsSound(saved);
}

}  // namespace

bool CreateEmptyPckFile(const QString& archivePath) {
  platform::ForceDirectories(platform::ExtractFileDir(archivePath));
  TPckStream pck(archivePath, fmCreate);
  WriteUInt32(PckHeaderWord1, pck);
  WriteUInt32(static_cast<uint32_t>(PckHeaderSize + PckTailSize), pck);
  WriteUInt32(PckHeaderWord2, pck);
  WriteTail(pck, PckHeaderSize, 0, PCK_KEY_1);
  return true;
}

bool CreateEmptyPck(const QString& name, const QString& launcherDir, const TLogLine& debugLog) {
  if (debugLog) debugLog(name + QStringLiteral(".pck") + QStringLiteral(" ") + QStringLiteral("не найден, создаем пустой"));
  return CreateEmptyPckFile(launcherDir + QStringLiteral("element\\") + name + QStringLiteral(".pck"));
}

QString TableBackupPathFor(const QString& archivePath) {
  return archivePath.chopped(4) + QStringLiteral(".fileTable");
}

bool SaveFileTableBackup(const QString& backupPath, const QString& archivePath, uint32_t archiveSize,
                         int64_t tableOffset) {
  platform::ForceDirectories(platform::ExtractFileDir(backupPath));
  // A backup left by an interrupted run is stale once the archive's table
  // loads again; it may be hidden or read-only, which would block a new one.
  if (!platform::DeleteLeftoverFile(backupPath))
    throw EFOpenError(QStringLiteral("Cannot remove the old table backup \"%1\"").arg(backupPath));
  TPckStream archive(archivePath, fmOpenReadShared);
  try {
    TPckStream backup(backupPath, fmCreate);
    archive.SetPosition(tableOffset);
    WriteUInt32(QRandomGenerator::global()->bounded(kMaxFiller + 1), backup);
    WriteUInt32(0, backup);
    WriteUInt32(static_cast<uint32_t>(tableOffset) ^ PCK_KEY_1, backup);
    WriteUInt32(static_cast<uint32_t>(static_cast<uint64_t>(tableOffset) >> 32), backup);
    WriteUInt32(archiveSize ^ PCK_KEY_2, backup);
    const int64_t rest = archive.Size() - tableOffset;
    if (rest > 0 && archive.CopyToPck(backup, rest) != rest)
      throw EReadError(QStringLiteral("\"%1\" ended while its table was being saved").arg(archivePath));
    backup.FlushToDisk();
  } catch (...) {
    // Half a backup is no backup.
    platform::DeleteFileAt(backupPath);
    throw;
  }
  platform::SetHiddenAttribute(backupPath);
  FlushFolderOf(backupPath);
  return true;
}

bool RestoreFileTable(const QString& archivePath, const QString& backupPath) {
  if (!platform::FileExists(archivePath) || !platform::FileExists(backupPath)) return false;
  TSavedTable saved;
  if (!ReadSavedTable(backupPath, saved)) return false;
  TPckStream archive(archivePath, fmOpenReadWriteExclusive);
  // The table goes back at the end of the data the archive still holds; an
  // archive shorter than that is not the one the backup was made of.
  if (saved.tableOffset > archive.Size()) return false;
  archive.SetPosition(saved.tableOffset);
  archive.SetSize(saved.tableOffset);
  archive.WriteBuffer(saved.bytes.constData(), saved.bytes.size());
  archive.SetPosition(PckSizeFieldOffset);
  WriteUInt32(saved.archiveSize, archive);
  // Durable before the caller removes the backup; the cut may have removed a .pkx.
  archive.FlushToDisk();
  FlushFolderOf(archivePath);
  return true;
}
