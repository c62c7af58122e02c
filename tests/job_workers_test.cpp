#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/job/workers.hpp"
#include "tests/pace.hpp"

namespace corvane {
namespace {

// The first item is made only once the calling thread has called `keep_up`
// (twice, or until a call fails): it comes while the item is being made, or
// the item waits out a deadline that only bounds a hang, one for all the
// cases, so that a run in which keep_up is never called ends, in 20 s in a
// release build.
// A single item, or a single thread, is no exception: a job of one large
// picture reports too.
TEST(JobWorkers, KeepUpIsCalledWhileAnItemIsLongInTheMaking) {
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
  const auto deadline = std::chrono::steady_clock::now() + paced(std::chrono::seconds(20));
  for (const Case& c : cases) {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    const int calls_awaited = c.failing_call != 0 ? c.failing_call : 2;
    std::vector<std::size_t> taken;
    const auto make = [&](unsigned, std::size_t i) {
      if (i == 0) {
        std::unique_lock lock(mutex);
        called.wait_until(lock, deadline, [&] { return calls >= calls_awaited; });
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
    job::Workers workers(c.threads);
    const Status status = job::run_in_order<int>(workers, c.count, c.threads, c.threads, make, take, waiting);
    EXPECT_EQ(status ? "" : status.error().text(), c.answer) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
    std::lock_guard lock(mutex);
    EXPECT_GE(calls, calls_awaited) << c.what;
  }
}

// Items that each come at once may still keep the caller waiting together:
// keep_up comes after each take too, and a failed one stops the run there.
TEST(JobWorkers, KeepUpComesAfterEachTake) {
  for (unsigned threads : {1u, 3u}) {
    std::vector<std::size_t> taken;
    const auto make = [](unsigned, std::size_t i) { return int(i); };
    const auto take = [&](std::size_t i, int) -> Status {
      taken.push_back(i);
      return {};
    };
    // Called on the calling thread, as the takes are.
    const auto keep_up = [&]() -> Status {
      if (taken.size() == 2) return Error{Error::Cancelled{}};
      return {};
    };
    job::Workers workers(threads);
    const Status status = job::run_in_order<int>(workers, 5, threads, threads, make, take, keep_up);
    EXPECT_EQ(status ? "" : status.error().text(), "cancelled") << threads << " threads";
    EXPECT_THAT(taken, testing::ElementsAre(0u, 1u)) << threads << " threads";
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
  job::Workers workers(1);
  ASSERT_TRUE(job::run_in_order<int>(workers, 3, 1, 1, make, take, waiting));
  EXPECT_THAT(events, testing::ElementsAre("make 0", "take 0", "make 1", "take 1", "make 2", "take 2"));
}

// An item fits while what is held with it stays within the budget, or when
// nothing else is held.
TEST(JobWorkers, AnItemFitsWithinTheBudgetOrAlone) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string_view what;
    std::uint64_t budget;
    std::vector<std::uint64_t> held;
    std::uint64_t released;  // of what is held
    std::uint64_t cost;
    bool fits;
  };
  const Case cases[] = {
      {"nothing held", 10, {}, 0, 4, true},
      {"up to the budget", 10, {2, 4}, 0, 4, true},
      {"one past it", 10, {2, 4}, 0, 5, false},
      {"once an item is released", 10, {2, 4}, 2, 6, true},
      {"over the whole budget, alone", 10, {}, 0, 11, true},
      {"over the whole budget, with another held", 10, {1}, 0, 11, false},
      {"once everything is released", 10, {1}, 1, 11, true},
      {"the largest costs do not wrap", most, {most - 1}, 0, 2, false},
  };
  for (const Case& c : cases) {
    job::HeldBudget budget(c.budget);
    for (std::uint64_t cost : c.held) budget.hold(cost);
    budget.release(c.released);
    EXPECT_EQ(budget.fits(c.cost), c.fits) << c.what;
  }
}

// Items of declared cost made on four threads within a budget of 10. The
// item at `long_item` is long in the making: its make returns only once the
// caller has waited for it, so that the other threads could begin any item
// the budget let in meanwhile. Whenever an item is begun, it and the items
// begun and not yet taken together cost no more than the budget, or it is
// alone; the items are taken in order as they were made, and a failed take
// or waiting is the answer. The deadline only bounds a run that hangs.
TEST(JobWorkers, ItemsBeingMadeTogetherStayWithinTheirBudget) {
  constexpr std::uint64_t budget = 10;
  constexpr std::size_t nothing = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::string_view what;
    std::vector<std::uint64_t> costs;
    std::size_t long_item;
    std::size_t failing_take;  // `nothing`: no take fails
    bool refuse_waiting;       // while the long item is being made
    std::string answer;
    std::vector<std::size_t> taken;
  };
  const Case cases[] = {
      {"two fit together, not three", {6, 4, 6, 4, 6, 4}, 0, nothing, false, "", {0, 1, 2, 3, 4, 5}},
      {"one over the budget comes alone", {3, 20, 3, 3}, 1, nothing, false, "", {0, 1, 2, 3}},
      {"one over the budget first", {20, 1, 1}, 0, nothing, false, "", {0, 1, 2}},
      {"costing nothing", {0, 0, 0, 0, 0}, 0, nothing, false, "", {0, 1, 2, 3, 4}},
      {"a failed take stops the making", {6, 4, 6, 4}, 0, 1, false, "take 1 failed", {0, 1}},
      {"a refused waiting stops the making", {3, 20, 3}, 1, nothing, true, "cancelled", {0}},
  };
  const auto deadline = std::chrono::steady_clock::now() + paced(std::chrono::seconds(20));
  for (const Case& c : cases) {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    std::optional<int> long_item_begun;  // the calls made by then
    std::set<std::size_t> held;          // begun and not yet taken
    std::vector<std::string> overruns;
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    const auto make = [&](unsigned, std::size_t i) {
      std::unique_lock lock(mutex);
      held.insert(i);
      std::uint64_t together = 0;
      for (std::size_t h : held) together += c.costs[h];
      if (together > budget && held.size() > 1) overruns.push_back("item " + std::to_string(i) + " begun beside others");
      if (i == c.long_item) {
        long_item_begun = calls;
        called.wait_until(lock, deadline, [&] { return calls > *long_item_begun; });
      }
      return i * 10;
    };
    const auto take = [&](std::size_t i, std::size_t item) -> Status {
      std::lock_guard lock(mutex);
      taken.emplace_back(i, item);
      held.erase(i);
      if (i == c.failing_take) return Error::message("take " + std::to_string(i) + " failed");
      return {};
    };
    const auto waiting = [&]() -> Status {
      {
        std::lock_guard lock(mutex);
        ++calls;
        if (c.refuse_waiting && long_item_begun) {
          called.notify_all();
          return Error{Error::Cancelled{}};
        }
      }
      called.notify_all();
      if (std::chrono::steady_clock::now() > deadline) return Error::message("gave up waiting");
      return {};
    };
    const job::ItemBudget costs{budget, [&](std::size_t i) { return c.costs[i]; }, {}};
    job::Workers workers(4);
    const Status status = job::run_in_order<std::size_t>(workers, c.costs.size(), 4, 4, make, take, waiting, costs);
    EXPECT_EQ(status ? "" : status.error().text(), c.answer) << c.what;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (std::size_t i : c.taken) expected.emplace_back(i, i * 10);
    EXPECT_EQ(taken, expected) << c.what;
    EXPECT_THAT(overruns, testing::IsEmpty()) << c.what;
  }
}

// A job's passes and files run on one pool of threads. A run makes its items
// on no more threads than it has items, a thread of the pool is started the
// first time a run needs it and serves every later run, and a run's thread t
// is always the same thread, so that what a pass keeps per thread is used by
// one thread alone.
TEST(JobWorkers, EachThreadOfThePoolIsStartedOnceAndKeepsItsNumber) {
  struct Run {
    std::size_t count;
    unsigned threads;
    std::uint64_t started;  // by the pool so far, once the run is over
  };
  const Run runs[] = {
      {1, 3, 1},  // one item: one thread, however many are asked for
      {6, 2, 2},  {1, 3, 2}, {9, 3, 3}, {9, 3, 3}, {2, 3, 3},
      {9, 5, 3},  // never more than the pool's
  };
  const std::uint64_t before = job::Workers::started_in_process();
  job::Workers workers(3);
  EXPECT_EQ(job::Workers::started_in_process(), before);
  std::mutex mutex;
  std::map<unsigned, std::set<std::thread::id>> made_on;  // by a run's thread number
  for (const Run& run : runs) {
    const std::string what = std::to_string(run.count) + " items on " + std::to_string(run.threads) + " threads";
    std::set<unsigned> numbers;
    const auto make = [&](unsigned thread, std::size_t i) {
      std::lock_guard lock(mutex);
      numbers.insert(thread);
      made_on[thread].insert(std::this_thread::get_id());
      return int(i);
    };
    std::vector<std::size_t> taken;
    const auto take = [&](std::size_t i, int) -> Status {
      taken.push_back(i);
      return {};
    };
    // Keeping up, every run is made on the pool's threads.
    const auto keep_up = []() -> Status { return {}; };
    ASSERT_TRUE(job::run_in_order<int>(workers, run.count, run.threads, run.threads, make, take, keep_up)) << what;
    EXPECT_EQ(taken.size(), run.count) << what;
    EXPECT_EQ(job::Workers::started_in_process() - before, run.started) << what;
    EXPECT_LT(*numbers.rbegin(), std::min<std::size_t>(run.count, workers.most())) << what;
  }
  std::set<std::thread::id> threads;
  for (const auto& [number, ids] : made_on) {
    EXPECT_EQ(ids.size(), 1u) << "thread " << number;
    threads.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(threads.size(), made_on.size());
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

}  // namespace
}  // namespace corvane
