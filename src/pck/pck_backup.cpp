#include "pck/pck_backup.h"

#include "pck/file_table.h"
#include "platform/file_system.h"

#include <QRandomGenerator>

namespace {

constexpr uint32_t kMaxFiller = 0x7FFFFFFD;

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

bool SaveFileTableBackup(const QString& backupPath, const QString& archivePath, uint32_t archiveSize,
                         int64_t tableOffset) {
  platform::ForceDirectories(platform::ExtractFileDir(backupPath));
  TPckStream backup(backupPath, fmCreate);
  TPckStream archive(archivePath, fmOpenReadShared);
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
  platform::SetHiddenAttribute(backupPath);
  return true;
}

bool RestoreFileTable(const QString& archivePath, const QString& backupPath) {
  if (!platform::FileExists(archivePath) || !platform::FileExists(backupPath)) return false;
  TPckStream backup(backupPath, fmOpenReadShared);
  if (backup.Size() < PckBackupHeadSize) return false;
  backup.SetPosition(8);
  const uint32_t maskedOffset = ReadUInt32(backup);
  const uint32_t highWord = ReadUInt32(backup);
  const uint32_t archiveSize = ReadUInt32(backup) ^ PCK_KEY_2;
  const int64_t tableOffset = maskedOffset ^ PCK_KEY_1;
  const int64_t saved = backup.Size() - PckBackupHeadSize;
  // A backup that cannot describe a valid archive must not be used to cut one.
  if (highWord != 0 || tableOffset + saved != archiveSize) return false;
  TPckStream archive(archivePath, fmOpenReadWriteExclusive);
  archive.SetPosition(tableOffset);
  archive.SetSize(tableOffset);
  if (backup.CopyToPck(archive, saved) != saved)
    throw EReadError(QStringLiteral("\"%1\" ended while the table was being restored").arg(backupPath));
  archive.SetPosition(PckSizeFieldOffset);
  WriteUInt32(archiveSize, archive);
  return true;
}
