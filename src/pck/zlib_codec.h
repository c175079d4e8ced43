#pragma once
// zlib-format (RFC 1950) compression as the archives, lists and downloads use it.

#include "pck/stream.h"

#include <QByteArray>

// Compression levels by index: 0 none, 1 fastest, 2 zlib's default (6), 3 best (9).
inline constexpr int ZlibLevelNone = 0;
inline constexpr int ZlibLevelFastest = 1;
inline constexpr int ZlibLevelDefault = 2;
inline constexpr int ZlibLevelBest = 3;

// One-shot compression of a buffer at a level index.
QByteArray CompressBuffer(const char* data, int64_t length, int levelIndex);
// One-shot decompression of a whole zlib stream. Raises EZlibError for damaged
// or truncated data, and when the content would exceed `maxOutput` bytes.
QByteArray DecompressBuffer(const char* data, int64_t length, int64_t maxOutput = INT64_MAX);

// Inflates the zlib stream at `source`'s position into `dest`, reading at most
// `count` bytes of packed input (the stored or downloaded size); the output is
// the whole content of the stream. count 0 does nothing. Raises EZlibError for
// damaged or truncated data.
void UnzipToStream(TStream& source, TStream& dest, int64_t count);

// What GetUnzippedSize reports for content larger than its limit: more than
// any limit, so a caller that compares the size with its own bound refuses it.
inline constexpr int64_t UnzippedSizeOverLimit = INT64_MAX;

// The content size of the zlib stream at the stream's position, which is left
// where it was; 0 for an empty stream or data that does not inflate, and
// UnzippedSizeOverLimit as soon as the content passes `maxContent` bytes:
// inflating stops there, so a small packed stream that inflates without end
// costs no more work than `maxContent` bytes of content (content of exactly
// `maxContent` bytes reports its size). Damage behind that point is not seen.
int64_t GetUnzippedSize(TStream& stream, int64_t maxContent);

// Deflates `count` bytes read from `source` at zlib level 9 into `dest` while
// the packed form stays below `limit` bytes. Returns false (dest then holds a
// partial stream) as soon as the packed form would reach the limit.
bool DeflateWithin(TStream& source, int64_t count, TStream& dest, int64_t limit);
