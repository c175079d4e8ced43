/*
 * Builds whole-buffer transfers, copying and little-endian integers on the Read, Write and Seek
 * that a derived stream supplies. Shortfalls become exceptions here, so callers of these helpers
 * need not check counts.
 */
#include "pck/stream.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

int64_t TStream::Size() {
  // Measuring moves the stream to its end, so the position is saved and put back.
  const int64_t keep = Position();
  const int64_t end = Seek(0, TSeekOrigin::End);
  SetPosition(keep);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  // One Read must deliver everything; unlike WriteBuffer, a partial result is not continued.
  if (Read(buffer, count) != count) throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t written = 0;
  while (written < count) {
    const int64_t put = Write(bytes + written, count - written);
    if (put <= 0) break;
    written += put;
  }
  if (written != count) throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  constexpr int64_t kChunk = 65535;
  // At least one byte, so a count of 0 or less still gives a valid buffer size.
  std::vector<char> buffer(static_cast<size_t>(std::min(kChunk, std::max<int64_t>(count, 1))));
  int64_t left = count;
  while (left > 0) {
    const int64_t chunk = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), chunk);
    WriteBuffer(buffer.data(), chunk);
    left -= chunk;
  }
  return count;
}

uint32_t ReadUInt32(TStream& stream) {
  uchar bytes[4];
  stream.ReadBuffer(bytes, 4);
  return qFromLittleEndian<uint32_t>(bytes);
}

void WriteUInt32(uint32_t value, TStream& stream) {
  uchar bytes[4];
  qToLittleEndian(value, bytes);
  stream.WriteBuffer(bytes, 4);
}
