// The ordered pool and the pass built on it: results and errors come back in
// the order the work was given whatever order the threads finish in, a stop
// part-way leaves no work running, and what waits to be taken stays within
// the byte budget beyond its largest item.
#include "platform/ordered_pool.h"
#include "platform/run_in_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using platform::RunInOrder;
using platform::TOrderedPool;
using platform::TPoolLimits;

namespace {

// An error that is no std::exception, as some callers raise.
struct TPlainError {
  int item;
};

// Later items take less time, so on several threads they finish first.
void WorkFor(int item, int count) { std::this_thread::sleep_for(std::chrono::microseconds(50 * (count - item))); }

// What one take gave: the value, or the error raised.
using TOutcome = std::variant<int, std::string, TPlainError>;

TOutcome TakeOne(TOrderedPool<int>& pool) {
  try {
    return pool.Take();
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (const TPlainError& error) {
    return error;
  }
}

}  // namespace

TEST(OrderedPool, ResultsAndErrorsComeBackInTheOrderGiven) {
  struct TCase {
    const char* what;
    unsigned workers;
    int count;
    std::set<int> failing;  // items whose work raises; odd ones a std::exception, even ones a plain error
  } cases[] = {
      {"one thread", 1, 40, {}},
      {"two threads", 2, 40, {}},
      {"more threads than cores", 8, 200, {}},
      {"errors among results", 3, 60, {0, 7, 8, 59}},
      {"every item fails", 2, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOrderedPool<int> pool(TPoolLimits{c.workers, 1 << 20, 1000});
    for (int i = 0; i < c.count; ++i) {
      const bool fails = c.failing.count(i) > 0;
      pool.Give(1, [i, fails, count = c.count]() -> int {
        WorkFor(i, count);
        if (fails && i % 2 == 1) throw std::runtime_error("item " + std::to_string(i));
        if (fails) throw TPlainError{i};
        return i * 10;
      });
    }
    for (int i = 0; i < c.count; ++i) {
      const TOutcome outcome = TakeOne(pool);
      if (c.failing.count(i) == 0) {
        EXPECT_EQ(std::get<int>(outcome), i * 10) << "item " << i;
      } else if (i % 2 == 1) {
        EXPECT_EQ(std::get<std::string>(outcome), "item " + std::to_string(i));
      } else {
        EXPECT_EQ(std::get<TPlainError>(outcome).item, i);
      }
    }
    EXPECT_TRUE(pool.Empty());
    EXPECT_THROW(pool.Take(), std::logic_error) << "nothing was given";
  }
}

// A pool that ends part-way (its owner stopped, or failed) waits for the
// work that runs and never starts the rest, however much was taken.
TEST(OrderedPool, EndingPartWayLeavesNoWorkRunningAndStartsNoMore) {
  for (const int taken : {0, 3, 50}) {
    SCOPED_TRACE(taken);
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    constexpr int kItems = 200;
    {
      TOrderedPool<int> pool(TPoolLimits{2, 1 << 20, 1000});
      for (int i = 0; i < kItems; ++i)
        pool.Give(1, [&, i] {
          ++started;
          ++running;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          --running;
          return i;
        });
      for (int i = 0; i < taken; ++i) EXPECT_EQ(pool.Take(), i);
    }
    EXPECT_EQ(running, 0);
    const int startedAtEnd = started;
    EXPECT_LT(startedAtEnd, kItems);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started, startedAtEnd) << "work dropped at the end started afterwards";
  }
}

TEST(OrderedPool, RoomIsTheBudgetBeyondTheLargestItemWaiting) {
  struct TCase {
    const char* what;
    std::vector<int64_t> waiting;
    int64_t next;
    bool room;
  } cases[] = {
      {"an empty pool takes any size", {}, 1'000'000, true},
      {"small items up to the budget beyond the largest", {50, 50}, 50, true},
      {"one byte beyond the budget", {50, 50, 50}, 1, false},
      {"a large item passes beside small ones", {30, 30}, 5000, true},
      {"small items beside a large one", {5000, 60}, 40, true},
      {"a second large item waits", {5000}, 4000, false},
      {"a large item waits for the small ones beyond the budget", {60, 50}, 5000, false},
      {"the item count is a limit of its own", {0, 0, 0, 0}, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOrderedPool<int> pool(TPoolLimits{1, 100, 4});
    for (const int64_t bytes : c.waiting) pool.Give(bytes, [] { return 0; });
    EXPECT_EQ(pool.HasRoomFor(c.next), c.room);
  }
}

// A pass over items of mixed sizes: every item is read once, in order, and
// taken in order; reading runs ahead of taking, but what has been read and
// not taken never holds more than the budget beyond its largest item.
TEST(RunInOrder, ReadsAheadWithinTheBudgetAndTakesInOrder) {
  constexpr int64_t kBudget = 1000;
  struct TCase {
    const char* what;
    std::vector<int64_t> sizes;
  } cases[] = {
      {"small items", std::vector<int64_t>(300, 37)},
      {"one large item among small ones", [] {
         std::vector<int64_t> sizes(200, 50);
         sizes[100] = 50'000;
         return sizes;
       }()},
      {"large items one after another", {40'000, 30'000, 50'000, 10, 10, 60'000}},
      {"items of the budget's size", std::vector<int64_t>(20, kBudget)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex mutex;
    std::multiset<int64_t> held;  // bytes read and not yet taken
    int64_t heldBytes = 0;
    int64_t worstBeyondLargest = 0;
    size_t mostAhead = 0;
    std::vector<size_t> readOrder;
    std::vector<size_t> takeOrder;
    const size_t count = c.sizes.size();
    RunInOrder<size_t>(
        count, TPoolLimits{2, kBudget, 1000}, [&](size_t i) { return c.sizes[i]; },
        [&](size_t i) {
          const std::lock_guard lock(mutex);
          readOrder.push_back(i);
          held.insert(c.sizes[i]);
          heldBytes += c.sizes[i];
          worstBeyondLargest = std::max(worstBeyondLargest, heldBytes - *held.rbegin());
          mostAhead = std::max(mostAhead, held.size());
          return [i] {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return i;
          };
        },
        [&](size_t i, size_t result) {
          const std::lock_guard lock(mutex);
          EXPECT_EQ(result, i);
          takeOrder.push_back(i);
          held.erase(held.find(c.sizes[i]));
          heldBytes -= c.sizes[i];
        });
    std::vector<size_t> expected(count);
    for (size_t i = 0; i < count; ++i) expected[i] = i;
    EXPECT_EQ(readOrder, expected);
    EXPECT_EQ(takeOrder, expected);
    EXPECT_LE(worstBeyondLargest, kBudget);
    EXPECT_GT(mostAhead, 1u) << "reading never ran ahead of taking";
  }
}

// Wherever a pass fails (reading an item, its work, or taking it), the items
// before it are taken, none after it, nothing after it is read, and no work
// runs once the call has returned.
TEST(RunInOrder, AFailureEndsThePassAtItsItem) {
  enum class TWhere { Read, Work, Take };
  struct TCase {
    const char* what;
    TWhere where;
    size_t failing;
  } cases[] = {
      {"reading the first item", TWhere::Read, 0},
      {"reading an item in the middle", TWhere::Read, 25},
      {"the work of an item in the middle", TWhere::Work, 25},
      {"the work of the last item", TWhere::Work, 59},
      {"taking an item in the middle", TWhere::Take, 25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr size_t kCount = 60;
    std::atomic<int> running{0};
    std::vector<size_t> read;
    std::vector<size_t> taken;
    try {
      RunInOrder<size_t>(
          kCount, TPoolLimits{2, 10, 1000}, [](size_t) { return 1; },
          [&](size_t i) {
            read.push_back(i);
            if (c.where == TWhere::Read && i == c.failing) throw TPlainError{static_cast<int>(i)};
            return [&, i] {
              ++running;
              std::this_thread::sleep_for(std::chrono::microseconds(300));
              --running;
              if (c.where == TWhere::Work && i == c.failing) throw TPlainError{static_cast<int>(i)};
              return i;
            };
          },
          [&](size_t i, size_t) {
            if (c.where == TWhere::Take && i == c.failing) throw TPlainError{static_cast<int>(i)};
            taken.push_back(i);
          });
      ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const TPlainError& error) {
      EXPECT_EQ(error.item, static_cast<int>(c.failing));
    }
    EXPECT_EQ(running, 0);
    ASSERT_EQ(taken.size(), c.failing);
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
    if (c.where == TWhere::Read) {
      EXPECT_EQ(read.back(), c.failing) << "an item after the failed read was read";
    }
  }
}
