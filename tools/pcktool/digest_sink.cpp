/*
 * Hashes and counts bytes as they arrive and keeps none of them, so position and size are both the
 * byte count.
 */
#include "digest_sink.h"

int64_t TDigestSink::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  hash_.addData(QByteArrayView(static_cast<const char*>(buffer), static_cast<qsizetype>(count)));
  written_ += count;
  return count;
}

int64_t TDigestSink::Seek(int64_t offset, TSeekOrigin origin) {
  // After 10 bytes, Seek(0, Current) and Seek(10, Begin) both return 10, while Seek(4, Begin)
  // throws.
  const bool query = offset == 0 && origin == TSeekOrigin::Current;
  const bool stay = origin == TSeekOrigin::Begin && offset == written_;
  if (!query && !stay) throw EStreamError(QStringLiteral("a digest cannot be repositioned"));
  return written_;
}

void TDigestSink::SetSize(int64_t) { throw EStreamError(QStringLiteral("a digest cannot be resized")); }

QString TDigestSink::Md5Hex() const { return QString::fromLatin1(hash_.result().toHex().toUpper()); }
