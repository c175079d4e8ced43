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
//   ReleaseManifest=<size> <sha256>   only on a signed server: the release
//                                     manifest's size in bytes and SHA-256 in
//                                     lower-case hex (signing/release_manifest.h)
//   FullClientBytes=<size>            what the packed copies of every file of
//                                     md5files.list add up to, in bytes: what a
//                                     first installation downloads
//
// Launchers read keys by name and pass over the others, so older launchers
// take a descriptor with ReleaseManifest or FullClientBytes as they took one
// without them.

#include "descriptor/descriptor_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct TDescriptorServer {
  QString host;  // base address, scheme included, ending with "/"
  QString name;  // shown in the launcher's server box
};

// The release manifest a signed descriptor names.
struct TManifestReference {
  int64_t size = 0;
  QByteArray sha256;  // 32 bytes

  bool operator==(const TManifestReference&) const = default;
};

inline const QString ManifestKey = QStringLiteral("ReleaseManifest");
inline const QString FullClientBytesKey = QStringLiteral("FullClientBytes");

struct TVersionDescriptor {
  int version = 0;
  int launcherVer = 0;
  // No value: the descriptor carries no server list and launchers keep theirs.
  std::optional<QList<TDescriptorServer>> servers;
  // No value: the descriptor names no release manifest (an unsigned server).
  std::optional<TManifestReference> manifest;
  // No value: the descriptor does not tell what the whole client downloads.
  std::optional<int64_t> fullClientBytes;
};

// The release manifest `text` names; none when it names none, or when its
// value is not "<size> <64 lower-case hex digits>".
std::optional<TManifestReference> ReadManifestReference(const TDescriptorText& text);

// The size FullClientBytes tells; none when `text` tells none, or when its
// value is not a decimal number of at most 18 digits.
std::optional<int64_t> ReadFullClientBytes(const TDescriptorText& text);

// Reads a descriptor as the publishing tool takes it up again: a missing or
// empty number reads as 0, a server count below 1 as no server list and one
// above MaxServerCount as MaxServerCount, a missing host or name as empty, a
// manifest reference that is not one as none.
// Raises EVersionValueError when a number is not a number.
TVersionDescriptor ReadVersionDescriptor(const TDescriptorText& text);

QByteArray FormatVersionDescriptor(const TVersionDescriptor& descriptor);

// Why `text` cannot be a descriptor value, or an empty string when it can:
// launchers take the file one byte per character, so only printable ASCII
// arrives as it was written.
QString DescriptorValueProblem(const QString& text);
