#pragma once
// version.ini as one typed value: the latest client update, the newest
// launcher, and the update servers when the descriptor lists them; read from
// and written to the file's text.
//
// Written as plain ASCII lines "Key=Value", each ending in CR LF:
//   Version=<latest update step>
//   LauncherVer=<version of the program published as launcher.exe>
//   UpdateServersCount=<n>            only when the server publishes a server list,
//   UpdateServerHost_1=<base address> followed by host and name of servers 1 ... n
//   UpdateServerName_1=<name>

#include "descriptor/descriptor_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TDescriptorServer {
  QString host;  // base address, scheme included, ending with "/"
  QString name;  // shown in the launcher's server box
};

struct TVersionDescriptor {
  int version = 0;
  int launcherVer = 0;
  // No value: the descriptor carries no server list and launchers keep theirs.
  std::optional<QList<TDescriptorServer>> servers;
};

// Reads a descriptor as the publishing tool takes it up again: a missing or
// empty number reads as 0, a server count below 1 as no server list and one
// above MaxServerCount as MaxServerCount, a missing host or name as empty.
// Raises EVersionValueError when a number is not a number.
TVersionDescriptor ReadVersionDescriptor(const TDescriptorText& text);

QByteArray FormatVersionDescriptor(const TVersionDescriptor& descriptor);

// Why `text` cannot be a descriptor value, or an empty string when it can:
// launchers take the file one byte per character, so only printable ASCII
// arrives as it was written.
QString DescriptorValueProblem(const QString& text);
