/*
 * Keeps a pool of threads, each waiting on its own condition variable to run the one task of the
 * current run. begin starts missing threads under the mutex, sets the task and the busy count,
 * marks each thread as asked, and then wakes it. serve runs the task outside the lock and
 * decrements busy, and finish waits for busy to reach zero. blocks_per_thread gives each further
 * thread copies of the blocks with faces loaded anew.
 */
#include "core/job/workers.hpp"

#include <atomic>
#include <map>

#include "core/job/prepare.hpp"
#include "core/processors.hpp"
#include "core/threads.hpp"

namespace corvane::job {

unsigned thread_count(unsigned asked) { return asked != 0 ? asked : processors::usable(); }

namespace {

// This counter is shared by every pool and counts only threads that actually started.
std::atomic<std::uint64_t> threads_started{0};

}  // namespace

Workers::Workers(unsigned most) : most_(std::max(most, 1u)) {}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  // Clearing running_ joins the jthreads. Each thread must see ending_, set under the mutex above,
  // or the join would never return.
  for (const std::unique_ptr<Thread>& thread : threads_) thread->wake.notify_one();
  running_.clear();
}

std::uint64_t Workers::started_in_process() { return threads_started.load(); }

unsigned Workers::begin(unsigned n, std::function<void(unsigned)> task) {
  n = std::min(n, most_);
  {
    std::lock_guard lock(mutex_);
    while (running_.size() < n) {
      const unsigned t = unsigned(running_.size());
      // Each Thread is held by unique_ptr, so the reference captured by serve stays valid as
      // threads_ grows.
      Thread& thread = *threads_.emplace_back(std::make_unique<Thread>());
      std::jthread started;
      if (threads::start(started, [this, t, &thread] { serve(t, thread); }) != 0) {
        // Asked again by the next run: the limit may have eased by then.
        threads_.pop_back();
        // n drops to the threads already running. Asking for 4 with 2 running, a failure at the
        // third start gives 2.
        n = t;
        break;
      }
      running_.push_back(std::move(started));
      ++threads_started;
    }
    task_ = std::move(task);
    busy_ = n;
    // asked is set under the lock, so a thread not yet waiting still sees it through its wait
    // predicate.
    for (unsigned t = 0; t < n; ++t) threads_[t]->asked = true;
  }
  for (unsigned t = 0; t < n; ++t) threads_[t]->wake.notify_one();
  return n;
}

void Workers::finish() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
}

void Workers::serve(unsigned t, Thread& thread) {
  std::unique_lock lock(mutex_);
  for (;;) {
    thread.wake.wait(lock, [&] { return ending_ || thread.asked; });
    if (ending_) return;
    thread.asked = false;
    lock.unlock();
    // Left alone until finish() has seen every call return.
    task_(t);
    lock.lock();
    // Only the last call of the run to return wakes finish().
    if (--busy_ == 0) finished_.notify_one();
  }
}

namespace {

// Each face once per thread, however many blocks share it.
using FaceCopies = std::map<const Font*, SharedFont>;

Result<SharedFont> face_copy(const SharedFont& face, FaceCopies& copies) {
  // Copies are keyed by the original face's address, so blocks sharing a face share one copy.
  if (const auto found = copies.find(face.get()); found != copies.end()) return found->second;
  Result<SharedFont> copy = font::load(face->file, face->key, face->read_from);
  if (!copy) return copy;
  copies.emplace(face.get(), *copy);
  return copy;
}

Result<std::vector<PreparedBlock>> blocks_copy(std::span<const PreparedBlock> blocks, std::stop_token stop) {
  FaceCopies copies;
  std::vector<PreparedBlock> copied(blocks.begin(), blocks.end());
  for (PreparedBlock& block : copied) {
    if (stop.stop_requested()) return Error{Error::Cancelled{}};
    for (SharedFont& face : block.shaper.fonts) {
      Result<SharedFont> copy = face_copy(face, copies);
      if (!copy) return std::move(copy).error();
      face = std::move(*copy);
    }
  }
  share_shaper_tables(copied);
  return copied;
}

}  // namespace

Result<std::vector<std::vector<PreparedBlock>>> blocks_per_thread(std::span<const PreparedBlock> blocks,
                                                                  unsigned threads, std::stop_token stop) {
  std::vector<std::vector<PreparedBlock>> per_thread;
  // The loop starts at 1 because thread 0 keeps the originals. A thread count of 0 or 1 gives an
  // empty result.
  for (unsigned t = 1; t < threads; ++t) {
    Result<std::vector<PreparedBlock>> copy = blocks_copy(blocks, stop);
    if (!copy) return std::move(copy).error();
    per_thread.push_back(std::move(*copy));
  }
  return per_thread;
}

}  // namespace corvane::job
