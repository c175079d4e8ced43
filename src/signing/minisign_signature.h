#pragma once
// A minisign signature file (<file>.minisig):
//
//   untrusted comment: <anything>
//   <base64: algorithm "ED" (prehashed) or "Ed" (legacy), key id, signature>
//   trusted comment: <text>
//   <base64: the global signature>
//
// The signature covers the file's BLAKE2b-512 hash (prehashed, what minisign
// makes by default) or the file itself (legacy); the global signature covers
// the signature followed by the trusted comment, so the comment cannot be
// changed either.

#include "signing/minisign_key.h"
#include "signing/minisign_secret_key.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace signing {

inline constexpr qsizetype SignatureBytes = 64;
// What a signature file can hold and still be taken up.
inline constexpr qsizetype MaxSignatureFileBytes = 16384;

enum class TSignedForm { Prehashed, Legacy };

struct TSignature {
  TSignedForm form = TSignedForm::Prehashed;
  QByteArray keyId;            // KeyIdBytes
  QByteArray signature;        // SignatureBytes
  QByteArray trustedComment;   // the text after "trusted comment: "
  QByteArray globalSignature;  // SignatureBytes
  QByteArray untrustedComment = QByteArrayLiteral("signature from mirvane-publish secret key");
};

// Reads a signature file; raises TSigningError saying what is wrong with it.
TSignature ReadSignature(const QByteArray& text);

QByteArray FormatSignature(const TSignature& signature);

// What a file's content gives to sign or check, in either form: the content
// itself (legacy) or its hash (prehashed). A file is read piece by piece for
// its hash, whole for the legacy form.
class TSignedContent {
 public:
  static TSignedContent OfBytes(QByteArray bytes);
  // Raises TSigningError when the file cannot be read.
  static TSignedContent OfFile(const QString& path);

  QByteArray MessageFor(TSignedForm form) const;

  // Hands the content to `take` piece by piece, in order (a file is read
  // piece by piece); raises TSigningError when the file cannot be read.
  void Feed(const std::function<void(const char* data, qsizetype size)>& take) const;

 private:
  QString path_;
  QByteArray bytes_;
  bool inMemory_ = false;
};

// Signs `content` in the prehashed form, with `trustedComment` under the
// global signature.
TSignature Sign(const TSecretKey& key, const TSignedContent& content, const QByteArray& trustedComment);

enum class TVerdict {
  Valid,
  UnknownKey,      // signed by none of the keys given
  ContentChanged,  // the signature does not cover this content
  CommentChanged,  // the global signature does not cover the trusted comment
};

struct TVerification {
  TVerdict verdict = TVerdict::UnknownKey;
  TPublicKey key;  // the key that signed, when one of the given keys did
};

TVerification Verify(const TSignature& signature, const QList<TPublicKey>& keys, const TSignedContent& content);

}  // namespace signing
