#pragma once
// A stream that only takes what is written into it, in order, and passes it
// on (to a hash, to two streams, through a chain): nothing can be read back,
// and its position, the count of bytes taken, cannot be moved.

#include "pck/stream.h"

class TSinkStream : public TStream {
 public:
  // Nothing can be read back: always 0.
  int64_t Read(void* buffer, int64_t count) final;
  // Takes the whole buffer (Take), or raises what Take raised.
  int64_t Write(const void* buffer, int64_t count) final;
  // Only asking for the position is possible; any move raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) final;
  int64_t Size() final { return taken_; }
  // Raises EStreamError: what was passed on cannot be taken back.
  void SetSize(int64_t size) final;

 protected:
  // Passes on `count` (> 0) bytes, or raises.
  virtual void Take(const void* buffer, int64_t count) = 0;
  // Counts from 0 again, for a sink that starts over.
  void ResetCount() { taken_ = 0; }

 private:
  int64_t taken_ = 0;
};
