#pragma once
// Putting whole files into a client archive outside an engine run: the guild
// icon refresh stores its two files in surfaces.pck this way. The archive's
// table is backed up beside it before it is cut, and the backup goes only
// once the new table is on disk, so a crash in between is repaired by the
// next update run.

#include <QString>
#include <QStringList>

#include <cstdint>

class TLauncherSession;

enum class TPCKStatus { stNone, stReadEntries, stReadFiles, stWriteFiles, stWriteEntries, stDone };

struct PckProgr {
  TPCKStatus status = TPCKStatus::stNone;
  uint32_t files = 0;        // files to add
  uint32_t files_progr = 0;  // the file being added, from 1
  QString curfile;           // name of the file being added
};

// While files are written: the progress bar counts the files, the status
// label names the current one. Other stages change nothing.
void ShowPckProgress(const PckProgr& record);

// Stores the files `names` of `sourceFolder` in the archive `archive` (.pck)
// under `targets` (the same position; an empty or missing target: the name
// itself), packed at zlib level 9 when that makes them smaller; a member of
// the same name in any letter case is replaced. Failures are said in the log.
// What AddFilesToPck achieved.
enum class TAddFilesResult {
  Stored,       // every file is in the archive
  FileLeftOut,  // a file could not be read and was left out; the others are
                // stored
  NotLoaded,    // the archive's table does not load or cannot be backed up:
                // nothing written
  NotWritten,   // the archive cannot be opened or its new table not written
                // ("Add...."); the backup stays
};

// A file that cannot be read is reported ("AddFiles: ...") and left out, the
// others are stored.
TAddFilesResult AddFilesToPck(const TLauncherSession& session, const QString& archive, const QString& sourceFolder,
                              const QStringList& names, const QStringList& targets);
