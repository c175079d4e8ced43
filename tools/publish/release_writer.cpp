#include "release_writer.h"

#include "platform/file_system.h"
#include "publish_failure.h"
#include "server_files.h"
#include "signing/signing_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

signing::TContentDigest DigestOfFile(const QString& path) {
  try {
    return signing::DigestOf(signing::TSignedContent::OfFile(path));
  } catch (const signing::TSigningError& error) {
    throw TPublishFailure{error.message};
  }
}

signing::TManifestEntry EntryOf(const QString& path, std::optional<int> launcherVersion = std::nullopt) {
  const signing::TContentDigest digest = DigestOfFile(path);
  return {digest.sha256, digest.size, launcherVersion};
}

// The packed copies under element/, by the server paths launchers ask for.
std::vector<signing::TPackedFile> PackedFiles(const QString& serverDir, QStringList& leftOut) {
  std::vector<signing::TPackedFile> packed;
  const QDir server(serverDir);
  QDirIterator files(serverDir + QStringLiteral("/element"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    // What a run that died left half written is no file of the server.
    if (path.endsWith(QLatin1String(".part"))) continue;
    const QByteArray serverPath = server.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toLatin1();
    if (!signing::IsManifestServerPath(serverPath)) {
      leftOut.append(path + QStringLiteral(": its name is no server name of a client file"));
      continue;
    }
    packed.push_back({serverPath, files.fileInfo().size()});
  }
  return packed;
}

signing::TReleaseManifest DescribeRelease(const QString& serverDir, const TVersionDescriptor& descriptor,
                                          QStringList& leftOut) {
  signing::TReleaseManifest manifest;
  manifest.version = descriptor.version;
  for (int step = 1; step <= descriptor.version; ++step)
    if (platform::FileExists(UpdateListPath(serverDir, step)))
      manifest.Publish(QStringLiteral("update%1.list").arg(step), EntryOf(UpdateListPath(serverDir, step)));
  manifest.Publish(signing::FullListName, EntryOf(ServerFilePath(serverDir, FullListFileName)));
  const QString launcher = ServerFilePath(serverDir, LauncherFileName);
  if (platform::FileExists(launcher))
    manifest.Publish(signing::PublishedLauncherName, EntryOf(launcher, descriptor.launcherVer));
  manifest.SetPackedFiles(PackedFiles(serverDir, leftOut));
  return manifest;
}

// The manifest SERVERDIR holds, when it is the one `reference` names.
std::optional<signing::TReleaseManifest> PublishedManifest(const QString& path,
                                                           const std::optional<TManifestReference>& reference) {
  if (!reference || !platform::FileExists(path)) return std::nullopt;
  const signing::TContentDigest digest = DigestOfFile(path);
  if (digest.size != reference->size || digest.sha256 != reference->sha256) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  try {
    return signing::ReadReleaseManifest(file.read(signing::MaxReleaseManifestBytes + 1));
  } catch (const signing::TSigningError&) {
    return std::nullopt;
  }
}

bool SaysTheSame(signing::TReleaseManifest published, const signing::TReleaseManifest& now) {
  published.signedAt = now.signedAt;
  return signing::FormatReleaseManifest(published) == signing::FormatReleaseManifest(now);
}

}  // namespace

TReleaseWriteResult WriteRelease(const QString& serverDir, const TVersionDescriptor& descriptor,
                                 const std::optional<TManifestReference>& published, std::optional<int> expiresDays,
                                 qint64 signedAt) {
  TReleaseWriteResult result;
  signing::TReleaseManifest manifest = DescribeRelease(serverDir, descriptor, result.leftOut);
  manifest.signedAt = signedAt;
  if (expiresDays) manifest.expiresAt = signedAt + *expiresDays * kSecondsPerDay;
  const QString path = serverDir + QLatin1Char('/') + signing::ReleaseManifestFileName;
  if (const std::optional<signing::TReleaseManifest> kept = PublishedManifest(path, published);
      kept && !expiresDays && SaysTheSame(*kept, manifest)) {
    result.reference = *published;
    return result;
  }
  const QByteArray text = signing::FormatReleaseManifest(manifest);
  if (text.size() > signing::MaxReleaseManifestBytes)
    throw TPublishFailure{path + QStringLiteral(": would be %1 bytes, but launchers refuse a manifest of more than %2")
                                     .arg(text.size())
                                     .arg(signing::MaxReleaseManifestBytes)};
  ReplaceWithBytes(path, text);
  result.reference = {text.size(), signing::DigestOf(signing::TSignedContent::OfBytes(text)).sha256};
  result.written = true;
  return result;
}

QStringList SigningTraces(const QString& serverDir) {
  QStringList names = QDir(serverDir).entryList({QStringLiteral("*.minisig")}, QDir::Files | QDir::Hidden, QDir::Name);
  if (platform::FileExists(serverDir + QLatin1Char('/') + signing::ReleaseManifestFileName))
    names.append(signing::ReleaseManifestFileName);
  return names;
}

void RemoveSigningTraces(const QString& serverDir, const QStringList& names) {
  for (const QString& name : names) {
    const QString path = serverDir + QLatin1Char('/') + name;
    if (QFile::exists(path) && !QFile::remove(path))
      throw TPublishFailure{path + QStringLiteral(": cannot be removed")};
  }
}
