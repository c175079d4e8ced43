#pragma once
// The one door to libsodium for this layer: it is made ready before its
// first use, whichever thread comes first.

#include <QByteArray>

namespace signing {

// Makes libsodium ready (idempotent, safe from any thread); raises
// TSigningError when the library cannot start.
void RequireSodium();

// BLAKE2b with a 512-bit output, as minisign hashes what it signs in its
// prehashed form. Streams feed it piece by piece.
class TBlake2b512 {
 public:
  TBlake2b512();
  void Add(const char* data, qsizetype size);
  QByteArray Final();

 private:
  alignas(64) unsigned char state_[384];
};

// SHA-256, as a release manifest names the digest of each file it covers
// (the digest `sha256sum` prints, so an operator can check one by hand).
class TSha256 {
 public:
  TSha256();
  void Add(const char* data, qsizetype size);
  QByteArray Final();  // 32 bytes

 private:
  alignas(16) unsigned char state_[128];
};

}  // namespace signing
