/*
 * Converts public keys between base64 text and their parts, which are cut from 42 decoded bytes at
 * fixed places; the list reader passes each word through the single-key reader, so both follow the
 * same rules.
 */
#include "signing/minisign_key.h"

#include "signing/minisign_text.h"
#include "signing/signing_error.h"

#include <QStringList>

namespace signing {

namespace {

// Signature algorithm, key id, key.
constexpr qsizetype kEncodedKeyBytes = 2 + KeyIdBytes + PublicKeyBytes;
const QByteArray kEd25519 = QByteArrayLiteral("Ed");

// Trimming first keeps blank lines around the key from counting as lines.
QByteArray KeyLine(const QByteArray& text) {
  const QList<QByteArray> lines = TextLines(text.trimmed());
  if (lines.size() == 1) return lines[0];
  if (lines.size() == 2 && lines[0].startsWith(UntrustedCommentPrefix)) return lines[1];
  throw TSigningError{QStringLiteral("a public key is one base64 line, or a key file of a comment line and that line")};
}

}  // namespace

// Starts at the last byte, which therefore becomes the highest: 01 02 followed by six zero bytes
// gives 0x201, printed as "201".
QString KeyIdText(const QByteArray& keyId) {
  quint64 number = 0;
  for (qsizetype i = keyId.size() - 1; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(keyId[i]);
  return QString::number(number, 16).toUpper();
}

TPublicKey ReadPublicKey(const QByteArray& text) {
  const QByteArray encoded = DecodeExactly(KeyLine(text), kEncodedKeyBytes, "public key");
  if (!encoded.startsWith(kEd25519)) throw TSigningError{QStringLiteral("the public key is not an Ed25519 key")};
  // DecodeExactly has fixed the total, so what follows the id is exactly PublicKeyBytes long.
  return {encoded.mid(2, KeyIdBytes), encoded.mid(2 + KeyIdBytes)};
}

QByteArray FormatPublicKey(const TPublicKey& key) { return (kEd25519 + key.keyId + key.key).toBase64(); }

QList<TPublicKey> ReadPublicKeyList(const QString& words, QStringList& faults) {
  QList<TPublicKey> keys;
  for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    try {
      keys.append(ReadPublicKey(word.toLatin1()));
    } catch (const TSigningError&) {
      faults.append(word);
    }
  }
  return keys;
}

}  // namespace signing
