/*
 * Duplicates written data; a buffer that fails in first_ never reaches second_.
 */
#include "pck/tee_stream.h"

void TTeeStream::Take(const void* buffer, int64_t count) {
  first_.WriteBuffer(buffer, count);
  second_.WriteBuffer(buffer, count);
}
