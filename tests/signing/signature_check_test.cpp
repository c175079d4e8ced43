// The launcher's judgement of a signed file: what passes, and each way a file
// or its signature can fail to.
#include "common/test_signing_key.h"
#include "signing/minisign_key.h"
#include "signing/minisign_signature.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "signing/trusted_comment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using signing::TRefusal;

namespace {

const QByteArray kDescriptor = "Version=12\r\nLauncherVer=6\r\n";
const QString kName = QStringLiteral("version.ini");
constexpr qint64 kSignedAt = 1797400000;

// Judges bytes in memory under the file name the launcher expects. The defaults are the genuine
// content and name, so a test spells out just what it changes.
signing::TSignatureCheck Check(const QByteArray& signature, const QList<signing::TPublicKey>& keys,
                               const QByteArray& content = kDescriptor, const QString& name = kName) {
  return signing::CheckSignature(signature, keys, name, signing::TSignedContent::OfBytes(content));
}

// Replaces line `index` (0-based) of a signature file.
QByteArray WithLine(const QByteArray& signature, int index, const QByteArray& line) {
  // The final line end gives an empty last piece, which the join turns back into a line end.
  // `index` must be a line that exists, as it is not checked.
  QList<QByteArray> lines = signature.split('\n');
  lines[index] = line;
  return lines.join('\n');
}

TEST(SignatureCheck, ASignatureOfTheKeyOverThisFileIsTakenWithItsTime) {
  const TTestSigningKey key;
  const signing::TSignatureCheck check = Check(key.SignatureOf(kDescriptor, kName, kSignedAt), {key.PublicKey()});
  EXPECT_TRUE(check.Taken());
  // The time and the file name come from the trusted comment, the key id from the signature; a
  // caller gets them along with the verdict.
  EXPECT_EQ(check.timestamp, kSignedAt);
  EXPECT_EQ(check.namedFile, kName);
  EXPECT_EQ(check.keyId, key.PublicKey().keyId);
}

// Lets signatures of an old and a new key be valid side by side; the place of a key in the list
// makes no difference.
TEST(SignatureCheck, AnyOfSeveralKeysMaySign) {
  const TTestSigningKey retired, current;
  const QList<signing::TPublicKey> both{retired.PublicKey(), current.PublicKey()};
  EXPECT_TRUE(Check(retired.SignatureOf(kDescriptor, kName), both).Taken());
  EXPECT_TRUE(Check(current.SignatureOf(kDescriptor, kName), both).Taken());
}

TEST(SignatureCheck, EachWayOfNotBeingTheSignedFileIsRefused) {
  const TTestSigningKey key, stranger;
  const QByteArray valid = key.SignatureOf(kDescriptor, kName, kSignedAt);
  const struct {
    const char* what;
    QByteArray signature;
    // The content is genuine in all rows but the first, which keeps the damage in the signature
    // file. A good signature whose comment names another file, or none, is refused too; otherwise
    // one signed file could be passed off as another.
    QByteArray content;
    // Unreadable stands for a broken form. The three-line case searches for a line end from just
    // before the last one: in "a\nb\nc\nd\n" it finds position 5 and keeps the first 6 characters.
    // The overlong case adds as many line ends as the limit allows in total, so it exceeds the
    // limit by the length of the valid text.
    TRefusal refusal;
  } cases[] = {
      {"changed content", valid, "Version=11\r\nLauncherVer=6\r\n", TRefusal::ContentChanged},
      {"another key", stranger.SignatureOf(kDescriptor, kName), kDescriptor, TRefusal::UnknownKey},
      {"another file's signature", key.SignatureOf(kDescriptor, QStringLiteral("update12.list")), kDescriptor,
       TRefusal::OtherFile},
      {"a comment naming no file",
       signing::FormatSignature(
           signing::Sign(key.SecretKey(), signing::TSignedContent::OfBytes(kDescriptor), "signed by hand")),
       kDescriptor, TRefusal::OtherFile},
      {"a changed trusted comment",
       WithLine(valid, 2, "trusted comment: timestamp:1797500000\tfile:version.ini\thashed"), kDescriptor,
       TRefusal::CommentChanged},
      {"the signature of another content", WithLine(valid, 1, key.SignatureOf("other", kName).split('\n')[1]),
       kDescriptor, TRefusal::ContentChanged},
      {"empty", "", kDescriptor, TRefusal::Unreadable},
      {"an HTML error page", "<html><body>404 Not Found</body></html>\n", kDescriptor, TRefusal::Unreadable},
      {"three lines", valid.left(valid.lastIndexOf('\n', valid.size() - 2) + 1), kDescriptor, TRefusal::Unreadable},
      {"signature not base64", WithLine(valid, 1, "RU**not base64**"), kDescriptor, TRefusal::Unreadable},
      {"signature cut short", WithLine(valid, 1, valid.split('\n')[1].left(40)), kDescriptor, TRefusal::Unreadable},
      {"unknown algorithm", WithLine(valid, 1, ("Xx" + QByteArray::fromBase64(valid.split('\n')[1]).mid(2)).toBase64()),
       kDescriptor, TRefusal::Unreadable},
      {"no trusted comment line", WithLine(valid, 2, "comment: timestamp:1"), kDescriptor, TRefusal::Unreadable},
      {"global signature cut short", WithLine(valid, 3, valid.split('\n')[3].left(20)), kDescriptor,
       TRefusal::Unreadable},
      {"too long", valid + QByteArray(signing::MaxSignatureFileBytes, '\n'), kDescriptor, TRefusal::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Check(c.signature, {key.PublicKey()}, c.content).refusal, c.refusal);
  }
}

TEST(SignatureCheck, NoKeysTakeNothing) {
  const TTestSigningKey key;
  // An empty list refuses a good signature as one of an unknown key; having no keys does not
  // switch the check off.
  EXPECT_EQ(Check(key.SignatureOf(kDescriptor, kName), {}).refusal, TRefusal::UnknownKey);
}

TEST(SignatureCheck, AFileIsHashedFromDiskAsItsBytesAre) {
  const TTestSigningKey key;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("launcher.exe"));
  // Larger than one read, so the hash is fed piece by piece.
  QByteArray content(3 * 1024 * 1024 + 17, 'L');
  // One odd byte at 1 MiB makes the order of the pieces matter: with 'L' throughout, swapped
  // pieces of equal size would give the same hash.
  content[1024 * 1024] = 'x';
  {
    // The inner block closes the file, so its bytes are written out before it is signed by its
    // path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  key.SignFile(path);
  QFile signature(path + QStringLiteral(".minisig"));
  ASSERT_TRUE(signature.open(QIODevice::ReadOnly));
  const QByteArray text = signature.readAll();
  EXPECT_TRUE(signing::CheckSignature(text, {key.PublicKey()}, QStringLiteral("launcher.exe"),
                                      signing::TSignedContent::OfFile(path))
                  .Taken());
  // A file that cannot be read is an exception, not a refusal, so a caller has to be ready for
  // both.
  EXPECT_THROW(signing::CheckSignature(text, {key.PublicKey()}, QStringLiteral("launcher.exe"),
                                       signing::TSignedContent::OfFile(folder.filePath(QStringLiteral("gone")))),
               signing::TSigningError);
}

TEST(PublicKeys, AKeyIsReadFromItsLineOrItsFileAndNamedAsMinisignNamesIt) {
  // A key minisign made, whose id begins with a zero nibble: minisign prints
  // it without the leading zero.
  const QByteArray line = "RWSwArOcKnp/CLZPoTHagT7w2LGeT4hc9oNIMolDuMdEcj338ROP/G34";
  const QByteArray file = "untrusted comment: minisign public key 87F7A2A9CB302B0\n" + line + "\n";
  // The bare line and the whole file are accepted, with LF or CR LF. The copy is there because
  // replace changes the array it is called on.
  for (const QByteArray& text : {line, file, line + "\r\n", QByteArray(file).replace("\n", "\r\n")}) {
    const signing::TPublicKey key = signing::ReadPublicKey(text);
    // The printed id has 15 digits instead of 16, because the leading zero is left out as minisign
    // does it.
    EXPECT_EQ(signing::KeyIdText(key.keyId), QStringLiteral("87F7A2A9CB302B0"));
    // Writing the key gives back the bare line in all four cases, without the comment or a line
    // end.
    EXPECT_EQ(signing::FormatPublicKey(key), line);
  }
}

TEST(PublicKeys, WhatIsNoKeyIsRefusedAndAListKeepsTheOthers) {
  const TTestSigningKey key;
  const QByteArray good = key.PublicKeyLine().toLatin1();
  const QByteArray encoded = QByteArray::fromBase64(good);
  // The bad keys are empty, too short, cut off, not base64, marked with another algorithm and
  // spread over too many lines. For the algorithm case the first two decoded bytes are replaced,
  // so the length stays right.
  for (const QByteArray& bad : {QByteArray(), QByteArray("RW"), good.left(50), QByteArray("not base64 !!"),
                                ("Xx" + encoded.mid(2)).toBase64(), QByteArray("two\nkeys\nhere")}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_THROW(signing::ReadPublicKey(bad), signing::TSigningError);
  }
  QStringList faults;
  const QList<signing::TPublicKey> keys =
      signing::ReadPublicKeyList(QStringLiteral("  %1   broken  ").arg(QString::fromLatin1(good)), faults);
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys[0].key, key.PublicKey().key);
  EXPECT_EQ(faults, QStringList{QStringLiteral("broken")});
}

TEST(TrustedComment, TheFieldsMinisignWritesAreRead) {
  // A field that is there but empty differs from a missing one: "file:" gives an empty name, a
  // comment without it gives none. A time that is a word or negative counts as missing, and of two
  // file fields the first is taken.
  const struct {
    QByteArray text;
    std::optional<qint64> timestamp;
    std::optional<QString> file;
  } cases[] = {
      {"timestamp:1797413628\tfile:update12.list\thashed", 1797413628, QStringLiteral("update12.list")},
      {"timestamp:1797413163\tfile:f", 1797413163, QStringLiteral("f")},
      {"a comment of the operator's own", std::nullopt, std::nullopt},
      {"timestamp:soon\tfile:", std::nullopt, QString()},
      {"timestamp:-5\tfile:a\tfile:b", std::nullopt, QStringLiteral("a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const signing::TTrustedComment comment = signing::ReadTrustedComment(c.text);
    EXPECT_EQ(comment.timestamp, c.timestamp);
    EXPECT_EQ(comment.file, c.file);
  }
}

}  // namespace
