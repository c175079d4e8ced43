#pragma once
// Reads a stream through a 64 KiB buffer, for formats made of many small
// records (a file table of 100,000 members is 200,000 reads otherwise).

#include "pck/stream.h"

#include <vector>

class TBufferedReader {
 public:
  explicit TBufferedReader(TStream& stream) : stream_(stream), buffer_(65536) {}

  // Reads up to `count` bytes; fewer only at the end of the stream.
  int64_t Read(void* out, int64_t count);
  // Skips `count` bytes; false when the stream ends first.
  bool Skip(int64_t count);

 private:
  TStream& stream_;
  std::vector<char> buffer_;
  int64_t begin_ = 0;
  int64_t end_ = 0;

  bool Refill();
};
