// The guild icon atlas's PNG-to-DDS conversion, on PNG files made here and
// checked against a reading of the DDS header done here, field by field.
#include "update/dds_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#ifdef __linux__
#include <cstdio>
#include <cstdlib>
#endif

namespace {

// DDS header values as a reader of the format knows them.
constexpr quint32 kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPitch = 0x8,
                  kDdsdPixelFormat = 0x1000, kDdsdMipMapCount = 0x20000, kDdsdLinearSize = 0x80000,
                  kDdsdDepth = 0x800000;
// The test expects exactly 0x40 in the pixel format flags of an opaque picture and 0x41 (0x40 |
// 0x1) with alpha. The FourCC bit has to stay clear, because the surface is uncompressed.
constexpr quint32 kDdpfAlphaPixels = 0x1, kDdpfFourCC = 0x4, kDdpfRgb = 0x40;
constexpr quint32 kDdsCapsComplex = 0x8, kDdsCapsTexture = 0x1000, kDdsCapsMipMap = 0x400000;

// The 128 bytes at the start of a DDS file, read at their offsets.
struct DdsHeader {
  // The fields follow file order, but the reserved words at offsets 32 to 75 and the last one at
  // 124 have no member here; the conversion test reads those with At.
  QByteArray magic;
  quint32 size, flags, height, width, pitch, depth, mipMapCount;
  quint32 pfSize, pfFlags, pfFourCC, pfBitCount, rMask, gMask, bMask, aMask;
  quint32 caps, caps2, caps3, caps4;
};

// Reads through a raw pointer without a bounds check, so the caller must have made sure that
// offset + 4 lies within the bytes.
quint32 At(const QByteArray& bytes, int offset) { return qFromLittleEndian<quint32>(bytes.constData() + offset); }

// Needs at least 124 bytes, since the last field read starts at 120. A caller must check the
// file's size first, as the conversion test does with an ASSERT.
DdsHeader ReadHeader(const QByteArray& file) {
  DdsHeader h{};
  h.magic = file.left(4);
  h.size = At(file, 4);
  h.flags = At(file, 8);
  h.height = At(file, 12);
  h.width = At(file, 16);
  h.pitch = At(file, 20);
  h.depth = At(file, 24);
  h.mipMapCount = At(file, 28);
  // The offset jumps from 28 to 76 here, past the eleven reserved words that fill 32 to 75.
  h.pfSize = At(file, 76);
  h.pfFlags = At(file, 80);
  h.pfFourCC = At(file, 84);
  h.pfBitCount = At(file, 88);
  h.rMask = At(file, 92);
  h.gMask = At(file, 96);
  h.bMask = At(file, 100);
  h.aMask = At(file, 104);
  h.caps = At(file, 108);
  h.caps2 = At(file, 112);
  h.caps3 = At(file, 116);
  h.caps4 = At(file, 120);
  return h;
}

// A file that cannot be opened gives the same empty array as an empty file, so a missing DDS shows
// up in the caller as a wrong size.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing ASSERT returns from this helper alone and the calling test runs on; the void return
// type is what permits ASSERT here.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Encodes in memory, so that a test can inspect or cut the bytes before they reach the disk. It
// returns a value, which rules out ASSERT and leaves EXPECT.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

// Colours that differ in every position, so a flipped, shifted or
// swapped picture shows.
int Red(int x, int y) { return (x * 13 + y * 3) & 0xFF; }
// Worked values at (3, 5): red 39 + 15 = 54, green 85 + 3 + 40 = 128, blue 21 + 55 + 90 = 166,
// alpha 15 + 115 + 1 = 131. Larger sums wrap through the mask: red at (19, 9) is 274 & 0xFF = 18.
int Green(int x, int y) { return (y * 17 + x + 40) & 0xFF; }
int Blue(int x, int y) { return (x * 7 + y * 11 + 90) & 0xFF; }
int Alpha(int x, int y) { return (x * 5 + y * 23 + 1) & 0xFF; }

// ARGB32 is not premultiplied, so colours under a low alpha keep their exact values for the later
// comparison.
QImage RgbaPicture(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)));
  return image;
}

// The format has no alpha channel, which makes the PNG writer choose colour type 2; the conversion
// test confirms that from the file's bytes.
QImage RgbPicture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(Red(x, y), Green(x, y), Blue(x, y)));
  return image;
}

// The red formula serves as the grey level, matching what Grey expects. Pixels go through scanLine
// because QImage may pad its rows to a multiple of four bytes.
QImage GreyPicture(int w, int h) {
  QImage image(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.scanLine(y)[x] = uchar(Red(x, y));
  return image;
}

// 16 bits per channel, with values v * 257 so that their 8-bit form is v.
QImage Grey16Picture(int w, int h) {
  // For example 54 * 257 = 13878 = 0x3636, whose high byte is 54 again, so reducing it to 8 bits
  // loses nothing.
  QImage image(w, h, QImage::Format_Grayscale16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) reinterpret_cast<quint16*>(image.scanLine(y))[x] = quint16(Red(x, y) * 257);
  return image;
}

QImage Rgba16Picture(int w, int h) {
  // The pixels are set from 64-bit colours, since an ordinary QRgb would carry just 8 bits per
  // channel.
  QImage image(w, h, QImage::Format_RGBA64);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixelColor(x, y, QColor::fromRgba64(quint16(Red(x, y) * 257), quint16(Green(x, y) * 257),
                                                   quint16(Blue(x, y) * 257), quint16(Alpha(x, y) * 257)));
  return image;
}

// A palette of 16 colours, entry i at every pixel with (x + 2y) % 16 == i;
// with `translucent`, entry 3 is half transparent and entry 5 fully.
QRgb PaletteColour(int i, bool translucent) {
  // Without translucent this is 255 for all entries, so entries 3 and 5 stay opaque as well and
  // the picture needs no alpha.
  const int a = !translucent ? 255 : i == 3 ? 128 : i == 5 ? 0 : 255;
  // Entry 13 is (208, 151, 72). With i up to 15 no channel leaves 0 to 255, so no mask is needed.
  return qRgba(i * 16, 255 - i * 8, i * 5 + 7, a);
}

// The modulo keeps the indices within the 16 table entries. Pixel (3, 5) gets index 13, and the
// expected functions of the palette cases repeat the same formula.
QImage PalettePicture(int w, int h, bool translucent) {
  QImage image(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 16; ++i) table.append(PaletteColour(i, translucent));
  image.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.scanLine(y)[x] = uchar((x + 2 * y) % 16);
  return image;
}

// One PNG chunk: its length, type, data and CRC.
QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray chunk(4, '\0');
  qToBigEndian<quint32>(quint32(data.size()), chunk.data());
  chunk += QByteArray(type, 4) + data;
  QByteArray crc(4, '\0');
  const QByteArray covered = chunk.mid(4);
  qToBigEndian<quint32>(
      quint32(crc32(0, reinterpret_cast<const Bytef*>(covered.constData()), uInt(covered.size()))), crc.data());
  return chunk + crc;
}

constexpr int kSignatureAndHeader = 8 + 25;

// `png` with its IHDR claiming `width` x `height`.
QByteArray WithSize(const QByteArray& png, quint32 width, quint32 height) {
  QByteArray header = png.mid(16, 13);
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  return png.left(8) + Chunk("IHDR", header) + png.mid(kSignatureAndHeader);
}

// `png` with `chunks` between its IHDR and what follows it.
QByteArray WithChunks(const QByteArray& png, const QByteArray& chunks) {
  return png.left(kSignatureAndHeader) + chunks + png.mid(kSignatureAndHeader);
}

// A PNG of 100 bytes whose text chunk claims 1.6 GB: a length a decoder
// would allocate before it reads a byte of the text.
QByteArray HugeTextChunkPng(const QByteArray& png) {
  QByteArray claim(4, '\0');
  qToBigEndian<quint32>(1600000000u, claim.data());
  QByteArray file = png.left(kSignatureAndHeader) + claim + "tEXtComment" + '\0';
  return file + QByteArray(100 - file.size(), 'x');
}

struct ConversionCase {
  const char* what;
  // A function rather than a finished image, so the table below, built before main, holds no
  // pictures; each one is made when the test reaches its case.
  std::function<QImage()> picture;
  // The PNG file's own kind, from its IHDR chunk: bit depth and colour
  // type (0 grey, 2 RGB, 3 palette, 6 RGBA).
  int bitDepth, colourType;
  int width, height;
  // Decides the alpha flag, the alpha mask and the fourth byte of a pixel. It describes the
  // decoded picture, so a palette with transparent entries counts as having alpha although its
  // colour type is 3.
  bool alpha;
  // The colour the DDS must hold at (x, y), as 0xAARRGGBB (0xFF for alpha
  // without an alpha channel).
  std::function<QRgb(int x, int y)> expected;
};

// qRgb fills the alpha byte with 0xFF, the value the DDS must hold for a picture without
// transparency.
QRgb Opaque(int x, int y) { return qRgb(Red(x, y), Green(x, y), Blue(x, y)); }
QRgb Translucent(int x, int y) { return qRgba(Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)); }
QRgb Grey(int x, int y) { return qRgb(Red(x, y), Red(x, y), Red(x, y)); }

const std::vector<ConversionCase> kConversions = {
    {"8-bit RGBA, 20 x 10", [] { return RgbaPicture(20, 10); }, 8, 6, 20, 10, true, Translucent},
    {"8-bit RGB, 10 x 10", [] { return RgbPicture(10, 10); }, 8, 2, 10, 10, false, Opaque},
    {"8-bit RGB, 16 x 16", [] { return RgbPicture(16, 16); }, 8, 2, 16, 16, false, Opaque},
    {"8-bit grey, 16 x 16", [] { return GreyPicture(16, 16); }, 8, 0, 16, 16, false, Grey},
    {"16-bit grey, 10 x 20", [] { return Grey16Picture(10, 20); }, 16, 0, 10, 20, false, Grey},
    {"16-bit RGBA, 16 x 16", [] { return Rgba16Picture(16, 16); }, 16, 6, 16, 16, true, Translucent},
    {"opaque palette, 20 x 10", [] { return PalettePicture(20, 10, false); }, 8, 3, 20, 10, false,
     [](int x, int y) { return PaletteColour((x + 2 * y) % 16, false); }},
    {"palette with transparent entries, 16 x 16", [] { return PalettePicture(16, 16, true); }, 8, 3, 16, 16, true,
     [](int x, int y) { return PaletteColour((x + 2 * y) % 16, true); }},
};

class DdsPicture : public ::testing::Test {
 protected:
  // A folder of its own for each test, deleted together with the fixture; files shared between the
  // cases of one test must be cleared by that test.
  QTemporaryDir folder;
  QString png, dds;

  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    png = folder.filePath(QStringLiteral("iconlist_guild.png"));
    dds = folder.filePath(QStringLiteral("iconlist_guild.dds"));
  }
};

}  // namespace

TEST_F(DdsPicture, DecodesWithoutAGuiApplication) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  // The cast gives null because the running application object is no QGuiApplication, which shows
  // that the conversion below works without one.
  EXPECT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
  WriteAll(png, Encoded(RgbaPicture(20, 10), "PNG"));
  const TDdsConversion result = WritePngAsDds(png, dds);
  EXPECT_TRUE(result.written) << result.error.toStdString();
  EXPECT_EQ(result.width, 20);
}

TEST_F(DdsPicture, WritesEachPngKindAsAnUncompressedThirtyTwoBitSurface) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.what);
    const QByteArray pngBytes = Encoded(c.picture(), "PNG");
    // Guards the byte reads that follow. A PNG starts with 8 signature bytes and a 4-byte chunk
    // length, so the chunk name is at 12, its data at 16, bit depth at 24 and colour type at 25.
    ASSERT_GT(pngBytes.size(), 26);
    ASSERT_EQ(pngBytes.mid(12, 4), QByteArray("IHDR"));
    // Confirms that the encoder produced the kind of PNG the case is named after; otherwise a case
    // could pass while testing another kind.
    ASSERT_EQ(uchar(pngBytes[24]), c.bitDepth);
    ASSERT_EQ(uchar(pngBytes[25]), c.colourType);
    WriteAll(png, pngBytes);
    // A longer file from an earlier run is replaced, not overwritten in part.
    WriteAll(dds, QByteArray(64 * 1024, 'o'));

    const TDdsConversion result = WritePngAsDds(png, dds);
    EXPECT_TRUE(result.written) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);

    const QByteArray file = ReadAll(dds);
    // For 20 x 10 that is 128 + 800 = 928 bytes, so nothing of the 65536 bytes written before may
    // remain. The ASSERT also protects the header and pixel reads below.
    ASSERT_EQ(file.size(), 128 + c.width * c.height * 4);
    const DdsHeader h = ReadHeader(file);
    EXPECT_EQ(h.magic, QByteArray("DDS "));
    EXPECT_EQ(h.size, 124u);
    EXPECT_EQ(h.flags & (kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPitch | kDdsdPixelFormat),
              kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPitch | kDdsdPixelFormat);
    EXPECT_EQ(h.flags & (kDdsdLinearSize | kDdsdDepth), 0u);
    // The mipmap flag is optional, but a file that sets it must announce a single level.
    if (h.flags & kDdsdMipMapCount) {
      EXPECT_EQ(h.mipMapCount, 1u);
    }
    EXPECT_EQ(h.height, quint32(c.height));
    EXPECT_EQ(h.width, quint32(c.width));
    EXPECT_EQ(h.pitch, quint32(c.width) * 4);
    EXPECT_EQ(h.depth, 0u);
    for (int reserved = 32; reserved < 76; reserved += 4) EXPECT_EQ(At(file, reserved), 0u) << reserved;
    EXPECT_EQ(h.pfSize, 32u);
    EXPECT_EQ(h.pfFlags, kDdpfRgb | (c.alpha ? kDdpfAlphaPixels : 0));
    EXPECT_EQ(h.pfFlags & kDdpfFourCC, 0u);
    EXPECT_EQ(h.pfFourCC, 0u);
    EXPECT_EQ(h.pfBitCount, 32u);
    EXPECT_EQ(h.rMask, 0x00FF0000u);
    EXPECT_EQ(h.gMask, 0x0000FF00u);
    EXPECT_EQ(h.bMask, 0x000000FFu);
    EXPECT_EQ(h.aMask, c.alpha ? 0xFF000000u : 0u);
    EXPECT_EQ(h.caps & kDdsCapsTexture, kDdsCapsTexture);
    EXPECT_EQ(h.caps & (kDdsCapsComplex | kDdsCapsMipMap), 0u);
    EXPECT_EQ(h.caps2, 0u) << "no cube map, no volume";
    EXPECT_EQ(h.caps3, 0u);
    EXPECT_EQ(h.caps4, 0u);
    EXPECT_EQ(At(file, 124), 0u);

    // Corners, and one inside pixel, row by row from the top: B, G, R, A.
    const int w = c.width, hgt = c.height;
    // The inside pixel (3, 5) exists in all cases, because no picture is smaller than 10 on a
    // side.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {w - 1, 0}, {0, hgt - 1}, {w - 1, hgt - 1}, {3, 5}}) {
      const QRgb want = c.expected(x, y);
      // Uses the pitch from the header, so the header and the pixel data must agree. In the 20 x
      // 10 picture (3, 5) lies at 128 + 5 * 80 + 3 * 4 = 540.
      const auto* px = reinterpret_cast<const uchar*>(file.constData()) + 128 + y * h.pitch + x * 4;
      EXPECT_EQ(px[0], qBlue(want)) << "blue at " << x << "," << y;
      EXPECT_EQ(px[1], qGreen(want)) << "green at " << x << "," << y;
      EXPECT_EQ(px[2], qRed(want)) << "red at " << x << "," << y;
      EXPECT_EQ(px[3], c.alpha ? qAlpha(want) : 0xFF) << "alpha at " << x << "," << y;
    }
    EXPECT_FALSE(QFile::exists(dds + QStringLiteral(".part")));
  }
}

// The smallest atlas the refresh takes, 16 x 16 without alpha, must come out
// at the smallest DDS size the refresh accepts.
TEST_F(DdsPicture, ASixteenBySixteenOpaqueAtlasMeetsTheSmallestAcceptedSize) {
  WriteAll(png, Encoded(RgbPicture(16, 16), "PNG"));
  ASSERT_TRUE(WritePngAsDds(png, dds).written);
  // 128 header bytes and 16 * 16 * 4 = 1024 pixel bytes.
  EXPECT_EQ(QFile(dds).size(), 1152);
}

TEST_F(DdsPicture, AFileThatIsNoPngGivesNoSizeAndWritesNothing) {
  // The cuts below depend on PNG layout: 33 bytes are the signature and the whole IHDR chunk, and
  // the last 40 bytes reach past the 12-byte IEND chunk into the end of the pixel data.
  const QByteArray good = Encoded(RgbaPicture(20, 20), "PNG");
  const struct {
    const char* what;
    QByteArray bytes;  // null: no file at all
  } cases[] = {
      {"missing file", QByteArray()},
      {"empty file", QByteArray("")},
      {"an error page", QByteArray("<html><body>502 Bad Gateway</body></html>").repeated(4)},
      {"a BMP picture", Encoded(RgbaPicture(20, 20), "BMP")},
      {"a PNG cut off in its pixel data", good.left(good.size() - 40)},
      {"a PNG header alone", good.left(33)},
  };
  for (const auto& c : cases) {
    for (const bool earlierDds : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlierDds ? ", DDS present" : ", no DDS"));
      // All cases share one folder, so both files of the previous round go first.
      QFile::remove(png);
      QFile::remove(dds);
      // A null array means no file, while the array made from "" is empty but not null and so
      // creates a file of zero bytes.
      if (!c.bytes.isNull()) WriteAll(png, c.bytes);
      if (earlierDds) WriteAll(dds, QByteArray("earlier"));

      const TDdsConversion result = WritePngAsDds(png, dds);
      // A size of 0 x 0 marks a picture that could not be decoded, unlike a failed write, which
      // still reports the size.
      EXPECT_EQ(result.width, 0);
      EXPECT_EQ(result.height, 0);
      EXPECT_FALSE(result.written);
      EXPECT_FALSE(result.error.isEmpty());
      if (earlierDds) {
        EXPECT_EQ(ReadAll(dds), QByteArray("earlier"));
      } else {
        EXPECT_FALSE(QFile::exists(dds));
      }
      EXPECT_FALSE(QFile::exists(dds + QStringLiteral(".part")));
    }
  }
}

TEST_F(DdsPicture, AWriteThatFailsReportsTheSizeButNothingWritten) {
  WriteAll(png, Encoded(RgbaPicture(20, 10), "PNG"));
  // The PNG is good but the target's folder does not exist, so decoding succeeds and writing
  // fails. Callers have to look at written, because the size alone does not prove that a DDS
  // exists.
  const QString unreachable = folder.filePath(QStringLiteral("no such folder/iconlist_guild.dds"));
  const TDdsConversion result = WritePngAsDds(png, unreachable);
  EXPECT_EQ(result.width, 20);
  EXPECT_EQ(result.height, 10);
  EXPECT_FALSE(result.written);
  EXPECT_FALSE(result.error.isEmpty());
  EXPECT_FALSE(QFile::exists(unreachable));
}

// What a file claims is weighed before anything is decoded or allocated for
// it: nothing is written, and the reason names the fault.
TEST_F(DdsPicture, APngBeyondTheBoundsIsRefusedBeforeItIsDecoded) {
  const QByteArray good = Encoded(RgbaPicture(20, 10), "PNG");
  QByteArray longerThanPng(4, '\xff');
  const struct {
    const char* what;
    QByteArray bytes;
    bool oversized;
    const char* reason;
  } cases[] = {
      {"a text chunk claiming 1.6 GB in 100 bytes", HugeTextChunkPng(good), false,
       "chunk \"tEXt\" at byte 33 claims 1600000000 bytes, but only 55 follow it"},
      {"a chunk length beyond what PNG allows", WithChunks(good, longerThanPng + "zTXt" + good), false,
       "claims 4294967295 bytes"},
      {"a picture of 4097 x 4096 pixels", WithSize(good, 4097, 4096), true, "is a picture of 4097 x 4096 pixels"},
      {"a picture of 1 x 16777217 pixels", WithSize(good, 1, 16777217), true, "more than the 16777216"},
      {"a file of one byte more than an atlas may have",
       good + QByteArray(qsizetype(MaxPngFileBytes) - good.size() + 1, '\0'), true, "has 33554433 bytes"},
      {"an unknown critical chunk", WithChunks(good, Chunk("ABCD", "data")), false, "unknown critical chunk \"ABCD\""},
      {"a chunk before the header", good.left(8) + Chunk("tEXt", "a\0b") + good.mid(8), false,
       "does not begin with its IHDR chunk"},
      {"no end chunk", good.left(good.size() - 12), false, "before its IEND chunk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(dds);
    WriteAll(png, c.bytes);
    const TDdsConversion result = WritePngAsDds(png, dds);
    EXPECT_EQ(result.oversized, c.oversized);
    EXPECT_EQ(result.width, 0);
    EXPECT_EQ(result.height, 0);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.reason))) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(dds));
  }
}

// Text, colour profiles and other chunks beside the pixels never reach the
// decoder, and the picture comes out as without them.
TEST_F(DdsPicture, ChunksBesideThePixelsLeaveThePictureAsItIs) {
  const QByteArray plain = Encoded(PalettePicture(20, 10, true), "PNG");
  WriteAll(png, plain);
  ASSERT_TRUE(WritePngAsDds(png, dds).written);
  const QByteArray expected = ReadAll(dds);
  QByteArray gamma(4, '\0');
  qToBigEndian<quint32>(45455, gamma.data());
  const QByteArray text = QByteArray("Comment") + '\0' + QByteArray(1024 * 1024, 'x');
  const QByteArray extras = Chunk("gAMA", gamma) + Chunk("tEXt", text) + Chunk("iCCP", "profile\0\0garbage") +
                            Chunk("zTXt", QByteArray("Comment\0\0", 9) + QByteArray(4096, 'z'));
  QFile::remove(dds);
  WriteAll(png, WithChunks(plain, extras));
  const TDdsConversion result = WritePngAsDds(png, dds);
  EXPECT_TRUE(result.written) << result.error.toStdString();
  EXPECT_EQ(result.width, 20);
  EXPECT_TRUE(ReadAll(dds) == expected);
}

#ifdef __linux__
namespace {

// A field of /proc/self/status in KiB ("VmSize", "VmPeak").
int64_t MemoryField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(QByteArray(field) + ':'))
      return line.mid(qstrlen(field) + 1).trimmed().split(' ')[0].toLongLong();
  return -1;
}

}  // namespace

// The 100-byte PNG that claims 1.6 GB, converted in a child process whose
// peak address space is measured: a decoder that allocated what the chunk
// claims, even without touching it, would show in the peak.
TEST_F(DdsPicture, AHugeTextChunkAllocatesNothingOfItsSize) {
  WriteAll(png, HugeTextChunkPng(Encoded(RgbaPicture(20, 10), "PNG")));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int64_t before = MemoryField("VmSize");
        const TDdsConversion result = WritePngAsDds(png, dds);
        const int64_t grownKiB = MemoryField("VmPeak") - before;
        std::fprintf(stderr, "address space grew by %lld KiB\n", static_cast<long long>(grownKiB));
        std::_Exit(before > 0 && grownKiB < 256 * 1024 && !result.written ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "grew by");
}
#endif
