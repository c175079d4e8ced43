#pragma once
// The game's archive format: constants and the table entry.
//
// Logical layout (.pck bytes followed by .pkx bytes, all integers little-endian):
//
//   0        u32 HeaderWord1
//   4        u32 total archive size S
//   8        u32 HeaderWord2
//   12 ..    member data, unused gaps allowed
//   T ..     file table: per member  u32 n^Key1, u32 n^Key2, n bytes of entry
//            (zlib-packed when n < 272, raw when n == 272)
//   S-280    tail (TailSize bytes):
//              u32 TailGuard1, u16 2, u16 2, u32 T^Key1,
//              256-byte signature field, u32 TailGuard2, u32 count, u16 2, u16 2

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

inline constexpr uint32_t PckHeaderWord1 = 0x4DCA23EF;
inline constexpr uint32_t PckHeaderWord2 = 0x56A089B7;
inline constexpr uint32_t PckTailGuard1 = 0xFDFDFEEE;
inline constexpr uint32_t PckTailGuard2 = 0xF00DBEEF;
inline constexpr uint16_t PckVersionWord = 2;
inline constexpr uint32_t PCK_KEY_1 = 0xA8937462;
inline constexpr uint32_t PCK_KEY_2 = 0xF1A43653;

inline constexpr int64_t PckHeaderSize = 12;
inline constexpr int64_t PckTailSize = 280;
inline constexpr int64_t PckSizeFieldOffset = 4;
// Where the tail's masked table offset and entry count lie, counted back from the end.
inline constexpr int64_t PckTailTableOffsetFromEnd = 272;
inline constexpr int64_t PckTailCountFromEnd = 8;
inline constexpr int PckSignatureFieldSize = 256;

inline constexpr std::array<uint8_t, 37> PckTailSignature = {
    0x41, 0x6E, 0x67, 0x65, 0x6C, 0x69, 0x63, 0x61, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x20, 0x50, 0x61, 0x63, 0x6B, 0x61,
    0x67, 0x65, 0x2C, 0x20, 0x50, 0x65, 0x72, 0x66, 0x65, 0x63, 0x74, 0x20, 0x57, 0x6F, 0x72, 0x6C, 0x64, 0x2E};

inline constexpr int PckPathSize = 260;
inline constexpr int PckEntrySize = 272;
// The longest table record a writer produces: two size words and the raw
// entry (an entry is stored packed only when that is shorter than raw).
inline constexpr int64_t PckMaxRecordSize = 8 + PckEntrySize;
// Offsets and the size field are 32-bit: an archive is at most this long.
inline constexpr int64_t PckMaxArchiveSize = 0xFFFFFFFFll;

// A member path as stored: 260 bytes of code page 936 text, zero-terminated
// unless the path fills the field.
using fcharname = std::array<char, PckPathSize>;

// One member's table entry. The first four fields are the 272 bytes on disk;
// fileName is the lower-cased path with backslashes, the member's key in memory.
struct fileTableEntry {
  fcharname filePath{};
  uint32_t fileDataOffset = 0;
  uint32_t fileDataDecompressedSize = 0;
  uint32_t fileDataCompressedSize = 0;
  QString fileName;
};

using atableentry = std::vector<fileTableEntry>;
