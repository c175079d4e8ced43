#pragma once
// A signed server's release, made for a test as mirvane-publish --sign makes
// it: release.manifest naming what the server folder holds, version.ini
// naming the manifest, and version.ini signed.

#include "common/test_signing_key.h"

#include <QString>

#include <optional>

// Writes release.manifest for the server folder `serverDir` (its
// update<N>.list files up to version.ini's Version, md5files.list,
// launcher.exe as version.ini's LauncherVer, and the packed size of every
// file under element/), puts ReleaseManifest into its version.ini in place of
// any earlier one, and signs version.ini with `key` at `signedAt`. The
// manifest says it was signed then, and expires at `expiresAt` when given.
void SignRelease(const TTestSigningKey& key, const QString& serverDir, qint64 signedAt,
                 std::optional<qint64> expiresAt = std::nullopt);
