// What an update server, a mirror or a network in between hands a launcher
// with UpdateKey as release.manifest, read by the manifest reader; and the
// ReleaseManifest value of version.ini that names it.
//
// Always: no crash or sanitizer report; the reader either refuses with
// TSigningError or returns a manifest that, written again, gives exactly the
// input; every file it names has a 32-byte digest and a size of 0 or more,
// launcher.exe (and only it) its launcher version; every packed file is found
// by PackedSize under its path with its size; a manifest reference read has
// a 32-byte digest and a size of 0 or more.
#include "descriptor/descriptor_text.h"
#include "descriptor/version_descriptor.h"
#include "fuzz_support.h"
#include "signing/release_manifest.h"
#include "signing/signing_error.h"

namespace {

void CheckManifestReader(const QByteArray& input) {
  signing::TReleaseManifest manifest;
  try {
    manifest = signing::ReadReleaseManifest(input);
  } catch (const signing::TSigningError&) {
    return;
  }
  FUZZ_CHECK(signing::FormatReleaseManifest(manifest) == input);
  FUZZ_CHECK(manifest.version >= 0 && manifest.signedAt >= 0);
  FUZZ_CHECK(!manifest.expiresAt || *manifest.expiresAt > manifest.signedAt);
  FUZZ_CHECK(manifest.Published(signing::FullListName));
  for (auto it = manifest.PublishedFiles().cbegin(); it != manifest.PublishedFiles().cend(); ++it) {
    FUZZ_CHECK(it->sha256.size() == signing::Sha256Bytes && it->size >= 0);
    FUZZ_CHECK(it->launcherVersion.has_value() == (it.key() == signing::PublishedLauncherName));
  }
  for (const signing::TPackedFile& file : manifest.PackedFiles()) {
    FUZZ_CHECK(signing::IsManifestServerPath(file.serverPath));
    FUZZ_CHECK(manifest.PackedSize(QString::fromLatin1(file.serverPath)) == file.size);
  }
}

void CheckManifestReference(const QByteArray& input) {
  const std::optional<TManifestReference> reference =
      ReadManifestReference(TDescriptorText::FromBytes(ManifestKey.toLatin1() + '=' + input));
  if (reference) FUZZ_CHECK(reference->sha256.size() == signing::Sha256Bytes && reference->size >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = fuzz::InputBytes(data, size);
  CheckManifestReader(input);
  CheckManifestReference(input);
  return 0;
}
