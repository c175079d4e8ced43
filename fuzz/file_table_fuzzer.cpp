// An archive image as found on disk: its file table located and loaded the
// way the launcher loads it, from the file and from memory.
//
// Always: no crash or sanitizer report; the file and the memory reader agree;
// a loaded table is consistent (one index key per entry, keys made from the
// stored paths, backslashes only, the figures of the load add up, the table
// starts behind the header); and a loaded table written back at its offset
// loads again as the same table, now filling its space exactly.
#include "fuzz_support.h"
#include "pck/pckutils.h"

#include <algorithm>

namespace {

struct TLoaded {
  bool ok = false;
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  int64_t tableOffset = 0;
  uint32_t archiveSize = 0;
  int32_t duplicates = 0;
  int64_t unused = 0;
};

TLoaded LoadFromFile(const QString& path) {
  TLoaded loaded;
  TTableFacts facts;
  loaded.ok = LoadFileTable(path, loaded.table, loaded.index, loaded.key1, loaded.key2, &facts);
  loaded.tableOffset = facts.tableOffset;
  loaded.archiveSize = facts.archiveSize;
  loaded.duplicates = facts.duplicates;
  loaded.unused = facts.unusedBytes;
  return loaded;
}

bool SameEntry(const fileTableEntry& a, const fileTableEntry& b) {
  return a.filePath == b.filePath && a.fileDataOffset == b.fileDataOffset &&
         a.fileDataDecompressedSize == b.fileDataDecompressedSize &&
         a.fileDataCompressedSize == b.fileDataCompressedSize && a.fileName == b.fileName;
}

bool SameTable(const atableentry& a, const atableentry& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameEntry);
}

// The count the tail gives, for an archive whose table was located.
uint32_t TailCount(const QByteArray& image) {
  TMemoryStream memory(image);
  memory.SetPosition(memory.Size() - PckTailCountFromEnd);
  return ReadUInt32(memory);
}

void CheckConsistent(const TLoaded& loaded, const QByteArray& image) {
  FUZZ_CHECK(loaded.key1 == PCK_KEY_1 && loaded.key2 == PCK_KEY_2);
  FUZZ_CHECK(static_cast<qsizetype>(loaded.table.size()) == loaded.index.size());
  for (auto it = loaded.index.cbegin(); it != loaded.index.cend(); ++it) {
    FUZZ_CHECK(it.value() >= 0 && static_cast<size_t>(it.value()) < loaded.table.size());
    FUZZ_CHECK(loaded.table[static_cast<size_t>(it.value())].fileName == it.key());
  }
  int64_t stored = 0;
  for (const fileTableEntry& entry : loaded.table) {
    const auto end = std::find(entry.filePath.begin(), entry.filePath.end(), '\0');
    FUZZ_CHECK(std::find(entry.filePath.begin(), end, '/') == end);
    FUZZ_CHECK(entry.fileName == MemberKey(GetCharName(entry.filePath)));
    stored += entry.fileDataCompressedSize;
  }
  FUZZ_CHECK(loaded.archiveSize == static_cast<uint64_t>(image.size()));
  // Member data goes where the table begins: a table inside the header
  // would have the next member written over it. (An empty table inside the
  // tail is harmless: the tail is rewritten behind the data anyway.)
  FUZZ_CHECK(loaded.tableOffset >= PckHeaderSize && loaded.tableOffset <= image.size());
  FUZZ_CHECK(loaded.duplicates == static_cast<int64_t>(TailCount(image)) - static_cast<int64_t>(loaded.table.size()));
  FUZZ_CHECK(loaded.unused == loaded.tableOffset - (PckHeaderSize + stored));
}

// The stream readers over the image in memory reach the same result.
void CheckMemoryReader(const TLoaded& loaded, const QByteArray& image) {
  TMemoryStream memory(image);
  uint32_t count = 0;
  int64_t tableOffset = 0;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  atableentry table;
  TNameIndex index;
  const bool ok = LocateFileTable(memory, count, tableOffset, key1, key2) &&
                  ReadFileEntries(memory, count, table, key2, index);
  FUZZ_CHECK(ok == loaded.ok);
  if (ok) {
    FUZZ_CHECK(tableOffset == loaded.tableOffset);
    FUZZ_CHECK(SameTable(table, loaded.table));
    FUZZ_CHECK(index == loaded.index);
  }
  TMemoryStream again(image);
  if (HoldsWholeFileTable(again)) FUZZ_CHECK(loaded.ok);
}

void CheckWrittenBack(const TLoaded& loaded, const QByteArray& image) {
  const QString path = fuzz::WorkFile(QStringLiteral("rewritten.pck"));
  fuzz::WriteFileBytes(path, image);
  {
    TPckStream pck(path, fmOpenReadWriteExclusive);
    FUZZ_CHECK(WriteFileTable(pck, loaded.table, loaded.tableOffset, loaded.key1, loaded.key2));
  }
  const TLoaded reloaded = LoadFromFile(path);
  FUZZ_CHECK(reloaded.ok);
  FUZZ_CHECK(reloaded.tableOffset == loaded.tableOffset);
  FUZZ_CHECK(reloaded.duplicates == 0);
  FUZZ_CHECK(SameTable(reloaded.table, loaded.table));
  FUZZ_CHECK(reloaded.index == loaded.index);
  const QByteArray rewritten = fuzz::ReadFileBytes(path);
  // The data area is never rewritten; only the size field before it changes.
  FUZZ_CHECK(rewritten.left(PckSizeFieldOffset) == image.left(PckSizeFieldOffset));
  FUZZ_CHECK(rewritten.mid(8, loaded.tableOffset - 8) == image.mid(8, loaded.tableOffset - 8));
  TMemoryStream written(rewritten);
  FUZZ_CHECK(HoldsWholeFileTable(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray image = fuzz::InputBytes(data, size);
  const QString path = fuzz::WorkFile(QStringLiteral("archive.pck"));
  fuzz::WriteFileBytes(path, image);
  const TLoaded loaded = LoadFromFile(path);
  CheckMemoryReader(loaded, image);
  if (!loaded.ok) return 0;
  CheckConsistent(loaded, image);
  CheckWrittenBack(loaded, image);
  return 0;
}
