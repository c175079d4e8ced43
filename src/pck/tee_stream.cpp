#include "pck/tee_stream.h"

int64_t TTeeStream::Read(void*, int64_t) { return 0; }

int64_t TTeeStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  first_.WriteBuffer(buffer, count);
  second_.WriteBuffer(buffer, count);
  written_ += count;
  return count;
}

int64_t TTeeStream::Seek(int64_t offset, TSeekOrigin origin) {
  const bool stays = origin == TSeekOrigin::Begin ? offset == written_ : offset == 0;
  if (!stays) throw EStreamError(QStringLiteral("A tee stream cannot move"));
  return written_;
}

void TTeeStream::SetSize(int64_t) { throw EStreamError(QStringLiteral("A tee stream cannot change its size")); }
