// The loop's side of Waker: the earliest repaint asked for, and how to wake a
// loop that sleeps. Shared between the host and every copy of its Waker, so it
// outlives the window; after detach() requests are still taken but wake no one.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "gui/platform/host.hpp"

namespace corvane::platform {

struct Waker::Target {
  using Clock = std::chrono::steady_clock;

  // `wake` interrupts the loop's wait from another thread; the loop's own
  // thread never needs it, since the loop reads the deadline before it waits.
  explicit Target(std::function<void()> wake = {});

  void request(std::chrono::milliseconds after);
  // The earliest repaint asked for and not yet served.
  std::optional<Clock::time_point> deadline() const;
  // Serves a due deadline: true when one was due at `now`.
  bool take_due(Clock::time_point now);
  // Whether a repaint was asked for at once since the last call: a worker's
  // result or a state change, which gets the settling frames, unlike a
  // repaint timed for later (the focused window's tick, a caret's blink).
  bool take_immediate() { return immediate_.exchange(false); }
  int requests() const { return requests_.load(); }
  // No more waking; called before the window system goes away.
  void detach();

private:
  static constexpr Clock::rep none = Clock::duration::max().count();
  std::atomic<Clock::rep> deadline_{none};
  std::atomic<int> requests_{0};
  std::atomic<bool> immediate_{false};
  std::thread::id loop_thread_ = std::this_thread::get_id();
  std::mutex wake_mutex_;
  std::function<void()> wake_;
};

}  // namespace corvane::platform
