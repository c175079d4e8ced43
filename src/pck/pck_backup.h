#pragma once
// Creating empty archives, and the table backup that makes appending safe.
//
// Backup file (<archive>.fileTable, hidden), integers little-endian:
//   0   u32 random filler          4   u32 0
//   8   u32 table offset ^ key 1   12  u32 high word of the table offset (0)
//   16  u32 archive size ^ key 2   20  the archive's bytes from its table
//                                      offset to its end (table and tail)
// Since members are only ever appended where the table began, putting these
// bytes back at the table offset gives the archive exactly as it was.

#include <QString>

#include <cstdint>
#include <functional>

inline constexpr int64_t PckBackupHeadSize = 20;

// Receives a line for the launcher's log; empty when nothing is to be logged.
using TLogLine = std::function<void(const QString&)>;

// Writes a new, empty 292-byte archive at `archivePath` (replacing any file
// there), creating missing folders. Errors propagate.
bool CreateEmptyPckFile(const QString& archivePath);

// The client's missing or discarded archive `name` ("surfaces", "help\script"),
// created under `launcherDir` + "element\". `debugLog`, when given, receives the
// note that the archive was missing.
bool CreateEmptyPck(const QString& name, const QString& launcherDir, const TLogLine& debugLog = {});

// The table backup that belongs to the archive `archivePath` (.pck): the same
// path with ".fileTable" in place of ".pck".
QString TableBackupPathFor(const QString& archivePath);

// Copies the archive's table and tail into `backupPath`, replacing a backup
// an earlier run left there, and makes it durable (content and folder entry)
// before it returns, so it survives a crash that follows. Errors propagate;
// a backup that could not be written whole is removed.
bool SaveFileTableBackup(const QString& backupPath, const QString& archivePath, uint32_t archiveSize,
                         int64_t tableOffset);

// Puts a backup back: cuts the archive at the saved table offset, writes the
// saved table and tail there and restores the size field, then makes the
// archive durable, so the caller may remove the backup once this returns
// true. Everything the backup says is checked before the archive is touched:
// false, leaving the archive as it was, when either file is missing, the
// saved bytes are not the whole, sound table and tail of an archive of the
// saved size, or the saved table offset lies outside the archive's data
// area (before the header's end or beyond the archive's current size).
bool RestoreFileTable(const QString& archivePath, const QString& backupPath);
