#pragma once
// The key pair the signature fuzz target checks against, the same in every
// run, so that the seeds signed with it stay valid from run to run.

#include "fuzz_support.h"
#include "signing/minisign_secret_key.h"

#include <sodium.h>

namespace fuzz {

inline signing::TSecretKey FixedSigningKey() {
  if (sodium_init() < 0) Fail("sodium_init() >= 0", __FILE__, __LINE__);
  unsigned char seed[crypto_sign_SEEDBYTES] = {};
  for (size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(i * 7 + 1);
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  QByteArray secret(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
  crypto_sign_seed_keypair(publicKey, reinterpret_cast<unsigned char*>(secret.data()), seed);
  return {QByteArray("fuzzkey!"), secret};
}

// What the seeds sign, under the file name the check asks for.
inline const QByteArray& SignedFuzzContent() {
  static const QByteArray content("Version=12\r\nLauncherVer=6\r\n");
  return content;
}
inline QString SignedFuzzName() { return QStringLiteral("version.ini"); }

}  // namespace fuzz
