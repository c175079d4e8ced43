// What an update server, a mirror or a network in between hands the launcher
// as a signature (<file>.minisig), and what an operator's settings hold as a
// key, read by the signature and key readers: the signature file, the public
// key (UpdateKey), the secret key file (mirvane-publish --sign) and the
// trusted comment.
//
// Always: no crash or sanitizer report; a reader either refuses with
// TSigningError or returns parts of exactly their sizes, which written again
// read back the same; the check of a signature never raises for content in
// memory, and takes only what the fixed key signed over the fixed content
// under the fixed name; a timestamp read is never negative.
#include "fuzz_signing_key.h"
#include "fuzz_support.h"
#include "signing/minisign_key.h"
#include "signing/minisign_secret_key.h"
#include "signing/minisign_signature.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "signing/trusted_comment.h"

namespace {

void CheckSignatureReader(const QByteArray& input) {
  signing::TSignature signature;
  try {
    signature = signing::ReadSignature(input);
  } catch (const signing::TSigningError&) {
    return;
  }
  FUZZ_CHECK(signature.keyId.size() == signing::KeyIdBytes);
  FUZZ_CHECK(signature.signature.size() == signing::SignatureBytes);
  FUZZ_CHECK(signature.globalSignature.size() == signing::SignatureBytes);
  FUZZ_CHECK(!signature.trustedComment.contains('\n'));
  const signing::TSignature again = signing::ReadSignature(signing::FormatSignature(signature));
  FUZZ_CHECK(again.form == signature.form && again.keyId == signature.keyId && again.signature == signature.signature &&
             again.trustedComment == signature.trustedComment && again.globalSignature == signature.globalSignature);
}

void CheckVerdict(const QByteArray& input) {
  const signing::TSecretKey key = fuzz::FixedSigningKey();
  const signing::TSignatureCheck check = signing::CheckSignature(
      input, {key.PublicKey()}, fuzz::SignedFuzzName(), signing::TSignedContent::OfBytes(fuzz::SignedFuzzContent()));
  if (check.Taken()) {
    FUZZ_CHECK(check.keyId == key.keyId);
    FUZZ_CHECK(check.namedFile == fuzz::SignedFuzzName());
  }
  if (check.timestamp) FUZZ_CHECK(*check.timestamp >= 0);
}

void CheckPublicKeyReader(const QByteArray& input) {
  try {
    const signing::TPublicKey key = signing::ReadPublicKey(input);
    FUZZ_CHECK(key.keyId.size() == signing::KeyIdBytes && key.key.size() == signing::PublicKeyBytes);
    const signing::TPublicKey again = signing::ReadPublicKey(signing::FormatPublicKey(key));
    FUZZ_CHECK(again.keyId == key.keyId && again.key == key.key);
  } catch (const signing::TSigningError&) {
  }
  QStringList faults;
  const QString words = QString::fromLatin1(input);
  const QList<signing::TPublicKey> keys = signing::ReadPublicKeyList(words, faults);
  FUZZ_CHECK(keys.size() + faults.size() == words.split(u' ', Qt::SkipEmptyParts).size());
}

void CheckSecretKeyReader(const QByteArray& input) {
  try {
    // No password is tried: scrypt at an input's own limits is no finding.
    const signing::TSecretKey key = signing::ReadSecretKey(
        input, []() -> QByteArray { throw signing::TSigningError(QStringLiteral("no password while fuzzing")); });
    FUZZ_CHECK(key.keyId.size() == signing::KeyIdBytes && key.key.size() == 64);
  } catch (const signing::TSigningError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = fuzz::InputBytes(data, size);
  CheckSignatureReader(input);
  CheckVerdict(input);
  CheckPublicKeyReader(input);
  CheckSecretKeyReader(input);
  const signing::TTrustedComment comment = signing::ReadTrustedComment(input);
  if (comment.timestamp) FUZZ_CHECK(*comment.timestamp >= 0);
  return 0;
}
