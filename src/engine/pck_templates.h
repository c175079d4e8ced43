#pragma once
// The client's archives as an engine run holds them: one template per
// archive, in the order of client_archives.h, each with its writer once the
// run has opened it. Each run has its own set.

#include "pck/pck_appender.h"

#include <QString>

#include <memory>
#include <vector>

struct PckTemplate {
  QString pckname;   // relative to element\ without extension ("help\script")
  QString findpath;  // lower-case prefix of its members' paths ("help\script\")
  // Open for the run (its table loaded and backed up), or none.
  std::unique_ptr<TPckWriter> writer;
  bool initialized = false;
  // The archive's last table write failed and could not be undone: its
  // .fileTable backup is all that repairs it and must stay.
  bool keepBackup = false;
};

// The sixteen client archives, none of them open yet.
std::vector<PckTemplate> ClientArchiveTemplates();

// `launcherDir` + "element\" + `pckname` + `extension` (".pck", ".pkx",
// ".fileTable"), each part in the letter case it has on disk.
QString ArchivePath(const QString& launcherDir, const QString& pckname, const QString& extension);
