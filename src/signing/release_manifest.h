#pragma once
// The release manifest (release.manifest): what a launcher with UpdateKey
// needs to take exactly one release of an update server and nothing else.
// version.ini names it by size and SHA-256 (ReleaseManifest, see
// descriptor/version_descriptor.h), so the descriptor's signature covers it
// too, and it names in turn, by size and SHA-256, every update<N>.list,
// md5files.list and launcher.exe of the release, and the packed size of every
// client file the server keeps under element/. An older list, launcher or
// full list, or one of another server signed by the same key, differs from
// what the manifest says and is refused.
//
// Text, ASCII, every line ending in LF, fields separated by one blank,
// numbers in decimal without leading zeros, digests in lower-case hex:
//
//   mirvane-release 1
//   version <update version>
//   signed <unix time of signing>
//   expires <unix time>                       only when the release expires
//   file <name> <size> <sha256>               md5files.list, update<N>.list; by name, ascending
//   launcher <launcher version> <size> <sha256>   only when launcher.exe is published
//   packed <size> <server path>               "element\..." as the launcher asks for it; ascending
//   end                                       so that a manifest cut off at a line end is no manifest
//
// The reader takes exactly this form, so what it reads written again gives
// the same bytes; anything else is refused with the reason.

#include "signing/minisign_signature.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace signing {

inline const QString ReleaseManifestFileName = QStringLiteral("release.manifest");
inline const QString PublishedLauncherName = QStringLiteral("launcher.exe");
inline const QString FullListName = QStringLiteral("md5files.list");

// A manifest larger than this (64 MiB: the packed sizes of about 300,000
// client files) is refused unread.
inline constexpr int64_t MaxReleaseManifestBytes = 64 * 1024 * 1024;

inline constexpr qsizetype Sha256Bytes = 32;

// What a file's content is, to compare with what a manifest says of it.
struct TContentDigest {
  QByteArray sha256;  // Sha256Bytes
  int64_t size = 0;
};

// The SHA-256 and size of `content`; raises TSigningError when it is a file
// that cannot be read.
TContentDigest DigestOf(const TSignedContent& content);

// One file the manifest covers.
struct TManifestEntry {
  QByteArray sha256;  // Sha256Bytes
  int64_t size = 0;
  std::optional<int> launcherVersion;  // launcher.exe only: the version it is published as

  bool Matches(const TContentDigest& digest) const { return digest.size == size && digest.sha256 == sha256; }
};

// A client file's packed copy on the server.
struct TPackedFile {
  QByteArray serverPath;  // "element\" + its encoded server path, ASCII
  int64_t size = 0;
};

class TReleaseManifest {
 public:
  int version = 0;                  // the update version, as version.ini announces it
  qint64 signedAt = 0;              // when the release was signed (seconds since 1970)
  std::optional<qint64> expiresAt;  // from then on the release is no longer taken

  // The entry of `name` (update<N>.list, md5files.list or launcher.exe, as
  // the server names it); none when the release publishes no such file.
  std::optional<TManifestEntry> Published(const QString& name) const;

  // The packed size of the client file the server keeps at `serverPath`,
  // keyed as the engine forms the path it fetches: ClientFolder +
  // EncodeServerPath(lower-cased list path), backslashes, e.g.
  // "element\YwBvAG4AZgBpAGcAcwA=\YQAuAHQAeAB0AA==". None when the release
  // has no such file.
  std::optional<int64_t> PackedSize(const QString& serverPath) const;

  // Whether the release is past its expiry at `now` (seconds since 1970).
  bool ExpiredAt(qint64 now) const { return expiresAt && now >= *expiresAt; }

  // For the writer: `name` as above; launcher.exe carries its launcherVersion.
  void Publish(const QString& name, TManifestEntry entry) { published_.insert(name, std::move(entry)); }
  // Replaces the packed files; they are kept in ascending order of their paths.
  void SetPackedFiles(std::vector<TPackedFile> files);

  const QMap<QString, TManifestEntry>& PublishedFiles() const { return published_; }
  const std::vector<TPackedFile>& PackedFiles() const { return packed_; }

 private:
  QMap<QString, TManifestEntry> published_;
  std::vector<TPackedFile> packed_;  // ascending by serverPath, each path once
};

// Whether `path` can stand in a manifest as a server path: "element\"
// followed by printable ASCII without blanks.
bool IsManifestServerPath(const QByteArray& path);

// The manifest's text. The packed files must be valid server paths, the
// published names md5files.list, update<N>.list or launcher.exe (which must
// carry its launcher version).
QByteArray FormatReleaseManifest(const TReleaseManifest& manifest);

// Reads a manifest of at most MaxReleaseManifestBytes; raises TSigningError
// saying what is wrong (and on which line) with anything else.
TReleaseManifest ReadReleaseManifest(const QByteArray& text);

}  // namespace signing
