#pragma once
// A PNG file's chunks, walked before its picture goes to the decoder. A PNG
// is its 8-byte signature and chunks of a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC:
//
//   89 50 4E 47 0D 0A 1A 0A   signature
//   len  "IHDR"  width height depth colour ...  crc   always first, 13 bytes
//   len  "PLTE" / "tRNS" / "IDAT" ...           crc
//   0    "IEND"                                 crc   always last
//
// Only the chunks that make the pixels reach the decoder. Text chunks,
// colour profiles and the like are dropped: each is a length the file claims
// and the decoder would allocate before it reads a byte of it, and a
// compressed one (zTXt, iTXt, iCCP) would inflate to any size. A length
// beyond the bytes that follow it is refused here, before anything is
// allocated for it.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TPixelChunks {
  // The signature and the chunks IHDR, PLTE, tRNS, IDAT and IEND as the file
  // has them; empty when the file is refused.
  QByteArray png;
  // The picture's size as IHDR gives it.
  uint32_t width = 0;
  uint32_t height = 0;
  // Why the file is no PNG that can be decoded; empty when it is one.
  QString fault;
};

TPixelChunks PixelChunksOfPng(const QByteArray& file);
