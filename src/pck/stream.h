#pragma once
// The generic byte stream that files, memory buffers and archives share.
//
// Read and Write move at most `count` bytes at the position and report how many
// they moved; the *Buffer forms insist on the whole count and raise otherwise.

#include "pck/stream_error.h"

#include <cstdint>

enum class TSeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Begin); }

  // Reads exactly `count` bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  // Writes all `count` bytes or raises EWriteError ("Stream write error").
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies exactly `count` bytes from `source` at its position, raising
  // EReadError when the source runs short. Returns the count.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// Little-endian fixed-width values at a stream's position.
uint32_t ReadUInt32(TStream& stream);
void WriteUInt32(uint32_t value, TStream& stream);
