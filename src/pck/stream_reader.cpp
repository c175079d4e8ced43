/*
 * Serves small reads from a block refilled when begin_ reaches end_, so the stream's own position
 * runs ahead of the caller's by end_ - begin_ bytes.
 */
#include "pck/stream_reader.h"

#include <algorithm>
#include <cstring>

bool TBufferedReader::Refill() {
  const int64_t got = stream_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  begin_ = 0;
  end_ = std::max<int64_t>(got, 0);
  return end_ > 0;
}

int64_t TBufferedReader::Read(void* out, int64_t count) {
  auto* dest = static_cast<char*>(out);
  int64_t done = 0;
  while (done < count) {
    if (begin_ == end_ && !Refill()) break;
    const int64_t n = std::min(count - done, end_ - begin_);
    std::memcpy(dest + done, buffer_.data() + begin_, static_cast<size_t>(n));
    begin_ += n;
    done += n;
  }
  return done;
}

bool TBufferedReader::Skip(int64_t count) {
  const int64_t buffered = end_ - begin_;
  if (count <= buffered) {
    begin_ += count;
    return true;
  }
  // The stream already stands past the buffered bytes: with 10 buffered, skipping 30 moves it 20
  // further.
  const int64_t target = stream_.Position() + (count - buffered);
  begin_ = end_ = 0;
  if (target > stream_.Size()) return false;
  stream_.SetPosition(target);
  return true;
}
