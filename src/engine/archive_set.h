#pragma once
// The client archive set during an engine run: an archive is opened on the
// first path that belongs to it (a TPckWriter), members are appended at its
// end of data, and its table is written back once, when it is closed.
//
// Every archive opened is backed up first (<name>.fileTable next to it,
// durable before the old table is first cut off), so a run that ends
// abnormally can be repaired; the end-of-run pass removes the backups.
//
// Everything here runs on the operation's thread; only what the player sees
// is handed to the UI thread.

#include "engine/engine_run.h"
#include "engine/pck_templates.h"

// The position in run.archives of the archive that `path` (lower case)
// belongs to: the first whose findpath begins it; -1 for a loose file.
// Opens nothing.
int ArchiveFor(const TEngineRun& run, const QString& path);

// Finds the archive that `path` (lower case) belongs to (ArchiveFor). Opens
// it on first use (InitFile) and makes it current.
// False for a loose file, and when the archive could not be opened: then a
// stop is requested and run.archiveInitFailed is set.
bool FindArchive(TEngineRun& run, const QString& path);

// Position of `path` (lower case) in the current archive's table; -1 when
// absent.
int32_t FindMember(const TEngineRun& run, const QString& path);

// Opens archive `num` for the run: a missing one is created empty, one whose
// writing was cut off is restored from its backup, a damaged one replaced by
// an empty one when the player agrees; its table is loaded
// and backed up before it is opened for writing. False, after telling the
// player why, when the archive cannot be used.
bool InitFile(TEngineRun& run, int num);

// Stores run.mem's whole content (`csize` bytes, for a member of `dsize`
// bytes) as the member `path` of the current archive: the entry of that name
// takes the new data (`csize` bytes of `stored`, from its start) and the path
// as given, or a new entry is added. Refused before anything is written when
// it would not leave the archive room for its table and tail below 4 GiB.
// Not Appended, with the error logged, when refused or when the write fails
// (DiskFull: the disk is full): the end of data then stays where it was, so
// what was partly written is cut off again when the table is written, and no
// entry names data that is not there.
enum class TAppendResult { Appended, WriteFailed, DiskFull };
TAppendResult AppendMember(TEngineRun& run, TStream& stored, const QString& path, uint32_t dsize, uint32_t csize);

// Writes the table back when the archive changed, durably, and releases
// stream and table. When the table cannot be written (a full disk) the
// archive is put back as it was before the run from its backup; where even
// that fails the backup is kept for the next update run. False when the
// table could not be written: what the run stored there is gone again.
bool CloseFile(TEngineRun& run, int num);
// CloseFile for every archive opened in this run; false when any failed.
bool CloseFiles(TEngineRun& run);

// Creates the empty archive element\<name>.pck (folders on the way as needed).
bool CreateEmptyPck(const TLauncherSession& session, const QString& name);
