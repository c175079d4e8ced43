#include "update/archive_restore.h"

#include "engine/archive_repair.h"
#include "engine/pck_templates.h"
#include "pck/file_table.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"

#include <exception>

namespace {

// The archive's table reads; an error while opening counts as a failed
// read, one of the disk while reading propagates.
bool TableReads(const QString& launcherDir, const QString& pckname) {
  try {
    atableentry table;
    return ReadFileTable(ArchivePath(launcherDir, pckname, QStringLiteral(".pck")), table);
  } catch (const EInOutError&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void RestoreArchives(const TLauncherSession& session) {
  for (const PckTemplate& archive : ClientArchiveTemplates()) {
    const QString backup = ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".fileTable"));
    if (!platform::FileExists(backup)) continue;
    try {
      if (TableReads(session.launcherDir, archive.pckname))
        platform::DeleteFileAt(backup);
      else
        RestoreArchiveFromBackup(session, archive.pckname);
    } catch (const EInOutError& error) {
      // A disk that fails to read says nothing about the archive: it and its
      // backup stay as they are for a later run.
      session.Log(error.Message());
    }
  }
}
