#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/job/workers.hpp"

namespace corvane {
namespace {

// The first item is made only once the calling thread has called `waiting`
// (twice, or until a call fails): it comes while the item is being made, or
// the item waits out a deadline that only bounds a hang. A single item, or a
// single thread, is no exception: a job of one large picture reports too.
TEST(JobWorkers, WaitingIsCalledWhileAnItemIsLongInTheMaking) {
  struct Case {
    std::string_view what;
    std::size_t count;
    unsigned threads;
    int failing_call;  // 0: none fails
    std::string answer;
    std::vector<std::size_t> taken;
  };
  const Case cases[] = {
      {"calls until the item is made", 4, 3, 0, "", {0, 1, 2, 3}},
      {"a failed call stops the run", 4, 3, 1, "cancelled", {}},
      {"one thread", 4, 1, 0, "", {0, 1, 2, 3}},
      {"one item", 1, 3, 0, "", {0}},
      {"one item on one thread", 1, 1, 0, "", {0}},
      {"one item, a failed call", 1, 1, 1, "cancelled", {}},
  };
  for (const Case& c : cases) {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    const int calls_awaited = c.failing_call != 0 ? c.failing_call : 2;
    std::vector<std::size_t> taken;
    const auto make = [&](unsigned, std::size_t i) {
      if (i == 0) {
        std::unique_lock lock(mutex);
        called.wait_for(lock, std::chrono::minutes(2), [&] { return calls >= calls_awaited; });
      }
      return int(i);
    };
    const auto take = [&](std::size_t i, int) -> Status {
      taken.push_back(i);
      return {};
    };
    const auto waiting = [&]() -> Status {
      int now = 0;
      {
        std::lock_guard lock(mutex);
        now = ++calls;
      }
      called.notify_all();
      if (now == c.failing_call) return Error{Error::Cancelled{}};
      return {};
    };
    const Status status = job::run_in_order<int>(c.count, c.threads, c.threads, make, take, waiting);
    EXPECT_EQ(status ? "" : status.error().text(), c.answer) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
    std::lock_guard lock(mutex);
    EXPECT_GE(calls, calls_awaited) << c.what;
  }
}

// With room for one item, an item is made only once the item before it has
// been taken, as when the caller makes them itself: what a take does (a
// report the caller acts on) comes before the next item is made.
TEST(JobWorkers, WithRoomForOneEachItemIsMadeAfterTheOneBeforeIsTaken) {
  std::mutex mutex;
  std::vector<std::string> events;
  const auto note = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  const auto make = [&](unsigned, std::size_t i) {
    note("make " + std::to_string(i));
    return int(i);
  };
  const auto take = [&](std::size_t i, int) -> Status {
    note("take " + std::to_string(i));
    return {};
  };
  const auto waiting = []() -> Status { return {}; };
  ASSERT_TRUE(job::run_in_order<int>(3, 1, 1, make, take, waiting));
  EXPECT_THAT(events, testing::ElementsAre("make 0", "take 0", "make 1", "take 1", "make 2", "take 2"));
}

}  // namespace
}  // namespace corvane
