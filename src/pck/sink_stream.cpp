/*
 * Hands each written buffer to Take and counts it only once Take returns, so a raise leaves the
 * count unchanged.
 */
#include "pck/sink_stream.h"

int64_t TSinkStream::Read(void*, int64_t) { return 0; }

int64_t TSinkStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  Take(buffer, count);
  taken_ += count;
  return count;
}

int64_t TSinkStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Position and size are both taken_, so offset 0 from Current or End stays put.
  const bool stays = origin == TSeekOrigin::Begin ? offset == taken_ : offset == 0;
  if (!stays) throw EStreamError(QStringLiteral("A stream that only takes what is written cannot move"));
  return taken_;
}

void TSinkStream::SetSize(int64_t) {
  throw EStreamError(QStringLiteral("A stream that only takes what is written cannot change its size"));
}
