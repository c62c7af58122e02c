// Work of a pass spread over threads and taken back in order: items are made
// on any thread, then handed one by one, in the order of their numbers, to
// the job's thread, which reports progress, keeps warnings and writes. What a
// job makes therefore does not depend on how many threads made it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "core/job/job.hpp"

namespace corvane::job {

// The threads a job uses: `asked`, or one per processor for 0.
unsigned thread_count(unsigned asked);

// The blocks once more for each further thread, with faces of their own read
// from the same bytes: a face fills its glyph caches as it is read, so no two
// threads may share one. Fails only when a face that loaded once no longer
// parses.
Result<std::vector<std::vector<PreparedBlock>>> blocks_per_thread(std::span<const PreparedBlock> blocks,
                                                                  unsigned threads);

// The blocks each thread of a pass shapes with: thread 0 the job's own, any
// further thread its own copy.
struct ThreadBlocks {
  std::span<const PreparedBlock> first;
  std::span<const std::vector<PreparedBlock>> others;

  unsigned threads() const { return unsigned(others.size()) + 1; }
  std::span<const PreparedBlock> of(unsigned thread) const { return thread == 0 ? first : others[thread - 1]; }
};

// How long the calling thread waits for the next item before it calls
// `waiting` of run_in_order, and again after each call.
inline constexpr std::chrono::milliseconds waiting_call_every{250};

// What the calling thread does by default while it waits: nothing.
struct NothingWhileWaiting {
  Status operator()() const { return {}; }
};

// Calls make(thread, i) for every i in [0, count) on `threads` threads, and
// take(i, item) on the calling thread for i = 0, 1, … in turn. No more than
// `ahead` items are made or being made before their take has returned, so
// that memory stays bounded however far the makers run ahead; with room for
// one, an item is made only once the one before it is taken. While the calling
// thread waits for an item that is long in the making, it calls waiting()
// every waiting_call_every, so that it can report progress meanwhile: given
// a `waiting`, even a single item or a single thread is made on a thread of
// its own. A failed take or waiting stops the making and is the answer.
template <class Item, class Make, class Take, class Waiting = NothingWhileWaiting>
Status run_in_order(std::size_t count, unsigned threads, std::size_t ahead, Make&& make, Take&& take,
                    Waiting&& waiting = {}) {
  constexpr bool calls_while_waiting = !std::is_same_v<std::remove_cvref_t<Waiting>, NothingWhileWaiting>;
  threads = std::max(threads, 1u);
  if (count == 0 || (!calls_while_waiting && (threads == 1 || count == 1))) {
    for (std::size_t i = 0; i < count; ++i) {
      if (Status status = take(i, make(0u, i)); !status) return status;
    }
    return {};
  }
  ahead = std::max<std::size_t>(ahead, threads);
  std::vector<std::optional<Item>> slots(ahead);
  std::mutex mutex;
  std::condition_variable made;
  std::condition_variable taken;
  std::size_t next = 0;
  std::size_t next_taken = 0;
  bool stop = false;

  const auto work = [&](unsigned thread) {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        taken.wait(lock, [&] { return stop || next >= count || next < next_taken + ahead; });
        if (stop || next >= count) return;
        i = next++;
      }
      Item item = make(thread, i);
      {
        std::lock_guard lock(mutex);
        slots[i % ahead] = std::move(item);
      }
      // Only the calling thread waits for items.
      made.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work, t);

  Status status;
  for (std::size_t i = 0; i < count && status; ++i) {
    std::unique_lock lock(mutex);
    while (status && !made.wait_for(lock, waiting_call_every, [&] { return slots[i % ahead].has_value(); })) {
      lock.unlock();
      status = waiting();
      lock.lock();
    }
    if (!status) break;
    Item item = std::move(*slots[i % ahead]);
    slots[i % ahead].reset();
    lock.unlock();
    status = take(i, std::move(item));
    lock.lock();
    next_taken = i + 1;
    lock.unlock();
    // One item taken makes room for one more.
    taken.notify_one();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  taken.notify_all();
  return status;
}

}  // namespace corvane::job
