#include "signing/sodium.h"

#include "signing/signing_error.h"

#include <sodium.h>

namespace signing {

static_assert(sizeof(crypto_generichash_state) <= 384, "TBlake2b512 keeps libsodium's hash state in place");
static_assert(sizeof(crypto_hash_sha256_state) <= 128, "TSha256 keeps libsodium's hash state in place");

// sodium_init returns 0 on the first start and 1 when already started, so only a negative result
// is a failure.
void RequireSodium() {
  if (sodium_init() < 0) throw TSigningError{QStringLiteral("the signature library (libsodium) does not start")};
}

TBlake2b512::TBlake2b512() {
  RequireSodium();
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void TBlake2b512::Add(const char* data, qsizetype size) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_),
                            reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long long>(size));
}

QByteArray TBlake2b512::Final() {
  QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_),
                           reinterpret_cast<unsigned char*>(digest.data()), crypto_generichash_BYTES_MAX);
  return digest;
}

TSha256::TSha256() {
  RequireSodium();
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void TSha256::Add(const char* data, qsizetype size) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                            reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long long>(size));
}

QByteArray TSha256::Final() {
  QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                           reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

}  // namespace signing
