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
// the item waits out a deadline that only bounds a hang.
TEST(JobWorkers, WaitingIsCalledWhileAnItemIsLongInTheMaking) {
  struct Case {
    std::string_view what;
    int failing_call;  // 0: none fails
    std::string answer;
    std::vector<std::size_t> taken;
  };
  const Case cases[] = {
      {"calls until the item is made", 0, "", {0, 1, 2, 3}},
      {"a failed call stops the run", 1, "cancelled", {}},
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
    const Status status = job::run_in_order<int>(4, 3, 3, make, take, waiting);
    EXPECT_EQ(status ? "" : status.error().text(), c.answer) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
    std::lock_guard lock(mutex);
    EXPECT_GE(calls, calls_awaited) << c.what;
  }
}

}  // namespace
}  // namespace corvane
