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

// Whether the member is stored packed (a zlib stream) rather than as its
// content.
bool StoredPacked(const fileTableEntry& entry);

// How many bytes the member takes in the archive: its packed size when
// stored packed, its content size otherwise; 0 for an empty member.
int64_t StoredByteCount(const fileTableEntry& entry);

// The member's stored bytes, so they can be unpacked away from the archive
// (WriteStoredContent): all of them, or of a packed member as many as the
// archive holds, since its zlib stream may end before its stored size says.
// Raises when the archive cannot be read, or holds fewer bytes of a member
// stored as its content.
QByteArray ReadStoredBytes(TPckStream& pck, const fileTableEntry& entry);

// Writes the content of the member whose stored bytes ReadStoredBytes gave
// into `dest` at its position, as ReadMemberContent would have from the
// archive; raises where that would. Touches no archive, so any thread may
// unpack what another read.
void WriteStoredContent(const fileTableEntry& entry, const QByteArray& stored, TStream& dest);

// Whether the member's stored bytes lie inside the data area, between the
// header and the table at `tableOffset`; check before reading what a damaged
// entry points at.
bool MemberInsideDataArea(const fileTableEntry& entry, int64_t tableOffset);

// Inflates the member stored packed at the archive's position, `count` being
// its stored size, into `dest`. Raises on damaged data.
void UnzipPckData(TPckStream& pck, TStream& dest, int64_t count);
