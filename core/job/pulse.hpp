// The job's reports as its caller hears them, and the last one made again
// while a step between two reports takes long (reading a large template,
// preparing thousands of blocks, subsetting a large face, writing a large
// picture): without it the caller would hear nothing, and could not cancel,
// until the step was done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "core/job/workers.hpp"
#include "core/threads.hpp"

namespace corvane::job {

class Pulse {
public:
  // Reports to `caller`, which outlives the pulse; an empty one hears
  // nothing and cannot cancel.
  explicit Pulse(const ProgressFn& caller);
  Pulse(const Pulse&) = delete;
  Pulse& operator=(const Pulse&) = delete;

  // Passes every report on to the caller, and keeps the last with the time
  // it was made; empty when the caller is.
  const ProgressFn& progress() const { return progress_; }
  // The last report again once report_again_after has passed since it was
  // made; nothing before the first. A refusal is Error::Cancelled.
  Status keep_up();

private:
  ProgressFn progress_;
  std::string stage_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  std::optional<std::chrono::steady_clock::time_point> made_at_;
};

// Does step(stop), a step that makes no reports and may take long, on a
// thread of its own while this one keeps the caller hearing from the job,
// and gives what the step gives. A refusal of a report made meanwhile asks
// the step to stop, and is the answer once it has: a step looks at `stop`
// between its items, so that only an item under way is finished. Without a
// caller, or a thread the system will start, the step is done on this
// thread.
template <class T, class Step>
Result<T> keeping_up(Pulse& pulse, Step&& step) {
  // At once too: a step that follows a long one would otherwise report
  // only once it had taken long itself.
  if (Status status = pulse.keep_up(); !status) return std::move(status).error();
  if (!pulse.progress()) return step(std::stop_token());
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Result<T>> done;
  std::jthread worker;
  const int refused = threads::start(worker, [&](std::stop_token stop) {
    Result<T> result = step(stop);
    std::lock_guard lock(mutex);
    done.emplace(std::move(result));
    finished.notify_one();
  });
  if (refused != 0) return step(std::stop_token());
  std::unique_lock lock(mutex);
  while (!finished.wait_for(lock, keep_up_every, [&] { return done.has_value(); })) {
    lock.unlock();
    if (Status status = pulse.keep_up(); !status) {
      worker.request_stop();
      worker.join();
      return std::move(status).error();
    }
    lock.lock();
  }
  return std::move(*done);
}

}  // namespace corvane::job
