/*
 * Judges a signature text against the keys, the content and the expected file name, and reports
 * the first reason for refusal. Text that cannot be read as a signature becomes a refusal, while
 * an error in reading the content passes on to the caller.
 */
#include "signing/signature_check.h"

#include "signing/signing_error.h"
#include "signing/trusted_comment.h"

namespace signing {

namespace {

TRefusal RefusalOf(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::Valid:
      return TRefusal::None;
    case TVerdict::UnknownKey:
      return TRefusal::UnknownKey;
    case TVerdict::ContentChanged:
      return TRefusal::ContentChanged;
    case TVerdict::CommentChanged:
      return TRefusal::CommentChanged;
  }
  // Reached only by a value outside the enum, which is then refused.
  return TRefusal::UnknownKey;
}

}  // namespace

TSignatureCheck CheckSignature(const QByteArray& signatureText, const QList<TPublicKey>& keys, const QString& fileName,
                               const TSignedContent& content) {
  TSignatureCheck check;
  TSignature signature;
  try {
    signature = ReadSignature(signatureText);
  } catch (const TSigningError& error) {
    check.refusal = TRefusal::Unreadable;
    check.fault = error.message;
    return check;
  }
  // Set before the verdict, so a refusal can still name the key id.
  check.keyId = signature.keyId;
  check.refusal = RefusalOf(Verify(signature, keys, content).verdict);
  if (!check.Taken()) return check;
  // Only a comment under a valid global signature is worth reading.
  const TTrustedComment comment = ReadTrustedComment(signature.trustedComment);
  check.namedFile = comment.file;
  check.timestamp = comment.timestamp;
  // A comment without a file field leaves the optional empty, which equals no name, so it is
  // refused as well.
  if (comment.file != fileName) check.refusal = TRefusal::OtherFile;
  return check;
}

}  // namespace signing
