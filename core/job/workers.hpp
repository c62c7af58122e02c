// Work of a pass spread over threads and taken back in order: items are made
// on any thread, then handed one by one, in the order of their numbers, to
// the job's thread, which reports progress, keeps warnings and writes. What a
// job makes therefore does not depend on how many threads made it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "core/job/job.hpp"

namespace corvane::job {

// The threads a job uses: `asked`, or for 0 one per processor the process
// may keep busy (see processors::usable).
unsigned thread_count(unsigned asked);

// The threads of a job's passes, each started the first time a pass needs it
// and kept until the job ends, so that a batch of many small files does not
// start threads again for each file. A pass's thread t is always the pool's
// thread t, which does one task at a time: what a pass keeps per thread (the
// blocks of ThreadBlocks::of(t), a drawer, a cache) is used by one thread at
// a time.
class Workers {
public:
  // At most `most` threads (at least one), none started yet.
  explicit Workers(unsigned most);
  // Ends the threads started; no task may be under way.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  unsigned most() const { return most_; }
  // The threads every pool of this process has started so far, each once.
  static std::uint64_t started_in_process();

  // Calls task(t) on thread t for every t in [0, m), while the caller goes
  // on, and gives m: n, at most most(), or where the system will start no
  // thread more, the threads started before (none, maybe). One run at a
  // time, each ended by finish().
  unsigned begin(unsigned n, std::function<void(unsigned)> task);
  // Returns once every call of the run begun last has returned.
  void finish();

private:
  struct Thread {
    std::condition_variable wake;
    bool asked = false;
  };
  void serve(unsigned t, Thread& thread);

  unsigned most_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::function<void(unsigned)> task_;
  unsigned busy_ = 0;  // calls of the run under way not yet returned
  bool ending_ = false;
  std::vector<std::unique_ptr<Thread>> threads_;
  std::vector<std::jthread> running_;  // last: they end first
};

// The blocks once more for each further thread, with faces of their own read
// from the same bytes: a face fills its glyph caches as it is read, so no two
// threads may share one. Fails only when a face that loaded once no longer
// parses, and with Error::Cancelled once `stop` is asked for.
Result<std::vector<std::vector<PreparedBlock>>> blocks_per_thread(std::span<const PreparedBlock> blocks,
                                                                  unsigned threads, std::stop_token stop = {});

// The blocks each thread of a pass shapes with: thread 0 the job's own, any
// further thread its own copy.
struct ThreadBlocks {
  std::span<const PreparedBlock> first;
  std::span<const std::vector<PreparedBlock>> others;

  unsigned threads() const { return unsigned(others.size()) + 1; }
  std::span<const PreparedBlock> of(unsigned thread) const { return thread == 0 ? first : others[thread - 1]; }
};

// How long the calling thread waits for the next item before it calls
// `keep_up` of run_in_order, and again after each call: often, since a
// keep_up makes a report only when one is due (report_again_after after the
// last), and so makes it at most this late.
inline constexpr std::chrono::milliseconds keep_up_every{25};

// What the calling thread does by default to keep up: nothing.
struct NoKeepingUp {
  Status operator()() const { return {}; }
};

// What the items of a run_in_order that are being made, or made and not yet
// taken, may hold together: at most `most` of what cost(i) counts for item i
// (bytes, say; asked again for the same i, it must answer the same).
struct ItemBudget {
  std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  std::function<std::uint64_t(std::size_t)> cost;  // empty: the items cost nothing
  // When set, hears how many items are held and what they cost together each
  // time an item is begun or taken.
  std::function<void(std::size_t items, std::uint64_t held)> watch;
};

// The part of a budget that items hold. An item fits while what is held with
// it stays within the budget, or when nothing else is held, so that an item
// over the whole budget still comes, alone.
class HeldBudget {
public:
  explicit HeldBudget(std::uint64_t most) : most_(most) {}

  bool fits(std::uint64_t cost) const { return held_ == 0 || (cost <= most_ && held_ <= most_ - cost); }
  void hold(std::uint64_t cost) {
    held_ += cost;
    ++items_;
  }
  void release(std::uint64_t cost) {
    held_ -= cost;
    --items_;
  }
  std::size_t items() const { return items_; }
  std::uint64_t held() const { return held_; }

private:
  std::uint64_t most_;
  std::uint64_t held_ = 0;
  std::size_t items_ = 0;
};

// The threads a run_in_order of `count` items on up to `threads` threads of
// `workers` makes them on: never more than there are items, and at least one.
inline unsigned threads_used(const Workers& workers, unsigned threads, std::size_t count) {
  return unsigned(std::clamp<std::uint64_t>(std::min<std::uint64_t>(threads, count), 1, workers.most()));
}

// Calls make(thread, i) for every i in [0, count) on threads_used of
// `workers`, and take(i, item) on the calling thread for i = 0, 1, … in
// turn. No more than `ahead` items are made or being made before their take
// has returned, and those within `budget`, so that memory stays bounded
// however far the makers run ahead and however many they are; with room for
// one, an item is made only once the one before it is taken. Items are begun
// in order, so that one waiting for room in the budget is not passed by
// smaller ones that would keep it waiting. The calling thread calls keep_up()
// after each take and, while it waits for an item that is long in the
// making, every keep_up_every, so that it can report progress meanwhile,
// however the time goes: given a `keep_up`, even a single item or a single
// thread is made on a thread of the pool; without one, a single thread's
// items are made on the calling thread, as thread 0. The threads the system
// will start make them when it will not start all; when it will start none,
// the calling thread makes them, as thread 0, and keeps up only between
// items. A failed take or keep_up stops the making and is the answer.
template <class Item, class Make, class Take, class KeepUp = NoKeepingUp>
Status run_in_order(Workers& workers, std::size_t count, unsigned threads, std::size_t ahead, Make&& make,
                    Take&& take, KeepUp&& keep_up = {}, const ItemBudget& budget = {}) {
  constexpr bool keeps_up = !std::is_same_v<std::remove_cvref_t<KeepUp>, NoKeepingUp>;
  const auto on_calling_thread = [&]() -> Status {
    for (std::size_t i = 0; i < count; ++i) {
      if (Status status = take(i, make(0u, i)); !status) return status;
      if (Status status = keep_up(); !status) return status;
    }
    return {};
  };
  threads = threads_used(workers, threads, count);
  if (count == 0 || (!keeps_up && threads == 1)) return on_calling_thread();
  ahead = std::clamp<std::size_t>(ahead, threads, count);
  std::vector<std::optional<Item>> slots(ahead);
  std::mutex mutex;
  std::condition_variable made;
  std::condition_variable taken;
  std::size_t next = 0;
  std::size_t next_taken = 0;
  bool stop = false;
  HeldBudget held(budget.most);
  const auto cost = [&](std::size_t i) -> std::uint64_t { return budget.cost ? budget.cost(i) : 0; };
  // Called with the mutex held.
  const auto tell_watch = [&] {
    if (budget.watch) budget.watch(held.items(), held.held());
  };

  // Whether the next item may be begun; asked with the mutex held.
  const auto room_for_next = [&] { return next < count && next < next_taken + ahead && held.fits(cost(next)); };

  const auto work = [&](unsigned thread) {
    for (;;) {
      std::size_t i = 0;
      bool room_left = false;
      {
        std::unique_lock lock(mutex);
        taken.wait(lock, [&] { return stop || next >= count || room_for_next(); });
        if (stop || next >= count) return;
        i = next++;
        held.hold(cost(i));
        tell_watch();
        room_left = room_for_next();
      }
      // A take that freed much of the budget woke one thread: it wakes the
      // next while there is room, so that no more are woken than can begin.
      if (room_left) taken.notify_one();
      Item item = make(thread, i);
      {
        std::lock_guard lock(mutex);
        slots[i % ahead] = std::move(item);
      }
      // Only the calling thread waits for items.
      made.notify_one();
    }
  };
  if (workers.begin(threads, work) == 0) {
    workers.finish();
    return on_calling_thread();
  }

  Status status;
  for (std::size_t i = 0; i < count && status; ++i) {
    std::unique_lock lock(mutex);
    while (status && !made.wait_for(lock, keep_up_every, [&] { return slots[i % ahead].has_value(); })) {
      lock.unlock();
      status = keep_up();
      lock.lock();
    }
    if (!status) break;
    Item item = std::move(*slots[i % ahead]);
    slots[i % ahead].reset();
    lock.unlock();
    status = take(i, std::move(item));
    lock.lock();
    next_taken = i + 1;
    held.release(cost(i));
    tell_watch();
    lock.unlock();
    taken.notify_one();
    // Items that each come soon may still keep the caller waiting together.
    if (status) status = keep_up();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  taken.notify_all();
  // The makers use what lives here until they return.
  workers.finish();
  return status;
}

}  // namespace corvane::job
