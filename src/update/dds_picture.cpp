#include "update/dds_picture.h"

#include "platform/durable_file.h"
#include "platform/file_handle.h"
#include "update/png_chunks.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The file starts with this magic; the header of 124 bytes follows it.
constexpr char kMagic[4] = {'D', 'D', 'S', ' '};
constexpr quint32 kHeaderSize = 124;
constexpr quint32 kPixelFormatSize = 32;
constexpr int kFileHeaderSize = 4 + int(kHeaderSize);

// Header flags: the fields a reader needs for an uncompressed surface.
constexpr quint32 kFlagCaps = 0x1;
constexpr quint32 kFlagHeight = 0x2;
constexpr quint32 kFlagWidth = 0x4;
constexpr quint32 kFlagPitch = 0x8;
constexpr quint32 kFlagPixelFormat = 0x1000;
constexpr quint32 kFlagMipMapCount = 0x20000;
// Pixel format flags.
constexpr quint32 kPixelAlpha = 0x1;
constexpr quint32 kPixelRgb = 0x40;
// A plain texture: no mipmap chain, no cube map, no volume.
constexpr quint32 kCapsTexture = 0x1000;

// Both pixel forms take four bytes, so a row is four bytes per pixel and
// needs no padding. A picture without alpha is written as X8R8G8B8 and not as
// 24-bit R8G8B8: the decoder hands such a picture over as 32-bit 0xFFRRGGBB
// already, so it is stored as decoded, and every DDS then holds 4 bytes per
// pixel, which the refresh's smallest accepted DDS (a 16 x 16 picture plus
// the header, 1152 bytes) assumes; a 24-bit form would make a valid 16 x 16
// opaque atlas too small.
constexpr int kBytesPerPixel = 4;

void PutUInt32(QByteArray& bytes, int offset, quint32 value) {
  qToLittleEndian(value, bytes.data() + offset);
}

// The most bytes a decoded picture of MaxPicturePixels takes: 16 bits for
// each of four channels.
constexpr int64_t kMaxDecodedBytes = MaxPicturePixels * 8;

// The whole file, when it is no larger than an atlas may be; none otherwise
// (`oversized` set) or when it cannot be read.
std::optional<QByteArray> ReadPngFile(const QString& path, TDdsConversion& result) {
  platform::TFileHandle file;
  QString error;
  if (!file.Open(path, platform::fmOpenReadShared, error)) {
    result.error = QStringLiteral("\"%1\" cannot be opened: %2").arg(path, error);
    return std::nullopt;
  }
  const int64_t size = file.Size();
  if (size > MaxPngFileBytes) {
    result.oversized = true;
    result.error = QStringLiteral("\"%1\" has %2 bytes, more than the %3 an atlas may have")
                       .arg(path, QString::number(size), QString::number(MaxPngFileBytes));
    return std::nullopt;
  }
  QByteArray bytes(qsizetype(std::max<int64_t>(size, 0)), Qt::Uninitialized);
  if (size < 0 || file.Read(bytes.data(), size) != size) {
    result.error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.LastErrorText());
    return std::nullopt;
  }
  return bytes;
}

// Decodes `path` as a PNG only: another picture format, a PNG that ends
// early or is damaged, or one beyond the bounds does not decode.
QImage DecodePng(const QString& path, TDdsConversion& result) {
  const std::optional<QByteArray> file = ReadPngFile(path, result);
  if (!file) return QImage();
  TPixelChunks chunks = PixelChunksOfPng(*file);
  if (!chunks.fault.isEmpty()) {
    result.error = QStringLiteral("\"%1\" is not a readable PNG picture: %2").arg(path, chunks.fault);
    return QImage();
  }
  if (int64_t{chunks.width} * chunks.height > MaxPicturePixels) {
    result.oversized = true;
    result.error = QStringLiteral("\"%1\" is a picture of %2 x %3 pixels, more than the %4 an atlas may have")
                       .arg(path, QString::number(chunks.width), QString::number(chunks.height),
                            QString::number(MaxPicturePixels));
    return QImage();
  }
  QBuffer buffer(&chunks.png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(int(kMaxDecodedBytes / (1024 * 1024)));
  QImage image = reader.read();
  if (image.isNull())
    result.error = QStringLiteral("\"%1\" is not a readable PNG picture: %2").arg(path, reader.errorString());
  return image;
}

QByteArray DdsBytes(const QImage& decoded) {
  const bool alpha = decoded.hasAlphaChannel();
  const QImage image = decoded.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int width = image.width();
  const int height = image.height();
  const quint32 pitch = quint32(width) * kBytesPerPixel;

  QByteArray bytes(kFileHeaderSize + qsizetype(pitch) * height, '\0');
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  PutUInt32(bytes, 4, kHeaderSize);
  PutUInt32(bytes, 8, kFlagCaps | kFlagHeight | kFlagWidth | kFlagPitch | kFlagPixelFormat | kFlagMipMapCount);
  PutUInt32(bytes, 12, quint32(height));
  PutUInt32(bytes, 16, quint32(width));
  PutUInt32(bytes, 20, pitch);
  PutUInt32(bytes, 24, 0);  // depth: no volume
  PutUInt32(bytes, 28, 1);  // mipmap count: the one surface
  // 11 reserved words at 32..75 stay zero.
  PutUInt32(bytes, 76, kPixelFormatSize);
  PutUInt32(bytes, 80, kPixelRgb | (alpha ? kPixelAlpha : 0));
  PutUInt32(bytes, 84, 0);  // no FourCC: uncompressed
  PutUInt32(bytes, 88, kBytesPerPixel * 8);
  PutUInt32(bytes, 92, 0x00FF0000);
  PutUInt32(bytes, 96, 0x0000FF00);
  PutUInt32(bytes, 100, 0x000000FF);
  PutUInt32(bytes, 104, alpha ? 0xFF000000 : 0);
  PutUInt32(bytes, 108, kCapsTexture);
  // caps2 (no cube map, no volume), caps3, caps4 and the reserved word stay zero.

  // A pixel of either format is the word 0xAARRGGBB (alpha 0xFF for
  // RGB32), stored little-endian as B, G, R, A.
  char* out = bytes.data() + kFileHeaderSize;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x, out += kBytesPerPixel) qToLittleEndian(quint32(row[x]), out);
  }
  return bytes;
}

}  // namespace

TDdsConversion WritePngAsDds(const QString& pngPath, const QString& ddsPath) {
  TDdsConversion result;
  const QImage image = DecodePng(pngPath, result);
  if (image.isNull()) return result;
  result.width = image.width();
  result.height = image.height();
  try {
    platform::ReplaceFileWithBytes(ddsPath, DdsBytes(image));
    result.written = true;
  } catch (const platform::EDurableWriteError& e) {
    result.error = QString::fromStdString(e.what());
  }
  return result;
}
