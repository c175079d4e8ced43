#pragma once
// The client archive set during an engine run: an archive is opened on the
// first path that belongs to it, members are appended at its table offset,
// and its table is written back once, when it is closed.
//
// Every archive opened is backed up first (<name>.fileTable next to it,
// durable before the old table is first cut off), so a run that ends
// abnormally can be repaired; the end-of-run pass removes the backups.
//
// Everything here runs on the engine thread; the steps that write into an
// archive (PrepareForAppend, AppendMember, the table write of CloseFile) are
// handed to the UI thread, as are all notifications.

#include "engine/engine_run.h"
#include "engine/pck_templates.h"

// Finds the archive that `path` (lower case) belongs to: the first whose
// findpath begins it. Opens it on first use (InitFile) and makes it current.
// False for a loose file, and when the archive could not be opened: then
// Cancelled and run.archiveInitFailed are set.
bool FindArchive(TEngineRun& run, const QString& path);

// Position of `path` (lower case) in the current archive's table; -1 when absent.
int32_t FindMember(const TEngineRun& run, const QString& path);

// Opens archive `num` for the run: a missing one is created empty, one whose
// writing was cut off is restored from its backup, a damaged one replaced by
// an empty one when the player agrees; its table is loaded
// and backed up before it is opened for writing. False, after telling the
// player why, when the archive cannot be used.
bool InitFile(TEngineRun& run, int num);

// Before the first member goes into the current archive: cuts the old table
// off. Refuses, before anything is written, run.mem's content when it would
// not leave the archive room for its table and tail below 4 GiB. False, with
// the error logged, when refused or failed.
bool PrepareForAppend(TEngineRun& run);

// Appends run.mem's whole content at the current archive's table offset and
// moves the offset behind it; `offset` receives where the data begins. False,
// with the error logged, when the write fails (a full disk): the table offset
// stays where it was, so what was partly written is cut off again when the
// table is written.
bool AppendMember(TEngineRun& run, uint32_t& offset);

// Records the member `path` (lower case) of the current archive with data at
// `offset`: the entry of that name takes the new data (and the path as given),
// or a new entry is appended and indexed. Called after AppendMember succeeded,
// so no entry ever names data that is not there.
void RecordMember(TEngineRun& run, const QString& path, uint32_t offset, uint32_t dsize, uint32_t csize);

// Writes the table back when the archive changed, durably, and releases
// stream and table. When the table cannot be written (a full disk) the
// archive is put back as it was before the run from its backup; where even
// that fails the backup is kept for the next update run. False when the
// table could not be written: what the run stored there is gone again.
bool CloseFile(TEngineRun& run, int num);
// CloseFile for every archive opened in this run; false when any failed.
bool CloseFiles(TEngineRun& run);

// Creates the empty archive element\<name>.pck (folders on the way as needed).
bool CreateEmptyPck(const QString& name);
