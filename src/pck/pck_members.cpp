#include "pck/pck_members.h"

#include "pck/zlib_codec.h"

#include <typeinfo>

bool MemberInsideDataArea(const fileTableEntry& entry, int64_t tableOffset) {
  if (entry.fileDataDecompressedSize == 0) return true;
  const bool packed = entry.fileDataCompressedSize < entry.fileDataDecompressedSize;
  const int64_t stored = packed ? entry.fileDataCompressedSize : entry.fileDataDecompressedSize;
  return entry.fileDataOffset >= PckHeaderSize && entry.fileDataOffset + stored <= tableOffset;
}

void UnzipPckData(TPckStream& pck, TStream& dest, int64_t count) {
  // The archive stream reads across the .pck/.pkx split itself, so a member
  // that straddles it is inflated like any other.
  UnzipToStream(pck, dest, count);
}

void ReadMemberContent(TPckStream& pck, const fileTableEntry& entry, TStream& dest) {
  if (entry.fileDataDecompressedSize == 0) return;
  pck.SetPosition(entry.fileDataOffset);
  if (entry.fileDataCompressedSize < entry.fileDataDecompressedSize)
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
