// Writes the first inputs of the release manifest's fuzz target into
// <folder>/fuzz_release_manifest/: manifests made by the manifest's own
// writer, with and without an expiry, a launcher and packed files.
//
//   mirvane_fuzz_release_manifest_seeds <folder>
#include "fuzz_support.h"
#include "signing/release_manifest.h"

#include <QDir>

#include <cstdio>

namespace {

signing::TManifestEntry Entry(char fill, int64_t size, std::optional<int> launcherVersion = std::nullopt) {
  return {QByteArray(signing::Sha256Bytes, fill), size, launcherVersion};
}

signing::TReleaseManifest Smallest() {
  signing::TReleaseManifest manifest;
  manifest.version = 1;
  manifest.signedAt = 1797400000;
  manifest.Publish(signing::FullListName, Entry('\x11', 40));
  return manifest;
}

signing::TReleaseManifest Full() {
  signing::TReleaseManifest manifest = Smallest();
  manifest.version = 12;
  manifest.expiresAt = 1798000000;
  manifest.Publish(QStringLiteral("update1.list"), Entry('\x22', 0));
  manifest.Publish(QStringLiteral("update12.list"), Entry('\x33', 120));
  manifest.Publish(signing::PublishedLauncherName, Entry('\x44', 1000000, 7));
  manifest.SetPackedFiles({{"element\\YwBvAG4AZgBpAGcAcwA=\\YQAuAHQAeAB0AA==", 33},
                           {"element\\cgBlAGEAZABtAGUALgB0AHgAdAA=", 0}});
  return manifest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: mirvane_fuzz_release_manifest_seeds <folder>\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/fuzz_release_manifest");
  QDir().mkpath(folder);
  fuzz::WriteFileBytes(folder + QStringLiteral("/smallest"), signing::FormatReleaseManifest(Smallest()));
  fuzz::WriteFileBytes(folder + QStringLiteral("/full"), signing::FormatReleaseManifest(Full()));
  fuzz::WriteFileBytes(folder + QStringLiteral("/reference"),
                       "64 " + QByteArray(2 * signing::Sha256Bytes, 'a'));
  return 0;
}
