// An archive image as found on disk: every member of a table that loads is
// read out the way the update engine and the tools read it.
//
// Always: no crash or sanitizer report, memory bounded by what the stored
// bytes can inflate to; the destination is left at position 0 (an empty
// member leaves it untouched) and an empty member is read as nothing; a
// member stored raw comes out as exactly its stored bytes; a memory stream is
// emptied first while a file receives the same content behind what it held.
#include "fuzz_support.h"
#include "pck/pckutils.h"

namespace {

// Members read into a file as well: enough to compare, few enough to stay fast.
constexpr size_t kMembersIntoFile = 4;

bool StoredRaw(const fileTableEntry& entry) { return entry.fileDataCompressedSize >= entry.fileDataDecompressedSize; }

void CheckIntoFile(TPckStream& pck, const fileTableEntry& entry, bool extracted, const QByteArray& content) {
  const QString path = fuzz::WorkFile(QStringLiteral("member"));
  const QByteArray before = QByteArrayLiteral("held before");
  fuzz::WriteFileBytes(path, before);
  bool ok = false;
  {
    TFileStream file(path, fmOpenReadWriteExclusive);
    file.SetPosition(before.size());
    ok = ExtractPckFile(pck, entry, file);
    // An empty member returns before the destination is touched.
    FUZZ_CHECK(file.Position() == (entry.fileDataDecompressedSize == 0 ? before.size() : 0));
  }
  FUZZ_CHECK(ok == extracted);
  if (ok) FUZZ_CHECK(fuzz::ReadFileBytes(path) == before + content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray image = fuzz::InputBytes(data, size);
  const QString path = fuzz::WorkFile(QStringLiteral("archive.pck"));
  fuzz::WriteFileBytes(path, image);
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  if (!LoadFileTable(path, table, index, key1, key2)) return 0;
  TPckStream pck(path, fmOpenReadShared);
  TMemoryStream content;
  content.WriteBuffer("stale", 5);
  for (size_t i = 0; i < table.size(); ++i) {
    const fileTableEntry& entry = table[i];
    const bool ok = ExtractPckFile(pck, entry, content);
    FUZZ_CHECK(content.Position() == 0);
    if (entry.fileDataDecompressedSize == 0) FUZZ_CHECK(ok && content.Size() == 0);
    if (ok && StoredRaw(entry))
      FUZZ_CHECK(content.Bytes() == image.mid(entry.fileDataOffset, entry.fileDataDecompressedSize));
    if (i < kMembersIntoFile) CheckIntoFile(pck, entry, ok, content.Bytes());
  }
  return 0;
}
