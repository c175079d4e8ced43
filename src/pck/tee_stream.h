#pragma once
// A stream that passes everything written into it on to two streams, in
// order: a download can be kept and, in the same pass, inflated and hashed as
// it arrives.

#include "pck/sink_stream.h"

class TTeeStream : public TSinkStream {
 public:
  TTeeStream(TStream& first, TStream& second) : first_(first), second_(second) {}

 protected:
  // Writes the whole buffer into the first stream, then into the second; an
  // error of either is raised.
  void Take(const void* buffer, int64_t count) override;

 private:
  TStream& first_;
  TStream& second_;
};
