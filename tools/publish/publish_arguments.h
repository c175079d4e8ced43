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
  // With signingKeyFile: the release expires this many days after it is
  // signed. No value: it does not expire.
  std::optional<int> expiresDays;
  // Publish without signing, removing the signatures and the release
  // manifest a signed server holds.
  bool unsignedRelease = false;
  // No value: the published server list stays.
  std::optional<QList<TDescriptorServer>> servers;
};

// Raises TUsageError for anything the command line does not allow.
TPublishArguments ParsePublishArguments(const QStringList& args);

QString PublishHelpText();
