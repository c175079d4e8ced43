#pragma once
// The release manifest of a signed update server (signing/release_manifest.h),
// taken by the version check right after it took the signed version.ini: the
// manifest must be exactly the one the descriptor names (size and SHA-256 in
// ReleaseManifest), describe the update and the launcher the descriptor
// announces, and not be past its expiry. Then it is the session's `release`,
// by which every list and launcher of the run is judged.

#include "descriptor/descriptor_text.h"
#include "descriptor/version_descriptor.h"

#include <QString>

#include <optional>

struct TOperationContext;

// Why a signed descriptor that names `reference` is not taken: it names no
// manifest, or one larger than a manifest may be. Empty when it is taken.
QString ManifestReferenceFault(const std::optional<TManifestReference>& reference);

// Fetches release.manifest from the current server and keeps it on the
// session when it is taken. False when it is not: why is told in the log,
// the retry question named it, nothing of it is kept, and the session holds
// no release. Raises EVersionValueError when the descriptor's Version or
// LauncherVer is not a number.
bool TakeSignedRelease(const TOperationContext& context, const TDescriptorText& descriptor);
