// Writing an archive's file table and tail.
#include "pck/file_table.h"

#include <QtEndian>

namespace {

// What a packed record usually takes, for reserving the encoded table.
constexpr qsizetype kTypicalRecordSize = 64;

void AppendUInt32(QByteArray& out, uint32_t value) {
  uchar bytes[4];
  qToLittleEndian(value, bytes);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The entry's length goes out twice, once under each key; ReadRecord unmasks only the second word,
// with key2, to learn how many bytes follow.
void AppendRecord(QByteArray& out, const fileTableEntry& entry, uint32_t key1, uint32_t key2) {
  QByteArray stored;
  EncodeFileEntry(entry, true, stored);
  // ReadRecord passes n < PckEntrySize to DecodeFileEntry, so length alone tells the two stored
  // forms apart; a first form that reaches PckEntrySize would be taken for the second, so it gives
  // way to it.
  if (stored.size() >= PckEntrySize) EncodeFileEntry(entry, false, stored);
  const auto n = static_cast<uint32_t>(stored.size());
  AppendUInt32(out, n ^ key1);
  AppendUInt32(out, n ^ key2);
  out.append(stored);
}

}  // namespace

bool WriteFileTable(TPckStream& pck, const atableentry& table, int64_t tableOffset, uint32_t key1, uint32_t key2) {
  try {
    // The whole table is encoded before the archive is cut, so a table that
    // would carry the archive past 4 GiB is refused with the archive untouched.
    QByteArray records;
    records.reserve(static_cast<qsizetype>(table.size()) * kTypicalRecordSize);
    for (const fileTableEntry& entry : table) AppendRecord(records, entry, key1, key2);
    if (tableOffset + records.size() + PckTailSize > PckMaxArchiveSize) return false;
    pck.SetPosition(tableOffset);
    // The old table is gone after this cut, so a false return from here on no longer means an
    // untouched archive.
    pck.SetSize(tableOffset);
    pck.WriteBuffer(records.constData(), records.size());
    WriteTail(pck, tableOffset, static_cast<uint32_t>(table.size()), key1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The stream must stand right behind the last record: the position after the tail is taken as the
// archive's whole size.
void WriteTail(TPckStream& pck, int64_t tableOffset, uint32_t count, uint32_t key1) {
  QByteArray tail;
  tail.reserve(PckTailSize);
  AppendUInt32(tail, PckTailGuard1);
  AppendUInt32(tail, PckVersionWord | (PckVersionWord << 16));
  AppendUInt32(tail, static_cast<uint32_t>(tableOffset) ^ key1);
  // Zero padding keeps the tail's length fixed, as LocateFileTable finds the count and table
  // offset by their distance from the end.
  QByteArray signature(PckSignatureFieldSize, '\0');
  std::copy(PckTailSignature.begin(), PckTailSignature.end(), signature.begin());
  tail.append(signature);
  AppendUInt32(tail, PckTailGuard2);
  AppendUInt32(tail, count);
  AppendUInt32(tail, PckVersionWord | (PckVersionWord << 16));
  pck.WriteBuffer(tail.constData(), tail.size());
  const int64_t total = pck.Position();
  if (total > PckMaxArchiveSize)
    throw EStreamError(QStringLiteral("\"%1\" would reach 4 GiB, more than the archive format can hold")
                           .arg(pck.PckFileName()));
  pck.SetPosition(PckSizeFieldOffset);
  WriteUInt32(static_cast<uint32_t>(total), pck);
}
