/*
 * Turns the fixed list of archive names into unopened templates and builds the on-disk path of an
 * archive's files.
 */
#include "engine/pck_templates.h"

#include "catalog/client_archives.h"
#include "platform/path_case.h"
#include "settings/shell_values.h"

std::vector<PckTemplate> ClientArchiveTemplates() {
  std::vector<PckTemplate> archives;
  archives.reserve(std::size(ClientArchiveNames));
  for (const char* name : ClientArchiveNames) {
    PckTemplate& archive = archives.emplace_back();
    archive.pckname = QString::fromLatin1(name);
    // The closing backslash keeps "help\script" from also matching paths under a sibling such as
    // "help\script2\".
    archive.findpath = archive.pckname.toLower() + QLatin1Char('\\');
  }
  return archives;
}

QString ArchivePath(const QString& launcherDir, const QString& pckname, const QString& extension) {
  return platform::ResolveLetterCase(launcherDir, ClientFolder + pckname + extension);
}
