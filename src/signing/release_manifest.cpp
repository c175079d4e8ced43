#include "signing/release_manifest.h"

#include "signing/signing_error.h"
#include "signing/sodium.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <limits>

namespace signing {

namespace {

const QByteArray kMagic = QByteArrayLiteral("mirvane-release 1");
const QByteArray kEnd = QByteArrayLiteral("end");
const QByteArray kElementPrefix = QByteArrayLiteral("element\\");
constexpr qsizetype kMaxDigits = 19;  // int64_t holds every number of 19 digits up to its maximum

bool PackedBefore(const TPackedFile& a, const TPackedFile& b) { return a.serverPath < b.serverPath; }

// A published file's name, as the manifest may give it: md5files.list or
// update<N>.list with N from 1, in decimal without leading zeros.
bool IsListName(QByteArrayView name) {
  if (name == QByteArrayView("md5files.list")) return true;
  if (!name.startsWith("update") || !name.endsWith(".list")) return false;
  const QByteArrayView number = name.sliced(6, name.size() - 11);
  if (number.isEmpty() || number.size() > 9 || number[0] == '0') return false;
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TManifestReader {
 public:
  explicit TManifestReader(const QByteArray& text) : text_(text) {}

  TReleaseManifest Read() {
    if (text_.size() > MaxReleaseManifestBytes)
      throw TSigningError{QStringLiteral("the release manifest has %1 bytes, more than the %2 a manifest may have")
                              .arg(text_.size())
                              .arg(MaxReleaseManifestBytes)};
    if (text_.isEmpty()) throw TSigningError{QStringLiteral("the release manifest is empty")};
    if (!text_.endsWith('\n'))
      throw TSigningError{QStringLiteral("the release manifest does not end with a line end (cut off?)")};
    lines_ = text_.chopped(1).split('\n');
    TReleaseManifest manifest;
    ReadHeader(manifest);
    ReadFiles(manifest);
    ReadPacked(manifest);
    return manifest;
  }

 private:
  const QByteArray& text_;
  QList<QByteArray> lines_;
  qsizetype at_ = 0;  // the next line to read
  QList<QByteArray> fields_;

  [[noreturn]] void Fail(const QString& what) const {
    throw TSigningError{QStringLiteral("release manifest line %1: %2").arg(at_).arg(what)};
  }

  // Takes the next line when its first field is `kind`, split into exactly
  // `count` fields; false when there is no next line or it is of another kind.
  bool Take(QByteArrayView kind, qsizetype count) {
    if (at_ >= lines_.size()) return false;
    const QByteArray& line = lines_[at_];
    if (!line.startsWith(kind) || line.size() == kind.size() || line[kind.size()] != ' ') return false;
    ++at_;
    fields_ = line.split(' ');
    if (fields_.size() != count)
      Fail(QStringLiteral("a \"%1\" line has %2 fields separated by single blanks, not %3")
               .arg(QLatin1String(kind.data(), kind.size()))
               .arg(count)
               .arg(fields_.size()));
    return true;
  }

  void Require(QByteArrayView kind, qsizetype count) {
    if (!Take(kind, count)) {
      ++at_;
      Fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(kind.data(), kind.size())));
    }
  }

  int64_t Number(qsizetype field, int64_t most = std::numeric_limits<int64_t>::max()) const {
    const QByteArray& digits = fields_[field];
    const bool plain = !digits.isEmpty() && digits.size() <= kMaxDigits && (digits[0] != '0' || digits.size() == 1) &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!plain) Fail(QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(digits.left(40))));
    int64_t value = 0;
    for (const char c : digits) {
      if (value > (most - (c - '0')) / 10)
        Fail(QStringLiteral("%1 is larger than %2").arg(QString::fromLatin1(digits)).arg(most));
      value = value * 10 + (c - '0');
    }
    return value;
  }

  QByteArray Digest(qsizetype field) const {
    const QByteArray& hex = fields_[field];
    const bool lowerHex = hex.size() == 2 * Sha256Bytes && std::all_of(hex.begin(), hex.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                          });
    if (!lowerHex) Fail(QStringLiteral("a SHA-256 digest is 64 lower-case hex digits"));
    return QByteArray::fromHex(hex);
  }

  void ReadHeader(TReleaseManifest& manifest) {
    if (lines_[0] != kMagic) {
      ++at_;
      Fail(QStringLiteral("not a release manifest (it starts with \"%1\")").arg(QLatin1String(kMagic)));
    }
    ++at_;
    Require("version", 2);
    manifest.version = static_cast<int>(Number(1, std::numeric_limits<int>::max()));
    Require("signed", 2);
    manifest.signedAt = Number(1);
    if (Take("expires", 2)) {
      manifest.expiresAt = Number(1);
      if (*manifest.expiresAt <= manifest.signedAt) Fail(QStringLiteral("the release expires before it was signed"));
    }
  }

  void ReadFiles(TReleaseManifest& manifest) {
    QByteArray last;
    while (Take("file", 4)) {
      const QByteArray& name = fields_[1];
      if (!IsListName(name))
        Fail(QStringLiteral("\"%1\" is no list a release publishes").arg(QString::fromLatin1(name.left(80))));
      if (!last.isEmpty() && name <= last) Fail(QStringLiteral("the files are not named once each, in ascending order"));
      last = name;
      manifest.Publish(QString::fromLatin1(name), {Digest(3), Number(2), std::nullopt});
    }
    if (!manifest.Published(FullListName)) Fail(QStringLiteral("the release names no md5files.list"));
    if (Take("launcher", 4))
      manifest.Publish(PublishedLauncherName,
                       {Digest(3), Number(2), static_cast<int>(Number(1, std::numeric_limits<int>::max()))});
  }

  void ReadPacked(TReleaseManifest& manifest) {
    std::vector<TPackedFile> packed;
    while (Take("packed", 3)) {
      const QByteArray& path = fields_[2];
      if (!IsManifestServerPath(path)) Fail(QStringLiteral("a packed file's path is element\\ and its server path"));
      if (!packed.empty() && path <= packed.back().serverPath)
        Fail(QStringLiteral("the packed files are not named once each, in ascending order"));
      packed.push_back({path, Number(1)});
    }
    if (at_ == lines_.size()) Fail(QStringLiteral("the manifest ends before its \"end\" line (cut off?)"));
    if (lines_[at_] != kEnd) {
      ++at_;
      Fail(QStringLiteral("a line of no known kind, or out of its place"));
    }
    at_ += 2;
    if (at_ <= lines_.size()) Fail(QStringLiteral("a line after the \"end\" line"));
    manifest.SetPackedFiles(std::move(packed));
  }
};

void AddLine(QByteArray& out, std::initializer_list<QByteArray> fields) {
  for (const QByteArray& field : fields) {
    if (&field != fields.begin()) out += ' ';
    out += field;
  }
  out += '\n';
}

}  // namespace

TContentDigest DigestOf(const TSignedContent& content) {
  TSha256 hash;
  TContentDigest digest;
  content.Feed([&](const char* data, qsizetype size) {
    hash.Add(data, size);
    digest.size += size;
  });
  digest.sha256 = hash.Final();
  return digest;
}

std::optional<TManifestEntry> TReleaseManifest::Published(const QString& name) const {
  const auto found = published_.constFind(name);
  if (found == published_.constEnd()) return std::nullopt;
  return *found;
}

std::optional<int64_t> TReleaseManifest::PackedSize(const QString& serverPath) const {
  const bool ascii = std::all_of(serverPath.begin(), serverPath.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (!ascii) return std::nullopt;
  const TPackedFile wanted{serverPath.toLatin1(), 0};
  const auto found = std::lower_bound(packed_.begin(), packed_.end(), wanted, PackedBefore);
  if (found == packed_.end() || found->serverPath != wanted.serverPath) return std::nullopt;
  return found->size;
}

void TReleaseManifest::SetPackedFiles(std::vector<TPackedFile> files) {
  std::sort(files.begin(), files.end(), PackedBefore);
  packed_ = std::move(files);
}

bool IsManifestServerPath(const QByteArray& path) {
  return path.size() > kElementPrefix.size() && path.startsWith(kElementPrefix) &&
         std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

QByteArray FormatReleaseManifest(const TReleaseManifest& manifest) {
  QByteArray out;
  AddLine(out, {kMagic});
  AddLine(out, {"version", QByteArray::number(manifest.version)});
  AddLine(out, {"signed", QByteArray::number(manifest.signedAt)});
  if (manifest.expiresAt) AddLine(out, {"expires", QByteArray::number(*manifest.expiresAt)});
  for (auto it = manifest.PublishedFiles().cbegin(); it != manifest.PublishedFiles().cend(); ++it)
    if (it.key() != PublishedLauncherName)
      AddLine(out, {"file", it.key().toLatin1(), QByteArray::number(it->size), it->sha256.toHex()});
  if (const std::optional<TManifestEntry> launcher = manifest.Published(PublishedLauncherName))
    AddLine(out, {"launcher", QByteArray::number(launcher->launcherVersion.value_or(0)),
                  QByteArray::number(launcher->size), launcher->sha256.toHex()});
  for (const TPackedFile& file : manifest.PackedFiles())
    AddLine(out, {"packed", QByteArray::number(file.size), file.serverPath});
  AddLine(out, {kEnd});
  return out;
}

TReleaseManifest ReadReleaseManifest(const QByteArray& text) { return TManifestReader(text).Read(); }

}  // namespace signing
