#include "update/archive_restore.h"

#include "engine/archive_repair.h"
#include "engine/pck_templates.h"
#include "pck/file_table.h"
#include "platform/file_system.h"

#include <exception>

namespace {

// The archive's table reads; an error while reading counts as a failed read.
bool TableReads(const QString& pckname) {
  try {
    atableentry table;
    return ReadFileTable(ArchivePath(pckname, QStringLiteral(".pck")), table);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void RestoreArchives() {
  for (const PckTemplate& archive : PckTemplates) {
    const QString backup = ArchivePath(archive.pckname, QStringLiteral(".fileTable"));
    if (!platform::FileExists(backup)) continue;
    if (TableReads(archive.pckname)) platform::DeleteFileAt(backup);
    else RestoreArchiveFromBackup(archive.pckname);
  }
}
