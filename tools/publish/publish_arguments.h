#pragma once
// The command line of mirvane-publish.

#include "descriptor/version_descriptor.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TPublishArguments {
  bool help = false;
  QString serverDir;        // the folder a web server serves as the update server's base address
  QString clientRoot;       // the game folder holding element
  QString launcherFile;     // empty: no new launcher
  int launcherVersion = 0;  // with launcherFile
  QString signingKeyFile;   // empty: nothing is signed
  // No value: the published server list stays.
  std::optional<QList<TDescriptorServer>> servers;
};

// Raises TUsageError for anything the command line does not allow.
TPublishArguments ParsePublishArguments(const QStringList& args);

QString PublishHelpText();
