#include "signing/minisign_signature.h"

#include "signing/minisign_text.h"
#include "signing/signing_error.h"
#include "signing/sodium.h"

#include <QFile>

#include <sodium.h>

namespace signing {

namespace {

// The two marks differ only in letter case, so they must be compared exactly.
const QByteArray kPrehashed = QByteArrayLiteral("ED");
const QByteArray kLegacy = QByteArrayLiteral("Ed");
constexpr qsizetype kEncodedSignatureBytes = 2 + KeyIdBytes + SignatureBytes;
// 1 << 20 is 1 MiB, the largest piece of a file held in memory while it is hashed.
constexpr qint64 kReadPiece = 1 << 20;

const unsigned char* Bytes(const QByteArray& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// No place for the length is passed, since an Ed25519 signature always fills its 64 bytes.
QByteArray SignBytes(const TSecretKey& key, const QByteArray& message) {
  QByteArray signature(SignatureBytes, Qt::Uninitialized);
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(message),
                       static_cast<unsigned long long>(message.size()), Bytes(key.key));
  return signature;
}

// libsodium reads 64 signature bytes and 32 key bytes without being told their sizes, so shorter
// arrays must not get here. ReadSignature and ReadPublicKey ensure this through DecodeExactly.
bool Covers(const QByteArray& signature, const QByteArray& message, const QByteArray& publicKey) {
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), static_cast<unsigned long long>(message.size()),
                                     Bytes(publicKey)) == 0;
}

QByteArray WholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TSigningError{path + QStringLiteral(": cannot be read (") + file.errorString() + QLatin1Char(')')};
  return file.readAll();
}

}  // namespace

TSignature ReadSignature(const QByteArray& text) {
  // Refuses overlong text before any of it is split or decoded.
  if (text.size() > MaxSignatureFileBytes)
    throw TSigningError{QStringLiteral("a signature file of %1 bytes is too long").arg(text.size())};
  const QList<QByteArray> lines = TextLines(text);
  // TextLines drops one empty part at the end, so a final line end is fine, but a further blank
  // line makes five lines and is refused.
  if (lines.size() != 4 || !lines[0].startsWith(UntrustedCommentPrefix) || !lines[2].startsWith(TrustedCommentPrefix))
    throw TSigningError{
        QStringLiteral("not a minisign signature (four lines: untrusted comment, signature, trusted "
                       "comment, global signature)")};
  const QByteArray encoded = DecodeExactly(lines[1], kEncodedSignatureBytes, "signature");
  const QByteArray algorithm = encoded.left(2);
  if (algorithm != kPrehashed && algorithm != kLegacy)
    throw TSigningError{QStringLiteral("the signature is of an unknown kind")};
  TSignature signature;
  signature.form = algorithm == kPrehashed ? TSignedForm::Prehashed : TSignedForm::Legacy;
  signature.keyId = encoded.mid(2, KeyIdBytes);
  signature.signature = encoded.mid(2 + KeyIdBytes);
  // sizeof counts the closing zero: "trusted comment: " has 17 characters, sizeof gives 18, and 18
  // - 1 skips just the prefix. The rest is kept unchanged, because the global signature covers
  // these bytes.
  signature.trustedComment = lines[2].mid(qsizetype(sizeof TrustedCommentPrefix) - 1);
  signature.globalSignature = DecodeExactly(lines[3], SignatureBytes, "global signature");
  signature.untrustedComment = lines[0].mid(qsizetype(sizeof UntrustedCommentPrefix) - 1);
  return signature;
}

// Neither comment may contain a line break, or ReadSignature would no longer find four lines.
QByteArray FormatSignature(const TSignature& signature) {
  const QByteArray algorithm = signature.form == TSignedForm::Prehashed ? kPrehashed : kLegacy;
  return UntrustedCommentPrefix + signature.untrustedComment + '\n' +
         (algorithm + signature.keyId + signature.signature).toBase64() + '\n' + TrustedCommentPrefix +
         signature.trustedComment + '\n' + signature.globalSignature.toBase64() + '\n';
}

TSignedContent TSignedContent::OfBytes(QByteArray bytes) {
  TSignedContent content;
  content.bytes_ = std::move(bytes);
  // The flag, not the length of the bytes, tells the two sources apart, so empty content in memory
  // is not mistaken for a file.
  content.inMemory_ = true;
  return content;
}

// Only the path is kept. The file is opened anew at each MessageFor call, so a file that cannot be
// opened raises there.
TSignedContent TSignedContent::OfFile(const QString& path) {
  TSignedContent content;
  content.path_ = path;
  return content;
}

QByteArray TSignedContent::MessageFor(TSignedForm form) const {
  if (form == TSignedForm::Legacy) return inMemory_ ? bytes_ : WholeFile(path_);
  TBlake2b512 hash;
  Feed([&hash](const char* data, qsizetype size) { hash.Add(data, size); });
  return hash.Final();
}

void TSignedContent::Feed(const std::function<void(const char* data, qsizetype size)>& take) const {
  if (inMemory_) {
    take(bytes_.constData(), bytes_.size());
    return;
  }
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly))
    throw TSigningError{path_ + QStringLiteral(": cannot be read (") + file.errorString() + QLatin1Char(')')};
  QByteArray piece(kReadPiece, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(piece.data(), kReadPiece);
    if (got < 0)
      throw TSigningError{path_ + QStringLiteral(": cannot be read (") + file.errorString() + QLatin1Char(')')};
    if (got == 0) break;
    take(piece.constData(), got);
  }
}

TSignature Sign(const TSecretKey& key, const TSignedContent& content, const QByteArray& trustedComment) {
  RequireSodium();
  TSignature signature;
  signature.form = TSignedForm::Prehashed;
  signature.keyId = key.keyId;
  signature.signature = SignBytes(key, content.MessageFor(TSignedForm::Prehashed));
  signature.trustedComment = trustedComment;
  // Must follow the line that sets the content signature, which is part of the message signed
  // here.
  signature.globalSignature = SignBytes(key, signature.signature + trustedComment);
  return signature;
}

TVerification Verify(const TSignature& signature, const QList<TPublicKey>& keys, const TSignedContent& content) {
  RequireSodium();
  for (const TPublicKey& key : keys) {
    // The id only selects the key. The first key with that id decides, and later keys with the
    // same id are not tried.
    if (key.keyId != signature.keyId) continue;
    if (!Covers(signature.signature, content.MessageFor(signature.form), key.key))
      return {TVerdict::ContentChanged, key};
    if (!Covers(signature.globalSignature, signature.signature + signature.trustedComment, key.key))
      return {TVerdict::CommentChanged, key};
    return {TVerdict::Valid, key};
  }
  // The defaults stand for UnknownKey and an empty key. With no matching id, or no keys at all,
  // the content is never read.
  return {};
}

}  // namespace signing
