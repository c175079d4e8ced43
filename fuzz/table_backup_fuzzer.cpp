// A table backup (.fileTable) put back into an archive, as the update run
// does for an archive an interrupted run left without a table; both files
// come from the input (see backup_input.h).
//
// Always: no crash or sanitizer report; the backup is only read; either the
// restore succeeds and the archive holds a sound table that fills its space
// exactly, with the data area before it untouched, or the archive is left
// byte for byte as it was, with no .pkx beside it.
#include "backup_input.h"
#include "fuzz_support.h"
#include "pck/pckutils.h"

namespace {

void CheckRestored(const QString& archivePath, const QByteArray& before) {
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  TTableFacts facts;
  FUZZ_CHECK(LoadFileTable(archivePath, table, index, key1, key2, &facts));
  const int64_t tableOffset = facts.tableOffset;
  FUZZ_CHECK(tableOffset >= PckHeaderSize && tableOffset <= before.size());
  const QByteArray after = fuzz::ReadFileBytes(archivePath);
  TMemoryStream restored(after);
  FUZZ_CHECK(HoldsWholeFileTable(restored));
  FUZZ_CHECK(after.left(PckSizeFieldOffset) == before.left(PckSizeFieldOffset));
  FUZZ_CHECK(after.mid(8, tableOffset - 8) == before.mid(8, tableOffset - 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::TBackupInput input = fuzz::SplitBackupInput(fuzz::InputBytes(data, size));
  const QString archivePath = fuzz::WorkFile(QStringLiteral("archive.pck"));
  const QString backupPath = fuzz::WorkFile(QStringLiteral("archive.fileTable"));
  fuzz::WriteFileBytes(archivePath, input.archive);
  fuzz::WriteFileBytes(backupPath, input.backup);
  bool restored = false;
  try {
    restored = RestoreFileTable(archivePath, backupPath);
  } catch (const std::exception&) {
    // An error is a refusal too: it must leave the archive as it was.
  }
  FUZZ_CHECK(fuzz::ReadFileBytes(backupPath) == input.backup);
  FUZZ_CHECK(!fuzz::FileExists(PkxFileNameFor(archivePath)));
  if (restored)
    CheckRestored(archivePath, input.archive);
  else
    FUZZ_CHECK(fuzz::ReadFileBytes(archivePath) == input.archive);
  return 0;
}
