// The release manifest: what the writer makes reads back the same, the
// lookups find exactly what it names, and the reader refuses every malformed
// manifest with the line at fault.
#include "catalog/server_path.h"
#include "signing/release_manifest.h"
#include "signing/signing_error.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

QByteArray Sha256(const QByteArray& content) { return QCryptographicHash::hash(content, QCryptographicHash::Sha256); }

const QByteArray kListDigest = Sha256("update list");
const QString kA = QStringLiteral("element\\") + EncodeServerPath(QStringLiteral("configs\\a.txt"));
const QString kB = QStringLiteral("element\\") + EncodeServerPath(QStringLiteral("configs\\b.txt"));

signing::TReleaseManifest Sample() {
  signing::TReleaseManifest manifest;
  manifest.version = 13;
  manifest.signedAt = 1797400000;
  manifest.expiresAt = 1798000000;
  manifest.Publish(QStringLiteral("update13.list"), {kListDigest, 120, std::nullopt});
  manifest.Publish(QStringLiteral("update2.list"), {Sha256("two"), 0, std::nullopt});
  manifest.Publish(QStringLiteral("md5files.list"), {Sha256("full"), 4567, std::nullopt});
  manifest.Publish(QStringLiteral("launcher.exe"), {Sha256("launcher"), 1000000, 7});
  // Given out of order: the manifest keeps them ascending.
  manifest.SetPackedFiles({{kB.toLatin1(), 33}, {kA.toLatin1(), 0}});
  return manifest;
}

TEST(ReleaseManifest, WhatTheWriterMakesReadsBackTheSame) {
  const QByteArray text = signing::FormatReleaseManifest(Sample());
  const signing::TReleaseManifest read = signing::ReadReleaseManifest(text);

  EXPECT_EQ(signing::FormatReleaseManifest(read), text);
  EXPECT_EQ(read.version, 13);
  EXPECT_EQ(read.signedAt, 1797400000);
  EXPECT_EQ(read.expiresAt, 1798000000);
  ASSERT_TRUE(read.Published(QStringLiteral("update13.list")));
  EXPECT_EQ(read.Published(QStringLiteral("update13.list"))->sha256, kListDigest);
  EXPECT_EQ(read.Published(QStringLiteral("update13.list"))->size, 120);
  EXPECT_FALSE(read.Published(QStringLiteral("update13.list"))->launcherVersion);
  ASSERT_TRUE(read.Published(QStringLiteral("launcher.exe")));
  EXPECT_EQ(read.Published(QStringLiteral("launcher.exe"))->launcherVersion, 7);
  EXPECT_EQ(read.Published(QStringLiteral("launcher.exe"))->size, 1000000);
  EXPECT_EQ(read.PackedSize(kA), 0);
  EXPECT_EQ(read.PackedSize(kB), 33);
}

TEST(ReleaseManifest, LookupsFindOnlyWhatItNamesExactly) {
  const signing::TReleaseManifest manifest = Sample();
  for (const QString& name : {QStringLiteral("update12.list"), QStringLiteral("Update13.list"),
                              QStringLiteral("version.ini"), QString()})
    EXPECT_FALSE(manifest.Published(name)) << name.toStdString();
  // Server paths are Base64: letter case counts, and the engine's backslashes.
  for (const QString& path : {kA.toLower(), QString(kA).replace(QLatin1Char('\\'), QLatin1Char('/')),
                              kA.mid(8), kA + QStringLiteral("x"), QStringLiteral("element\\\u00e9"), QString()})
    EXPECT_FALSE(manifest.PackedSize(path)) << path.toStdString();
}

TEST(ReleaseManifest, ExpiresAtItsTime) {
  signing::TReleaseManifest manifest = Sample();
  EXPECT_FALSE(manifest.ExpiredAt(1797999999));
  EXPECT_TRUE(manifest.ExpiredAt(1798000000));
  manifest.expiresAt.reset();
  EXPECT_FALSE(manifest.ExpiredAt(std::numeric_limits<qint64>::max()));
}

TEST(ReleaseManifest, ContentDigestsAreSha256AndSize) {
  const signing::TContentDigest digest = signing::DigestOf(signing::TSignedContent::OfBytes("abc"));
  EXPECT_EQ(digest.size, 3);
  EXPECT_EQ(digest.sha256.toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A manifest that is the sample's text with `from` replaced by `to`.
struct TMalformed {
  const char* what;
  QByteArray from;
  QByteArray to;
  const char* reason;  // a part of the message
};

TEST(ReleaseManifest, TheReaderRefusesEveryMalformedManifest) {
  const QByteArray sample = signing::FormatReleaseManifest(Sample());
  const QByteArray digest = kListDigest.toHex();
  const TMalformed cases[] = {
      {"another magic line", "mirvane-release 1\n", "mirvane-release 2\n", "line 1: not a release manifest"},
      {"no version", "version 13\n", "", "line 2: \"version\" expected"},
      {"a version that is no number", "version 13\n", "version 1x\n", "line 2: \"1x\" is not a number"},
      {"a version with a sign", "version 13\n", "version -13\n", "line 2: \"-13\" is not a number"},
      {"a version with leading zeros", "version 13\n", "version 013\n", "line 2: \"013\" is not a number"},
      {"a version beyond 32 bits", "version 13\n", "version 2147483648\n", "line 2: 2147483648 is larger"},
      {"two blanks", "version 13\n", "version  13\n", "line 2: a \"version\" line has 2 fields"},
      {"a CR before the line end", "version 13\n", "version 13\r\n", "line 2: \"13\r\" is not a number"},
      {"no signing time", "signed 1797400000\n", "", "line 3: \"signed\" expected"},
      {"a time beyond 64 bits", "signed 1797400000\n", "signed 9223372036854775808\n", "line 3: 9223372036854775808 is larger"},
      {"an expiry before the signing", "expires 1798000000\n", "expires 1797400000\n", "line 4: the release expires before"},
      {"a digest too short", "120 ", "120 ab", "line 6: a SHA-256 digest is 64 lower-case hex digits"},
      {"an upper-case digest", digest, digest.toUpper(), "line 6: a SHA-256 digest"},
      {"a file that is no list", "file update2.list", "file update02.list", "line 7: \"update02.list\" is no list"},
      {"a file out of order", "file update13.list", "file update3.list", "line 7: the files are not named once each"},
      {"a file line short of a field", "file update2.list 0 ", "file update2.list ", "line 7: a \"file\" line has 4 fields"},
      {"no full list", "file md5files.list", "file update1.list", "line 7: the release names no md5files.list"},
      {"a launcher without its version", "launcher 7 ", "launcher ", "line 8: a \"launcher\" line has 4 fields"},
      {"a packed file outside element", "packed 0 element\\", "packed 0 elements\\", "line 9: a packed file's path"},
      {"a packed file with a blank", "packed 33 element\\", "packed 33 element\\ ", "line 10: a \"packed\" line has 3"},
      {"packed files out of order", "packed 0 ", "packed 0 element\\z", "line 10: the packed files are not named once"},
      {"a line of no kind", "launcher ", "comment\nlauncher ", "line 8: a line of no known kind"},
      {"a line after the packed files", "packed 0 ", "file md5files.list 1 x\npacked 0 ", "line 9: a line of no known kind"},
      {"an empty line among the lines", "\npacked 0 ", "\n\npacked 0 ", "line 9: a line of no known kind"},
      {"a line after the end", "end\n", "end\nend\n", "line 12: a line after the \"end\" line"},
      {"no end line", "end\n", "", "line 10: the manifest ends before its \"end\" line"},
  };
  for (const TMalformed& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray text = sample;
    ASSERT_TRUE(text.contains(c.from)) << text.toStdString();
    text.replace(text.indexOf(c.from), c.from.size(), c.to);
    try {
      signing::ReadReleaseManifest(text);
      ADD_FAILURE() << "read: " << text.toStdString();
    } catch (const signing::TSigningError& error) {
      EXPECT_TRUE(error.message.contains(QString::fromLatin1(c.reason))) << error.message.toStdString();
    }
  }
}

TEST(ReleaseManifest, TheReaderRefusesAManifestCutOffOrTooLargeUnread) {
  const QByteArray sample = signing::FormatReleaseManifest(Sample());
  // Every cut but the whole text is refused, never read as a smaller release.
  for (qsizetype size = 0; size < sample.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_THROW(signing::ReadReleaseManifest(sample.left(size)), signing::TSigningError);
  }
  const QByteArray tooLarge = sample + QByteArray(signing::MaxReleaseManifestBytes, 'x');
  try {
    signing::ReadReleaseManifest(tooLarge);
    ADD_FAILURE();
  } catch (const signing::TSigningError& error) {
    EXPECT_TRUE(error.message.contains(QStringLiteral("more than the 67108864"))) << error.message.toStdString();
  }
}

}  // namespace
