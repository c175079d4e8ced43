#include "update/archive_restore.h"

#include "engine/archive_repair.h"
#include "engine/pck_templates.h"
#include "pck/file_table.h"
#include "platform/file_system.h"
#include "settings/log_file.h"

#include <exception>

namespace {

// The archive's table reads; an error while opening counts as a failed
// read, one of the disk while reading propagates.
bool TableReads(const QString& pckname) {
  try {
    atableentry table;
    return ReadFileTable(ArchivePath(pckname, QStringLiteral(".pck")), table);
  } catch (const EInOutError&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void RestoreArchives() {
  for (const PckTemplate& archive : ClientArchiveTemplates()) {
    const QString backup = ArchivePath(archive.pckname, QStringLiteral(".fileTable"));
    if (!platform::FileExists(backup)) continue;
    try {
      if (TableReads(archive.pckname)) platform::DeleteFileAt(backup);
      else RestoreArchiveFromBackup(archive.pckname);
    } catch (const EInOutError& error) {
      // A disk that fails to read says nothing about the archive: it and its
      // backup stay as they are for a later run.
      WriteLog(error.Message());
    }
  }
}
