#include "pck/pck_members.h"

#include "pck/zlib_codec.h"

#include <algorithm>
#include <typeinfo>

bool StoredPacked(const fileTableEntry& entry) {
  return entry.fileDataCompressedSize < entry.fileDataDecompressedSize;
}

int64_t StoredByteCount(const fileTableEntry& entry) {
  if (entry.fileDataDecompressedSize == 0) return 0;
  return StoredPacked(entry) ? entry.fileDataCompressedSize : entry.fileDataDecompressedSize;
}

bool MemberInsideDataArea(const fileTableEntry& entry, int64_t tableOffset) {
  if (entry.fileDataDecompressedSize == 0) return true;
  return entry.fileDataOffset >= PckHeaderSize && entry.fileDataOffset + StoredByteCount(entry) <= tableOffset;
}

QByteArray ReadStoredBytes(TPckStream& pck, const fileTableEntry& entry) {
  const int64_t wanted = StoredByteCount(entry);
  if (wanted == 0) return {};
  // Never more than the archive holds, whatever a damaged entry claims.
  const int64_t available = std::clamp<int64_t>(pck.Size() - entry.fileDataOffset, 0, wanted);
  if (!StoredPacked(entry) && available < wanted) throw EReadError(QStringLiteral("Stream read error"));
  QByteArray stored(static_cast<qsizetype>(available), Qt::Uninitialized);
  pck.SetPosition(entry.fileDataOffset);
  int64_t got = 0;
  while (got < available) {
    const int64_t read = pck.Read(stored.data() + got, available - got);
    if (read <= 0) break;
    got += read;
  }
  if (!StoredPacked(entry) && got < wanted) throw EReadError(QStringLiteral("Stream read error"));
  stored.truncate(static_cast<qsizetype>(got));
  return stored;
}

void WriteStoredContent(const fileTableEntry& entry, const QByteArray& stored, TStream& dest) {
  if (entry.fileDataDecompressedSize == 0) return;
  if (StoredPacked(entry)) {
    // Inflating asks for the whole stored size: bytes the archive lacked end
    // the stream too early, as they would reading the archive itself.
    TMemoryStream source(stored);
    UnzipToStream(source, dest, entry.fileDataCompressedSize);
  } else {
    dest.WriteBuffer(stored.constData(), stored.size());
  }
}

void UnzipPckData(TPckStream& pck, TStream& dest, int64_t count) {
  // The archive stream reads across the .pck/.pkx split itself, so a member
  // that straddles it is inflated like any other.
  UnzipToStream(pck, dest, count);
}

void ReadMemberContent(TPckStream& pck, const fileTableEntry& entry, TStream& dest) {
  if (entry.fileDataDecompressedSize == 0) return;
  pck.SetPosition(entry.fileDataOffset);
  if (StoredPacked(entry))
    UnzipPckData(pck, dest, entry.fileDataCompressedSize);
  else
    pck.CopyTo(dest, entry.fileDataDecompressedSize);
}

bool ExtractPckFile(TPckStream& pck, const fileTableEntry& entry, TStream& dest) {
  if (typeid(dest) == typeid(TMemoryStream)) static_cast<TMemoryStream&>(dest).Clear();
  if (entry.fileDataDecompressedSize == 0) return true;
  bool ok = true;
  try {
    ReadMemberContent(pck, entry, dest);
  } catch (const std::exception&) {
    ok = false;
  }
  dest.SetPosition(0);
  return ok;
}
