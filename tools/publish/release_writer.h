#pragma once
// The release manifest of a signed server (signing/release_manifest.h), made
// from what SERVERDIR holds once a run has written everything but
// version.ini, and the signatures a server holds.

#include "descriptor/version_descriptor.h"
#include "signing/release_manifest.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TReleaseWriteResult {
  TManifestReference reference;  // what version.ini names
  bool written = false;          // false: the published manifest already says all this
  QStringList leftOut;           // files under element/ the manifest cannot name, with the reason
};

// Describes the release `descriptor` announces as SERVERDIR holds it: update
// lists 1 to descriptor.version (each step there is, earlier ones included),
// md5files.list, launcher.exe as launcher version descriptor.launcherVer,
// and the packed size of every file under element/. The manifest published
// now (named by `published`) stays when it says the same and no expiry is
// asked for; otherwise release.manifest is written anew, signed at
// `signedAt`, expiring `expiresDays` days later. Raises TPublishFailure.
TReleaseWriteResult WriteRelease(const QString& serverDir, const TVersionDescriptor& descriptor,
                                 const std::optional<TManifestReference>& published, std::optional<int> expiresDays,
                                 qint64 signedAt);

// What a signed server holds beside its files: every <file>.minisig in
// SERVERDIR and release.manifest, by name.
QStringList SigningTraces(const QString& serverDir);

// Removes the files SigningTraces named. Raises TPublishFailure.
void RemoveSigningTraces(const QString& serverDir, const QStringList& names);
