#pragma once
// A minisign public key: the 8-byte key id that signatures name, and the
// Ed25519 key. Written as one base64 line ("RW..."), or as a public key file
// whose second line that is.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace signing {

inline constexpr qsizetype KeyIdBytes = 8;
inline constexpr qsizetype PublicKeyBytes = 32;

struct TPublicKey {
  QByteArray keyId;  // KeyIdBytes, as stored
  QByteArray key;    // PublicKeyBytes
};

// The key id as minisign prints it: the id read as a little-endian number,
// in upper-case hex digits without leading zeros.
QString KeyIdText(const QByteArray& keyId);

// Reads one key: its base64 line, or a whole public key file (untrusted
// comment line, then the base64 line). Raises TSigningError saying what is
// wrong with it.
TPublicKey ReadPublicKey(const QByteArray& text);

// The base64 line of `key`, as minisign writes it.
QByteArray FormatPublicKey(const TPublicKey& key);

// The keys of a setting that lists base64 lines separated by spaces (the
// launcher's UpdateKey). A word that is no key goes to `faults`; the others
// are read.
QList<TPublicKey> ReadPublicKeyList(const QString& words, QStringList& faults);

}  // namespace signing
