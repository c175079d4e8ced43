#include "update/png_chunks.h"

#include <QtEndian>

#include <array>

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kSignatureSize = 8;
// Length, type and CRC around a chunk's data.
constexpr qsizetype kChunkFrame = 12;
constexpr uint32_t kHeaderDataSize = 13;
// PNG keeps every length below 2^31.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// The chunks the decoder needs for the pixels: the header, the palette and
// its transparency, the image data and the end.
constexpr std::array<const char*, 5> kPixelChunkTypes = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};

bool IsPixelChunk(const QByteArray& type) {
  for (const char* pixelType : kPixelChunkTypes)
    if (type == pixelType) return true;
  return false;
}

// A chunk whose type begins with a capital letter is critical: a decoder
// that does not know it cannot show the picture.
bool IsCritical(const QByteArray& type) { return type[0] >= 'A' && type[0] <= 'Z'; }

// A chunk type for the log: its four letters, or its bytes in hexadecimal
// when they are not letters.
QString TypeText(const QByteArray& type) {
  for (const char c : type)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return QString::fromLatin1(type.toHex(' '));
  return QString::fromLatin1(type);
}

uint32_t BigEndianAt(const QByteArray& bytes, qsizetype offset) {
  return qFromBigEndian<quint32>(bytes.constData() + offset);
}

TPixelChunks Refused(const QString& fault) {
  TPixelChunks refused;
  refused.fault = fault;
  return refused;
}

}  // namespace

TPixelChunks PixelChunksOfPng(const QByteArray& file) {
  if (!file.startsWith(QByteArrayView(kSignature, kSignatureSize))) return Refused(QStringLiteral("no PNG signature"));
  TPixelChunks result;
  result.png = file.left(kSignatureSize);
  qsizetype at = kSignatureSize;
  for (bool first = true;; first = false) {
    if (file.size() - at < kChunkFrame)
      return Refused(QStringLiteral("the file ends at byte %1, before its IEND chunk").arg(file.size()));
    const uint32_t length = BigEndianAt(file, at);
    const QByteArray type = file.mid(at + 4, 4);
    const qsizetype left = file.size() - at - kChunkFrame;
    if (length > kMaxChunkLength || qsizetype(length) > left)
      return Refused(QStringLiteral("chunk \"%1\" at byte %2 claims %3 bytes, but only %4 follow it")
                         .arg(TypeText(type), QString::number(at), QString::number(length),
                              QString::number(left)));
    if (first != (type == "IHDR") || (first && length != kHeaderDataSize))
      return Refused(QStringLiteral("the file does not begin with its IHDR chunk"));
    if (IsCritical(type) && !IsPixelChunk(type))
      return Refused(QStringLiteral("unknown critical chunk \"%1\"").arg(TypeText(type)));
    const qsizetype chunkSize = kChunkFrame + qsizetype(length);
    if (IsPixelChunk(type)) result.png += file.mid(at, chunkSize);
    if (first) {
      result.width = BigEndianAt(file, at + 8);
      result.height = BigEndianAt(file, at + 12);
    }
    at += chunkSize;
    if (type == "IEND") return result;
  }
}
