#pragma once
// An archive's file table in memory, and reading and writing it.

#include "pck/pck_format.h"
#include "pck/pck_stream.h"

#include <QByteArray>
#include <QHash>

// Lower-cased member path -> index into the table.
using TNameIndex = QHash<QString, int32_t>;

// Figures about an archive that a load of its table finds.
struct TTableFacts {
  int64_t tableOffset = 0;   // the file table offset: where members end
  uint32_t archiveSize = 0;  // the header's size field, the archive's size
  int32_t duplicates = 0;    // records merged because their name repeated
  int64_t unusedBytes = 0;   // data-area bytes no entry covers (negative when entries share data)
};

// Loads an archive's table: one entry per distinct member in first-appearance
// order, the last record of a name winning. False for a missing file or a
// damaged table (table and index are then unusable); an error while opening
// the file propagates as EFOpenError, one while reading it as EInOutError:
// neither says anything about the archive's state.
// `facts`, when given, receives what the load found (left as it was when the
// load fails).
bool LoadFileTable(const QString& path, atableentry& table, TNameIndex& index, uint32_t& key1, uint32_t& key2,
                   TTableFacts* facts = nullptr);
bool ReadFileTable(const QString& path, atableentry& table, TTableFacts* facts = nullptr);

// Finds and validates the table through the header's size field and the tail;
// leaves the stream at the table. False when the archive is damaged; a read
// error of the storage propagates (EInOutError). Works on
// any stream that holds a whole archive (an archive file, or one in memory).
bool LocateFileTable(TStream& pck, uint32_t& count, int64_t& tableOffset, uint32_t& key1, uint32_t& key2);
// Reads `count` records at the stream's position, merging duplicate names.
// The table ends where the tail begins: a record that runs past that point
// damages the table.
bool ReadFileEntries(TStream& pck, uint32_t count, atableentry& table, uint32_t key2, TNameIndex& index);
// Whether the archive in `archive` has a sound table whose records fill the
// space from the table offset to the tail exactly, as a table written in one
// piece does. Stricter than a load, for judging a table before trusting it.
bool HoldsWholeFileTable(TStream& archive);

// Cuts the archive at `tableOffset` and writes the table and tail there; the
// header's size field is updated last. A table that would carry the archive
// past 4 GiB is refused (false) before anything is written. False on any other
// error too, leaving the archive cut or partly written (the table backup is
// there for that).
bool WriteFileTable(TPckStream& pck, const atableentry& table, int64_t tableOffset, uint32_t key1, uint32_t key2);
// Writes the 280-byte tail at the position and then the total size at offset 4;
// raises when the archive would reach 4 GiB.
void WriteTail(TPckStream& pck, int64_t tableOffset, uint32_t count, uint32_t key1);

// The 272 on-disk bytes of an entry, zlib-packed at the default level when
// `compress` is set.
void EncodeFileEntry(const fileTableEntry& entry, bool compress, QByteArray& out);
// An entry from its stored bytes (inflated when `decompress` is set; a short
// result is padded with zeros, extra bytes are ignored). Raises EZlibError for
// bytes that do not inflate. fileName stays empty.
void DecodeFileEntry(const char* bytes, int length, bool decompress, fileTableEntry& entry);

// Stores a path in code page 936, cut at 260 bytes, zero-filled behind.
void SetCharName(const QString& path, fcharname& field);
// The path as stored, decoded up to its first zero byte.
QString GetCharName(const fcharname& field);
// The key a member is found under: backslashes, lower case.
QString MemberKey(const QString& path);
