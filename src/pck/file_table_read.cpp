// Locating, validating and loading an archive's file table.
#include "pck/file_table.h"
#include "pck/stream_reader.h"
#include "platform/file_system.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The smallest record: two size words and one byte of entry.
constexpr int64_t kMinRecordSize = 9;

// Turns the stored path's '/' separators into '\' (up to its terminator) and
// returns the key it is found under. Most paths are ASCII: those are
// normalised, widened and lower-cased in one pass without a branch per byte.
QString NormaliseStoredPath(fcharname& path) {
  const auto length = static_cast<qsizetype>(qstrnlen(path.data(), PckPathSize));
  QString key(length, Qt::Uninitialized);
  QChar* out = key.data();
  unsigned seen = 0;
  for (qsizetype i = 0; i < length; ++i) {
    char& stored = path[static_cast<size_t>(i)];
    auto byte = static_cast<unsigned char>(stored);
    seen |= byte;
    if (byte == '/') byte = '\\';
    stored = static_cast<char>(byte);
    out[i] = QChar(static_cast<unsigned>(byte - 'A') < 26u ? byte + ('a' - 'A') : byte);
  }
  if (seen >= 0x80) return MemberKey(GetCharName(path));
  return key;
}

// Reads one record's entry; false when the record is unreadable or runs past
// the end of the table, which lies `left` bytes ahead.
bool ReadRecord(TBufferedReader& reader, uint32_t key2, int64_t& left, fileTableEntry& entry) {
  uchar words[8];
  if (left < 8 || reader.Read(words, 8) != 8) return false;
  const auto n = static_cast<int32_t>(qFromLittleEndian<uint32_t>(words + 4) ^ key2);
  if (n <= 0 || n > left - 8) return false;
  left -= 8 + static_cast<int64_t>(n);
  // Only the first 272 bytes of an oversized record matter; the rest is
  // skipped so the next record is found.
  char bytes[PckEntrySize];
  const int take = std::min(n, PckEntrySize);
  if (reader.Read(bytes, take) != take) return false;
  if (n > take && !reader.Skip(n - take)) return false;
  DecodeFileEntry(bytes, take, n < PckEntrySize, entry);
  return true;
}

}  // namespace

bool LocateFileTable(TStream& pck, uint32_t& count, int64_t& tableOffset, uint32_t& key1, uint32_t& key2) {
  key1 = PCK_KEY_1;
  key2 = PCK_KEY_2;
  try {
    const int64_t realSize = pck.Size();
    if (realSize < PckTailTableOffsetFromEnd) return false;
    pck.SetPosition(PckSizeFieldOffset);
    const uint32_t sizeField = ReadUInt32(pck);
    if (static_cast<int64_t>(sizeField) != realSize) return false;
    pck.SetPosition(sizeField - PckTailCountFromEnd);
    count = ReadUInt32(pck);
    pck.SetPosition(sizeField - PckTailTableOffsetFromEnd);
    tableOffset = ReadUInt32(pck) ^ key1;
    const uint64_t tableEnd = 2ull * count + static_cast<uint64_t>(tableOffset);
    // A table inside the header would have members written over it.
    if (tableOffset < PckHeaderSize || tableOffset > sizeField || tableEnd > 0xFFFFFFFFull || tableEnd > sizeField) return false;
    if (realSize - tableOffset < 2ll * count) return false;
    pck.SetPosition(tableOffset);
    return true;
  } catch (const EInOutError&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Reads `count` records at the stream's position into table and index;
// `left` comes back as what the records left unread before the tail.
// Raises, or returns false, for a damaged record.
bool ReadRecordsInto(TStream& pck, uint32_t count, atableentry& table, uint32_t key2, TNameIndex& index,
                     int64_t& left) {
  // The records lie between here and the tail. A damaged count can be huge;
  // every record takes at least 9 bytes, which bounds what is worth reserving.
  left = pck.Size() - PckTailSize - pck.Position();
  const int64_t room = std::max<int64_t>(left, 0) / kMinRecordSize;
  const auto expected = static_cast<size_t>(std::clamp<int64_t>(count, 0, room));
  table.reserve(expected);
  index.reserve(static_cast<qsizetype>(expected));
  TBufferedReader reader(pck);
  for (uint32_t i = 0; i < count; ++i) {
    // Each record is read straight into a new last entry; a repeated name
    // then moves it into the first entry of that name.
    fileTableEntry& entry = table.emplace_back();
    if (!ReadRecord(reader, key2, left, entry)) return false;
    entry.fileName = NormaliseStoredPath(entry.filePath);
    const qsizetype known = index.size();
    int32_t& at = index[entry.fileName];  // one lookup, inserting 0 for a new name
    if (index.size() == known) {
      table[static_cast<size_t>(at)] = std::move(entry);
      table.pop_back();
    } else {
      at = static_cast<int32_t>(table.size() - 1);
    }
  }
  return true;
}

bool ReadRecords(TStream& pck, uint32_t count, atableentry& table, uint32_t key2, TNameIndex& index, int64_t& left) {
  index.clear();
  table.clear();
  bool read = false;
  try {
    read = ReadRecordsInto(pck, count, table, key2, index, left);
  } catch (const EInOutError&) {
    table.clear();
    index.clear();
    throw;
  } catch (const std::exception&) {  // also std::bad_alloc for an absurd table
  }
  // A failed record leaves the entry it was read into; table and index
  // still agree on what was read before it.
  if (!read) table.resize(static_cast<size_t>(index.size()));
  return read;
}

}  // namespace

bool ReadFileEntries(TStream& pck, uint32_t count, atableentry& table, uint32_t key2, TNameIndex& index) {
  int64_t left = 0;
  return ReadRecords(pck, count, table, key2, index, left);
}

bool HoldsWholeFileTable(TStream& archive) {
  uint32_t count = 0;
  int64_t tableOffset = 0;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  if (!LocateFileTable(archive, count, tableOffset, key1, key2)) return false;
  atableentry table;
  TNameIndex index;
  int64_t left = 0;
  return ReadRecords(archive, count, table, key2, index, left) && left == 0;
}

bool LoadFileTable(const QString& path, atableentry& table, TNameIndex& index, uint32_t& key1, uint32_t& key2,
                   TTableFacts* facts) {
  table.clear();
  index.clear();
  if (!platform::FileExists(path)) return false;
  TPckStream pck(path, fmOpenReadShared);
  uint32_t count = 0;
  int64_t tableOffset = 0;
  if (!LocateFileTable(pck, count, tableOffset, key1, key2)) return false;
  if (!ReadFileEntries(pck, count, table, key2, index)) return false;
  if (facts) {
    int64_t stored = 0;
    for (const fileTableEntry& entry : table) stored += entry.fileDataCompressedSize;
    // The located table is sound only when the size field is the archive's size.
    facts->archiveSize = static_cast<uint32_t>(pck.Size());
    facts->tableOffset = tableOffset;
    // Every record either made an entry or was merged into one of its name.
    facts->duplicates = static_cast<int32_t>(count - table.size());
    facts->unusedBytes = tableOffset - (PckHeaderSize + stored);
  }
  return true;
}

bool ReadFileTable(const QString& path, atableentry& table, TTableFacts* facts) {
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  return LoadFileTable(path, table, index, key1, key2, facts);
}
