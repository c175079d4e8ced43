#include "common/test_release.h"

#include "descriptor/descriptor_text.h"
#include "descriptor/version_descriptor.h"
#include "signing/release_manifest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <stdexcept>
#include <vector>

namespace {

QByteArray ReadAllOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

void WriteAllTo(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

signing::TManifestEntry EntryOf(const QString& path, std::optional<int> launcherVersion = std::nullopt) {
  const signing::TContentDigest digest = signing::DigestOf(signing::TSignedContent::OfBytes(ReadAllOf(path)));
  return {digest.sha256, digest.size, launcherVersion};
}

std::vector<signing::TPackedFile> PackedFiles(const QString& serverDir) {
  std::vector<signing::TPackedFile> packed;
  QDirIterator files(serverDir + QStringLiteral("/element"), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    packed.push_back(
        {QDir(serverDir).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toLatin1(),
         files.fileInfo().size()});
  }
  return packed;
}

}  // namespace

void SignRelease(const TTestSigningKey& key, const QString& serverDir, qint64 signedAt,
                 std::optional<qint64> expiresAt) {
  const QDir server(serverDir);
  const QString descriptorPath = server.filePath(QStringLiteral("version.ini"));
  const TDescriptorText descriptor = TDescriptorText::FromBytes(ReadAllOf(descriptorPath));
  signing::TReleaseManifest manifest;
  manifest.version = descriptor.Number(VersionKey);
  manifest.signedAt = signedAt;
  manifest.expiresAt = expiresAt;
  for (int step = 1; step <= manifest.version; ++step) {
    const QString name = QStringLiteral("update%1.list").arg(step);
    if (server.exists(name)) manifest.Publish(name, EntryOf(server.filePath(name)));
  }
  manifest.Publish(signing::FullListName, EntryOf(server.filePath(signing::FullListName)));
  if (server.exists(signing::PublishedLauncherName))
    manifest.Publish(signing::PublishedLauncherName, EntryOf(server.filePath(signing::PublishedLauncherName),
                                                             descriptor.Number(LauncherVerKey)));
  manifest.SetPackedFiles(PackedFiles(serverDir));
  const QByteArray text = signing::FormatReleaseManifest(manifest);
  WriteAllTo(server.filePath(signing::ReleaseManifestFileName), text);

  QByteArray named;
  for (const QString& line : descriptor.Lines())
    if (!line.startsWith(ManifestKey + QLatin1Char('='), Qt::CaseInsensitive)) named += line.toLatin1() + "\r\n";
  named += ManifestKey.toLatin1() + '=' + QByteArray::number(text.size()) + ' ' +
           signing::DigestOf(signing::TSignedContent::OfBytes(text)).sha256.toHex() + "\r\n";
  WriteAllTo(descriptorPath, named);
  key.SignFile(descriptorPath, signedAt);
}
