#pragma once
// A stream that passes everything written into it on to two streams, in
// order: a download can be kept and, in the same pass, inflated and hashed as
// it arrives.

#include "pck/stream.h"

class TTeeStream : public TStream {
 public:
  TTeeStream(TStream& first, TStream& second) : first_(first), second_(second) {}

  // Nothing can be read back.
  int64_t Read(void* buffer, int64_t count) override;
  // Writes the whole buffer into the first stream, then into the second; an
  // error of either is raised.
  int64_t Write(const void* buffer, int64_t count) override;
  // The position is the number of bytes written; only asking for it is
  // possible, any move raises EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return written_; }
  // Raises EStreamError: what both streams took cannot be taken back.
  void SetSize(int64_t size) override;

 private:
  TStream& first_;
  TStream& second_;
  int64_t written_ = 0;
};
