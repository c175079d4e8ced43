/*
 * Makes a random Ed25519 key pair with libsodium and signs test content through the signing
 * module's own functions. SignFile passes a file's bytes to SignatureOf and writes the result
 * beside the file.
 */
#include "common/test_signing_key.h"

#include "signing/minisign_signature.h"
#include "signing/trusted_comment.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <stdexcept>

TTestSigningKey::TTestSigningKey() {
  // sodium_init returns 1 when it has run before, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
  secret_.keyId = QByteArray(signing::KeyIdBytes, Qt::Uninitialized);
  randombytes_buf(secret_.keyId.data(), static_cast<size_t>(secret_.keyId.size()));
  // This copy can go after the call, because libsodium's secret key ends with the public key.
  QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
  secret_.key = QByteArray(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                      reinterpret_cast<unsigned char*>(secret_.key.data()));
}

QString TTestSigningKey::PublicKeyLine() const { return QString::fromLatin1(signing::FormatPublicKey(PublicKey())); }

QByteArray TTestSigningKey::SignatureOf(const QByteArray& content, const QString& name, qint64 signedAt) const {
  return signing::FormatSignature(
      signing::Sign(secret_, signing::TSignedContent::OfBytes(content), signing::FormatTrustedComment(signedAt, name)));
}

void TTestSigningKey::SignFile(const QString& path, qint64 signedAt, const QString& name) const {
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the file to sign");
  // Without a `name`, "folder/a.zip" is signed as "a.zip", and its signature goes to
  // "folder/a.zip.minisig".
  const QByteArray signature =
      SignatureOf(source.readAll(), name.isEmpty() ? QFileInfo(path).fileName() : name, signedAt);
  QFile target(path + QStringLiteral(".minisig"));
  if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(signature) != signature.size())
    throw std::runtime_error("cannot write the signature");
}
