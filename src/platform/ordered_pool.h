#pragma once
// Work read in order, done on every core and taken in order: the few threads
// an operation owns while it hashes or packs many files, and joins before it
// goes on.
//
// The owner gives work items one after another from its own thread, each
// with the bytes it holds (what was read for it and what it makes); idle
// threads start the oldest item not yet started; Take hands back the oldest
// result, waiting for it, or raises what its work raised. Whatever order the
// threads finish in, the owner sees the results, and the errors, in the order
// it gave the work.
//
// Memory stays bounded: the items given and not yet taken hold at most the
// byte budget beyond the largest of them (HasRoomFor), so one large file
// passes without the budget being raised for all, and small ones keep the
// other cores busy meanwhile.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {

// The cores this process may run on (its affinity, where the host tells it);
// at least 1.
unsigned UsableCores();

struct TPoolLimits {
  // Threads that do the work; the owner's thread only reads and takes.
  unsigned workers = UsableCores();
  // Bytes the items waiting to be taken may hold beyond the largest of them.
  int64_t bytes = 8 * 1024 * 1024;
  // Items waiting to be taken, whatever their size: small ones cost more than
  // their bytes.
  size_t items = 1024;
};

template <typename Result>
class TOrderedPool {
 public:
  using TWork = std::function<Result()>;

  explicit TOrderedPool(TPoolLimits limits) : limits_(limits) {
    if (limits_.workers == 0) limits_.workers = 1;
    if (limits_.items == 0) limits_.items = 1;
    threads_.reserve(limits_.workers);
    for (unsigned i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { Work(); });
  }

  // Work not yet started is dropped, work running is finished, the threads
  // are joined.
  ~TOrderedPool() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    workGiven_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  TOrderedPool(const TOrderedPool&) = delete;
  TOrderedPool& operator=(const TOrderedPool&) = delete;

  // Whether an item of `bytes` may be given now: always when nothing waits
  // to be taken, otherwise while the items, this one included, hold no more
  // than the budget beyond the largest of them.
  bool HasRoomFor(int64_t bytes) const {
    const std::lock_guard lock(mutex_);
    if (items_.empty()) return true;
    if (items_.size() >= limits_.items) return false;
    const int64_t largest = std::max(*sizes_.rbegin(), bytes);
    return heldBytes_ + bytes - largest <= limits_.bytes;
  }

  // Queues `work`, which holds `bytes`, behind the items given before it.
  void Give(int64_t bytes, TWork work) {
    auto item = std::make_unique<TItem>();
    item->bytes = bytes;
    item->work = std::move(work);
    {
      const std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
      sizes_.insert(bytes);
      heldBytes_ += bytes;
    }
    workGiven_.notify_one();
  }

  // Nothing waits to be taken.
  bool Empty() const {
    const std::lock_guard lock(mutex_);
    return items_.empty();
  }

  // The result of the oldest item given and not taken, once its work is
  // done; raises what the work raised instead. Raises std::logic_error when
  // nothing waits to be taken.
  Result Take() {
    std::unique_ptr<TItem> item;
    {
      std::unique_lock lock(mutex_);
      if (items_.empty()) throw std::logic_error("TOrderedPool::Take: nothing was given");
      workDone_.wait(lock, [this] { return items_.front()->done; });
      item = PopFront();
    }
    if (item->error) std::rethrow_exception(item->error);
    return std::move(*item->result);
  }

 private:
  struct TItem {
    int64_t bytes = 0;
    TWork work;
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };

  TPoolLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable workGiven_;
  std::condition_variable workDone_;
  // Given and not yet taken, oldest first; the first `started_` of them have
  // been started by a thread.
  std::deque<std::unique_ptr<TItem>> items_;
  size_t started_ = 0;
  // The bytes of every item in items_, to find the largest.
  std::multiset<int64_t> sizes_;
  int64_t heldBytes_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      workGiven_.wait(lock, [this] { return closing_ || started_ < items_.size(); });
      if (closing_) return;
      TItem& item = *items_[started_++];
      lock.unlock();
      try {
        item.result.emplace(item.work());
      } catch (...) {
        item.error = std::current_exception();
      }
      // What the work held (the bytes read for it) goes now, not when taken.
      item.work = nullptr;
      lock.lock();
      item.done = true;
      workDone_.notify_all();
    }
  }

  // Under the lock: the oldest item, which has been started.
  std::unique_ptr<TItem> PopFront() {
    std::unique_ptr<TItem> item = std::move(items_.front());
    items_.pop_front();
    --started_;
    sizes_.erase(sizes_.find(item->bytes));
    heldBytes_ -= item->bytes;
    return item;
  }
};

}  // namespace platform
