// The 272-byte table entry on disk and its zlib-packed form, and member paths.
#include "pck/file_table.h"
#include "pck/zlib_codec.h"
#include "platform/codepage.h"

#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace {

constexpr int kOffsetField = PckPathSize;
constexpr int kDecompressedField = PckPathSize + 4;
constexpr int kCompressedField = PckPathSize + 8;
// How much surplus an entry's stream may carry before it counts as damaged.
constexpr int kMaxExtraRounds = 64;
// Output room beyond the entry, so a stream a little too long still ends in
// the first call.
constexpr int kEntrySlack = 16;

// zlib states reused across entries: a table load inflates one entry per
// member, and setting up a fresh state each time would dominate the load.
struct TEntryZlib {
  z_stream inflater{};
  z_stream deflater{};
  bool inflaterReady = false;
  bool deflaterReady = false;
  ~TEntryZlib() {
    if (inflaterReady) inflateEnd(&inflater);
    if (deflaterReady) deflateEnd(&deflater);
  }
  z_stream& Inflater() {
    if (!inflaterReady) {
      if (inflateInit(&inflater) != Z_OK) throw EZlibError(QStringLiteral("zlib could not be initialised"));
      inflaterReady = true;
    } else {
      inflateReset(&inflater);
    }
    return inflater;
  }
  z_stream& Deflater() {
    if (!deflaterReady) {
      if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EZlibError(QStringLiteral("zlib could not be initialised"));
      deflaterReady = true;
    } else {
      deflateReset(&deflater);
    }
    return deflater;
  }
};

TEntryZlib& EntryZlib() {
  thread_local TEntryZlib states;
  return states;
}

void EntryToBytes(const fileTableEntry& entry, unsigned char* bytes) {
  std::memcpy(bytes, entry.filePath.data(), PckPathSize);
  qToLittleEndian(entry.fileDataOffset, bytes + kOffsetField);
  qToLittleEndian(entry.fileDataDecompressedSize, bytes + kDecompressedField);
  qToLittleEndian(entry.fileDataCompressedSize, bytes + kCompressedField);
}

void EntryFromBytes(const unsigned char* bytes, fileTableEntry& entry) {
  std::memcpy(entry.filePath.data(), bytes, PckPathSize);
  entry.fileDataOffset = qFromLittleEndian<uint32_t>(bytes + kOffsetField);
  entry.fileDataDecompressedSize = qFromLittleEndian<uint32_t>(bytes + kDecompressedField);
  entry.fileDataCompressedSize = qFromLittleEndian<uint32_t>(bytes + kCompressedField);
  entry.fileName.clear();
}

}  // namespace

void EncodeFileEntry(const fileTableEntry& entry, bool compress, QByteArray& out) {
  unsigned char raw[PckEntrySize];
  EntryToBytes(entry, raw);
  if (!compress) {
    out = QByteArray(reinterpret_cast<const char*>(raw), PckEntrySize);
    return;
  }
  z_stream& zs = EntryZlib().Deflater();
  unsigned char packed[PckEntrySize * 2];
  zs.next_in = raw;
  zs.avail_in = PckEntrySize;
  zs.next_out = packed;
  zs.avail_out = sizeof packed;
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw EZlibError(QStringLiteral("zlib compression failed"));
  out = QByteArray(reinterpret_cast<const char*>(packed), static_cast<qsizetype>(sizeof packed - zs.avail_out));
}

void DecodeFileEntry(const char* bytes, int length, bool decompress, fileTableEntry& entry) {
  if (!decompress) {
    unsigned char raw[PckEntrySize] = {};
    std::memcpy(raw, bytes, static_cast<size_t>(std::min(length, PckEntrySize)));
    EntryFromBytes(raw, entry);
    return;
  }
  z_stream& zs = EntryZlib().Inflater();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
  zs.avail_in = static_cast<uInt>(length);
  // One call inflates a whole entry, with room to spare for an entry that
  // runs a little long: a stream finished in one call never needs zlib's
  // window. A stream that ends early leaves zeros behind; what it holds
  // beyond 272 bytes is ignored. It must still be a whole zlib stream.
  unsigned char raw[PckEntrySize + kEntrySlack];
  zs.next_out = raw;
  zs.avail_out = sizeof raw;
  int code = inflate(&zs, Z_FINISH);
  const size_t produced = sizeof raw - zs.avail_out;
  if (produced < PckEntrySize) std::memset(raw + produced, 0, PckEntrySize - produced);
  unsigned char extra[256];
  for (int round = 0; code == Z_BUF_ERROR && zs.avail_out == 0 && round < kMaxExtraRounds; ++round) {
    zs.next_out = extra;
    zs.avail_out = sizeof extra;
    code = inflate(&zs, Z_FINISH);
  }
  if (code != Z_STREAM_END) throw EZlibError(QStringLiteral("a file table record does not inflate"));
  EntryFromBytes(raw, entry);
}

void SetCharName(const QString& path, fcharname& field) {
  const QByteArray encoded = WideToCodePage(path, CP_GBK);
  field.fill(0);
  std::memcpy(field.data(), encoded.constData(), static_cast<size_t>(std::min<qsizetype>(encoded.size(), PckPathSize)));
}

QString GetCharName(const fcharname& field) {
  return CodePageToWide(QByteArray::fromRawData(field.data(), PckPathSize), CP_GBK);
}

QString MemberKey(const QString& path) {
  QString key = LowerCaseWide(path);
  key.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return key;
}
