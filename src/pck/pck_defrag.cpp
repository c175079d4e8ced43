#include "pck/pck_defrag.h"

#include "pck/file_table.h"
#include "pck/pck_members.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"

#include <QElapsedTimer>

namespace {

constexpr qint64 kProgressIntervalMs = 500;

// A failed step of the rewrite; its text is the reason reported.
struct TDefragFailure {
  QString reason;
};

[[noreturn]] void FailWith(const QString& reason) { throw TDefragFailure{reason}; }

void FlushFolderOf(const QString& path) {
  if (!platform::FlushFolderToDisk(platform::ExtractFileDir(path)))
    FailWith(QStringLiteral("the folder of \"%1\" cannot be flushed to disk").arg(path));
}

void Rename(const QString& from, const QString& to) {
  if (!platform::MoveFileOver(from, to)) FailWith(QStringLiteral("\"%1\" cannot be renamed to \"%2\"").arg(from, to));
  FlushFolderOf(to);
}

void RemoveNewFiles(const QString& pckPath) {
  // The continuation first: a -defrag.pkx without its -defrag.pck is what an
  // interrupted switch leaves, and must not be faked by a cleanup.
  platform::DeleteFileAt(DefragPkxPath(pckPath));
  platform::DeleteFileAt(DefragPckPath(pckPath));
}

// Copies the members into the new archive and writes its table and tail;
// returns whether the new archive has a continuation. The entries receive
// their new offsets.
bool WriteCompactCopy(const QString& pckPath, atableentry& table, int64_t tableOffset, bool& oldHasPkx,
                      const TDefragProgress& progress) {
  TPckStream old(pckPath, fmOpenReadShared);
  oldHasPkx = old.HasPkx();
  TPckStream fresh(DefragPckPath(pckPath), fmCreate);
  char header[PckHeaderSize];
  old.SetPosition(0);
  old.ReadBuffer(header, PckHeaderSize);
  fresh.WriteBuffer(header, PckHeaderSize);

  const auto lastIndex = static_cast<int64_t>(table.size()) - 1;
  if (progress.Started) progress.Started(lastIndex);
  QElapsedTimer sinceProgress;
  sinceProgress.start();
  for (int64_t i = 0; i <= lastIndex; ++i) {
    if (progress.Step && (sinceProgress.elapsed() >= kProgressIntervalMs || i == lastIndex)) {
      sinceProgress.restart();
      progress.Step(i, lastIndex);
    }
    fileTableEntry& entry = table[static_cast<size_t>(i)];
    const int64_t stored = entry.fileDataCompressedSize;
    // A damaged entry must not make the copy read the old table or beyond.
    if (stored > 0 && entry.fileDataOffset + stored > tableOffset)
      FailWith(QStringLiteral("the data of \"%1\" lies outside the data area").arg(GetCharName(entry.filePath)));
    old.SetPosition(entry.fileDataOffset);
    const int64_t newOffset = fresh.Position();
    if (stored > 0 && old.CopyToPck(fresh, stored) != stored)
      FailWith(QStringLiteral("the data of \"%1\" could not be copied").arg(GetCharName(entry.filePath)));
    entry.fileDataOffset = static_cast<uint32_t>(newOffset);
  }
  if (!WriteFileTable(fresh, table, fresh.Position(), PCK_KEY_1, PCK_KEY_2))
    FailWith(QStringLiteral("the file table of \"%1\" could not be written").arg(DefragPckPath(pckPath)));
  fresh.FlushToDisk();
  return fresh.HasPkx();
}

// Puts the flushed new archive in the old one's place (see the header for
// why the renames go in this order).
// Returns a note when the new archive is in place but an old .pkx it no
// longer needs could not be removed (harmless: a .pck below the split never
// reads it, and a later growth past the split cuts it to size).
QString SwitchIn(const QString& pckPath, bool oldHasPkx, bool newHasPkx) {
  const QString pkxPath = PkxFileNameFor(pckPath);
  if (!newHasPkx) {
    Rename(DefragPckPath(pckPath), pckPath);
    if (!platform::DeleteFileAt(pkxPath) || !platform::FlushFolderToDisk(platform::ExtractFileDir(pkxPath)))
      return QStringLiteral("the old continuation \"%1\" could not be removed").arg(pkxPath);
    return {};
  }
  if (!oldHasPkx) {
    Rename(DefragPkxPath(pckPath), pkxPath);
    try {
      Rename(DefragPckPath(pckPath), pckPath);
    } catch (const TDefragFailure&) {
      platform::DeleteFileAt(pkxPath);  // the old short .pck never needed it
      throw;
    }
    return {};
  }
  Rename(DefragPckPath(pckPath), pckPath);
  try {
    Rename(DefragPkxPath(pckPath), pkxPath);
  } catch (const TDefragFailure& failure) {
    FailWith(failure.reason + QStringLiteral("; the new .pck is in place, its continuation waits as \"%1\"")
                                  .arg(DefragPkxPath(pckPath)));
  }
  return {};
}

}  // namespace

QString DefragPckPath(const QString& pckPath) { return pckPath + QStringLiteral("-defrag.pck"); }
QString DefragPkxPath(const QString& pckPath) { return pckPath + QStringLiteral("-defrag.pkx"); }

bool CompleteInterruptedDefrag(const QString& pckPath) {
  const QString waiting = DefragPkxPath(pckPath);
  if (!platform::FileExists(waiting) || platform::FileExists(DefragPckPath(pckPath))) return false;
  atableentry table;
  bool loads = false;
  try {
    loads = ReadFileTable(pckPath, table);
  } catch (const std::exception&) {
    return false;  // cannot be read now; judge another time
  }
  if (!loads) {
    try {
      TFileStream pck(pckPath, fmOpenReadShared);
      TFileStream pkx(waiting, fmOpenReadShared);
      pck.SetPosition(PckSizeFieldOffset);
      const uint32_t sizeField = ReadUInt32(pck);
      if (pck.Size() == PckSplitOffset && sizeField == PckSplitOffset + pkx.Size()) {
        if (!platform::MoveFileOver(waiting, PkxFileNameFor(pckPath))) return false;
        platform::FlushFolderToDisk(platform::ExtractFileDir(pckPath));
        return ReadFileTable(pckPath, table);
      }
    } catch (const std::exception&) {
      return false;
    }
    return false;  // damaged for another reason: leave everything for a human
  }
  platform::DeleteFileAt(waiting);
  return false;
}

bool DefragArchive(const QString& pckPath, QString& failure, const TDefragProgress& progress) {
  failure.clear();
  if (!platform::FileExists(pckPath)) {
    failure = QStringLiteral("no such archive");
    return false;
  }
  CompleteInterruptedDefrag(pckPath);
  atableentry table;
  bool switching = false;
  try {
    TTableFacts facts;
    if (!ReadFileTable(pckPath, table, &facts)) FailWith(QStringLiteral("the file table cannot be read"));
    const int64_t tableOffset = facts.tableOffset;
    if (table.empty() || tableOffset == 0) FailWith(QStringLiteral("the archive has no members to rewrite"));
    RemoveNewFiles(pckPath);  // what an earlier, failed rewrite left
    bool oldHasPkx = false;
    const bool newHasPkx = WriteCompactCopy(pckPath, table, tableOffset, oldHasPkx, progress);
    FlushFolderOf(DefragPckPath(pckPath));
    switching = true;
    failure = SwitchIn(pckPath, oldHasPkx, newHasPkx);
    return true;
  } catch (const TDefragFailure& stepFailure) {
    failure = stepFailure.reason;
  } catch (const EStreamError& error) {
    failure = error.Message();
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // Until the switch the old archive is untouched; the new files go. During
  // it, a new file that was already renamed is no longer there to delete,
  // and the one an interrupted two-part switch waits for must stay.
  if (!switching) RemoveNewFiles(pckPath);
  else if (platform::FileExists(DefragPckPath(pckPath))) RemoveNewFiles(pckPath);
  return false;
}
