#pragma once
// The guild icon atlas arrives as a PNG picture; the game client reads it as a
// DirectDraw Surface. This writes the decoded picture as an uncompressed DDS:
// one surface, mipmap count 1, no cube map, no volume.

#include <QString>

#include <cstdint>

// The largest atlas the launcher converts: its PNG file, and its picture in
// pixels (4096 x 4096 of them, 64 MiB as a DDS). Anything beyond is refused
// before it is decoded.
inline constexpr int64_t MaxPngFileBytes = 32 * 1024 * 1024;
inline constexpr int64_t MaxPicturePixels = int64_t{4096} * 4096;

// What a conversion did. `width` and `height` are the decoded picture's size,
// 0 x 0 when the file does not decode as a PNG; the refresh judges the size by
// them. `oversized` is true when the file or its picture is beyond the
// bounds above (nothing was decoded; `width` and `height` are then 0).
// `written` is true when the DDS file was written whole; otherwise `error`
// says why and the DDS path is left as it was.
struct TDdsConversion {
  int width = 0;
  int height = 0;
  bool oversized = false;
  bool written = false;
  QString error;
};

// Decodes `pngPath` as a PNG and writes it to `ddsPath` as a DDS file, in one
// durable replacement, so a crash leaves either the old file or the whole new
// one. Pixel forms:
// - a picture with an alpha channel (RGBA, grey with alpha, a palette with
//   transparent entries, also at 16 bits per channel) becomes 32-bit
//   A8R8G8B8 with straight (not premultiplied) alpha;
// - a picture without one (RGB, grey, an opaque palette, also at 16 bits per
//   channel) becomes 32-bit X8R8G8B8, the unused byte set to 0xFF.
// Grey becomes R = G = B; a palette is expanded to its colours; 16-bit
// channels are reduced to 8 bits. Pixels are stored row by row
// from the top, each as the little-endian bytes B, G, R, A (or X).
// Only the chunks that make the pixels are decoded (see PixelChunksOfPng),
// and the decoder may allocate no more than the largest picture needs.
TDdsConversion WritePngAsDds(const QString& pngPath, const QString& ddsPath);
