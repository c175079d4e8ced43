/*
 * Turns the text of a secret key file into a key id and key, or raises. The text is decoded into
 * one buffer, the password's protection is undone in place, the checksum is compared, and last the
 * key's two halves are compared. The order matters, because the checksum covers the unprotected
 * bytes and is itself stored in the protected part. The offsets below hold because the decoded
 * length is checked before anything is cut out.
 */
#include "signing/minisign_secret_key.h"

#include "signing/minisign_text.h"
#include "signing/signing_error.h"
#include "signing/sodium.h"

#include <sodium.h>

namespace signing {

namespace {

// The key file's binary part: algorithms, scrypt's salt and limits, then the
// part the password protects (key id, secret key, checksum).
constexpr qsizetype kSaltBytes = 32;
// The six bytes before the salt are three marks of two bytes: signature algorithm at 0, password
// protection at 2, checksum kind at 4.
constexpr qsizetype kSaltAt = 6;
constexpr qsizetype kOpsLimitAt = kSaltAt + kSaltBytes;
constexpr qsizetype kMemLimitAt = kOpsLimitAt + 8;
constexpr qsizetype kProtectedAt = kMemLimitAt + 8;
constexpr qsizetype kSecretBytes = 64;
constexpr qsizetype kChecksumBytes = 32;
constexpr qsizetype kProtectedBytes = KeyIdBytes + kSecretBytes + kChecksumBytes;
// The salt starts at 6, the limits at 38 and 46, and the protected part at 54 with 8 + 64 + 32 =
// 104 bytes, so the whole is 158 bytes.
constexpr qsizetype kKeyFileBytes = kProtectedAt + kProtectedBytes;

QByteArray DecodeKeyFile(const QByteArray& text) {
  const QList<QByteArray> lines = TextLines(text);
  // Lines after the second are ignored here, while the public key reader refuses them.
  if (lines.size() < 2 || !lines[0].startsWith(UntrustedCommentPrefix))
    throw TSigningError{QStringLiteral("not a minisign secret key file (a comment line, then the key)")};
  const QByteArray decoded = DecodeExactly(lines[1], kKeyFileBytes, "secret key");
  if (!decoded.startsWith("Ed")) throw TSigningError{QStringLiteral("the secret key is not an Ed25519 key")};
  if (decoded.mid(4, 2) != "B2") throw TSigningError{QStringLiteral("the secret key's checksum is of an unknown kind")};
  return decoded;
}

// Needs eight bytes from `at` on. Building the number byte by byte keeps the result independent of
// the host's byte order: 00 01 and six zero bytes give 256.
quint64 LittleEndianAt(const QByteArray& bytes, qsizetype at) {
  quint64 number = 0;
  for (qsizetype i = 7; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(bytes[at + i]);
  return number;
}

// Undoes the password's protection: the protected part was XORed with as
// many bytes of scrypt's output.
void Unprotect(QByteArray& decoded, const QByteArray& password) {
  QByteArray stream(kProtectedBytes, Qt::Uninitialized);
  const quint64 opsLimit = LittleEndianAt(decoded, kOpsLimitAt);
  const quint64 memLimit = LittleEndianAt(decoded, kMemLimitAt);
  // A wrong password does not fail here: it gives a different stream, and only the checksum shows
  // it later.
  if (crypto_pwhash_scryptsalsa208sha256(reinterpret_cast<unsigned char*>(stream.data()), kProtectedBytes,
                                         password.constData(), static_cast<unsigned long long>(password.size()),
                                         reinterpret_cast<const unsigned char*>(decoded.constData() + kSaltAt),
                                         opsLimit, static_cast<size_t>(memLimit)) != 0)
    throw TSigningError{QStringLiteral("the secret key's password could not be applied (not enough memory?)")};
  // XOR with the same stream both sets and undoes the protection, so running this twice would
  // scramble the key again.
  for (qsizetype i = 0; i < kProtectedBytes; ++i)
    decoded[kProtectedAt + i] = static_cast<char>(decoded[kProtectedAt + i] ^ stream[i]);
  // The stream and the key file together give the secret key, so the stream must not stay in
  // memory.
  sodium_memzero(stream.data(), static_cast<size_t>(stream.size()));
}

// Hashes the algorithm mark, the key id and the secret key, and leaves out the stored checksum
// behind them. The protected part must be plain by now.
QByteArray Checksum(const QByteArray& decoded) {
  unsigned char sum[kChecksumBytes];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kChecksumBytes);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(decoded.constData()), 2);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(decoded.constData() + kProtectedAt),
                            KeyIdBytes + kSecretBytes);
  crypto_generichash_final(&state, sum, kChecksumBytes);
  return QByteArray(reinterpret_cast<const char*>(sum), kChecksumBytes);
}

// The key's second half is the public key its first half (the seed) makes:
// a key without a password has no checksum, and this is what shows damage.
bool Consistent(const TSecretKey& key) {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  // Reads only the first 32 bytes, the seed. The secret key it rebuilds is not needed and is wiped
  // at once.
  crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(key.key.constData()));
  sodium_memzero(secretKey, sizeof secretKey);
  return key.key.right(PublicKeyBytes) == QByteArray(reinterpret_cast<const char*>(publicKey), PublicKeyBytes);
}

}  // namespace

TPublicKey TSecretKey::PublicKey() const { return {keyId, key.right(PublicKeyBytes)}; }

// The file's outer form is checked on the way, so text that is no key file raises instead of
// giving false.
bool NeedsPassword(const QByteArray& text) { return DecodeKeyFile(text).mid(2, 2) == "Sc"; }

TSecretKey ReadSecretKey(const QByteArray& text, const std::function<QByteArray()>& password) {
  RequireSodium();
  QByteArray decoded = DecodeKeyFile(text);
  const QByteArray kdf = decoded.mid(2, 2);
  // Two zero bytes mean no password. Any other mark must stop here, or bytes that are still
  // protected would be taken for a key.
  if (kdf == "Sc") {
    QByteArray given = password();
    Unprotect(decoded, given);
    sodium_memzero(given.data(), static_cast<size_t>(given.size()));
  } else if (kdf != QByteArray(2, '\0')) {
    throw TSigningError{QStringLiteral("the secret key is protected in an unknown way")};
  }
  const QByteArray checksum = decoded.mid(kProtectedAt + KeyIdBytes + kSecretBytes, kChecksumBytes);
  // minisign leaves the checksum of a key without a password empty.
  const bool unchecked = kdf != "Sc" && checksum == QByteArray(kChecksumBytes, '\0');
  // Damage to a protected key ends in the same mismatch as a wrong password, so the first message
  // covers both cases.
  if (!unchecked && Checksum(decoded) != checksum)
    throw TSigningError{kdf == "Sc" ? QStringLiteral("wrong password for the secret key")
                                    : QStringLiteral("the secret key is damaged (its checksum does not match)")};
  TSecretKey key{decoded.mid(kProtectedAt, KeyIdBytes), decoded.mid(kProtectedAt + KeyIdBytes, kSecretBytes)};
  // The key's parts were copied out just above, so the plain buffer can be wiped before the last
  // check may raise.
  sodium_memzero(decoded.data(), static_cast<size_t>(decoded.size()));
  if (!Consistent(key)) throw TSigningError{QStringLiteral("the secret key is damaged (its two halves do not match)")};
  return key;
}

}  // namespace signing
