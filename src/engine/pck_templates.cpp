#include "engine/pck_templates.h"

#include "catalog/client_archives.h"
#include "platform/path_case.h"
#include "settings/shell_values.h"

void AddPckTemplate(const QString& name, const QString& searchPrefix) {
  PckTemplate added;
  added.pckname = name;
  added.findpath = searchPrefix;
  PckTemplates.push_back(std::move(added));
}

void BuildPckTemplates() {
  PckTemplates.clear();
  for (const char* name : ClientArchiveNames) {
    const QString pckname = QString::fromLatin1(name);
    AddPckTemplate(pckname, pckname.toLower() + QLatin1Char('\\'));
  }
}

QString ArchivePath(const QString& pckname, const QString& extension) {
  return platform::ResolveLetterCase(LauncherDir, ClientFolder + pckname + extension);
}
