/*
 * Serves reads and writes from one byte array through a single shared position, so what was just
 * written can be read only after seeking back.
 */
#include "pck/memory_stream.h"

#include <algorithm>
#include <cstring>

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // A seek may leave the position past the end; the bytes available then count as 0, and so does
  // the read.
  const int64_t available = std::max<int64_t>(0, data_.size() - position_);
  const int64_t n = std::clamp<int64_t>(count, 0, available);
  if (n > 0) std::memcpy(buffer, data_.constData() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  // With 10 bytes held and the position at 20, writing 5 grows the buffer to 25.
  if (end > data_.size()) data_.resize(static_cast<qsizetype>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? position_ : data_.size();
  if (base + offset < 0) throw EStreamError(QStringLiteral("Seek before the start of a memory stream"));
  position_ = base + offset;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<qsizetype>(size));
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::Assign(QByteArray bytes) {
  data_ = std::move(bytes);
  position_ = 0;
}
