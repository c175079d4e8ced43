#pragma once
// A minisign secret key file, as `minisign -G` writes it: the Ed25519 secret
// key with its key id, protected by a password through scrypt unless the key
// was made without one (`-W`).

#include "signing/minisign_key.h"

#include <QByteArray>

#include <functional>

namespace signing {

struct TSecretKey {
  QByteArray keyId;  // KeyIdBytes
  QByteArray key;    // libsodium's 64-byte Ed25519 secret key (seed, then public key)

  TPublicKey PublicKey() const;
};

// Whether the key file `text` is protected by a password (without reading
// the rest of it).
bool NeedsPassword(const QByteArray& text);

// Reads the key file `text`; `password` is asked for only when the key is
// protected by one. Raises TSigningError when the file is no secret key, or
// the password is wrong (the key's own checksum does not match).
TSecretKey ReadSecretKey(const QByteArray& text, const std::function<QByteArray()>& password);

}  // namespace signing
