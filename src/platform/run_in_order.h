#pragma once
// A pass over a run of items with the work spread over the cores: each item
// is read on the calling thread in order, worked on by an ordered pool, and
// its result taken on the calling thread in the same order, reading staying
// ahead of taking as far as the pool's limits let it.

#include "platform/ordered_pool.h"

#include <cstddef>
#include <exception>
#include <utility>

namespace platform {

// For items 0 .. count-1: `read(i)` gives the work of item i (a callable
// returning Result) and `take(i, result)` takes what it made; `bytes(i)` is
// what item i holds while it waits, known before it is read. What reading or
// the work raises reaches the caller at that item's place: every item before
// it has been taken, none after it is, and nothing after it is read. The
// pool lives for the call alone, so its threads are joined when it returns,
// whichever way.
template <typename Result, typename Bytes, typename Read, typename Take>
void RunInOrder(size_t count, TPoolLimits limits, Bytes&& bytes, Read&& read, Take&& take) {
  TOrderedPool<Result> pool(limits);
  size_t given = 0;
  for (size_t taken = 0; taken < count; ++taken) {
    while (given < count && pool.HasRoomFor(bytes(given))) {
      typename TOrderedPool<Result>::TWork work;
      try {
        work = read(given);
      } catch (...) {
        // Raised at its place among the results; nothing later is read.
        work = [error = std::current_exception()]() -> Result { std::rethrow_exception(error); };
        count = given + 1;
      }
      pool.Give(bytes(given), std::move(work));
      ++given;
    }
    take(taken, pool.Take());
  }
}

}  // namespace platform
