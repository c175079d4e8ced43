#pragma once
// A write-only stream that counts what passes through it and hashes it with
// MD5, so a member can be checked or hashed without holding it in memory.

#include "pck/stream.h"

#include <QCryptographicHash>

class TDigestSink : public TStream {
 public:
  TDigestSink() : hash_(QCryptographicHash::Md5) {}

  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  // Only reports the position (the byte count); the sink cannot be repositioned.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return written_; }
  void SetSize(int64_t) override;

  int64_t Written() const { return written_; }
  // 32 upper-case hexadecimal digits.
  QString Md5Hex() const;

 private:
  QCryptographicHash hash_;
  int64_t written_ = 0;
};
