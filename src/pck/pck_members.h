#pragma once
// Reading single members out of an archive.

#include "pck/file_table.h"
#include "pck/memory_stream.h"

// Writes a member's content into `dest`: a TMemoryStream is emptied first, any
// other stream receives the content at its position. dest is left at position
// 0 either way. False when the member cannot be read (beyond the archive, a
// short read, damaged zlib data); dest may then hold part of it.
bool ExtractPckFile(TPckStream& pck, const fileTableEntry& entry, TStream& dest);

// Writes a member's content into `dest` at its position; raises when the
// member cannot be read. Leaves dest where the content ended.
void ReadMemberContent(TPckStream& pck, const fileTableEntry& entry, TStream& dest);

// Whether the member's stored bytes lie inside the data area, between the
// header and the table at `tableOffset`; check before reading what a damaged
// entry points at.
bool MemberInsideDataArea(const fileTableEntry& entry, int64_t tableOffset);

// Inflates the member stored packed at the archive's position, `count` being
// its stored size, into `dest`. Raises on damaged data.
void UnzipPckData(TPckStream& pck, TStream& dest, int64_t count);
