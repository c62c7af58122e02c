// A one-way channel from a worker thread to the GUI thread. The worker owns
// the Sender, the GUI polls the Receiver once per frame and never blocks.
// Values arrive in the order sent. Dropping the Sender without sending is how
// a worker that died says so; dropping the Receiver makes later sends no-ops,
// so a worker whose result nobody wants any more finishes quietly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

namespace corvane::platform {

// What a poll finds: nothing yet, a value, or a sender gone with nothing left.
struct NothingYet {};
struct Closed {};
template <class T>
using Polled = std::variant<NothingYet, T, Closed>;

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> values;
  bool sender_alive = true;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      hang_up();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { hang_up(); }

  // Ignored when the receiver is gone.
  void send(T value) const {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return;
      state_->values.push_back(std::move(value));
    }
    state_->arrived.notify_all();
  }

private:
  void hang_up() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->arrived.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
  // A receiver with no sender: every poll finds it closed.
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      hang_up();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { hang_up(); }

  // Never blocks: the GUI thread calls it while drawing a frame.
  Polled<T> try_receive() {
    if (!state_) return Closed{};
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Blocks up to `timeout`; for threads that may wait (tests, headless
  // drivers), never for the GUI thread.
  Polled<T> receive_for(std::chrono::milliseconds timeout) {
    if (!state_) return Closed{};
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait_for(lock, timeout,
                             [&] { return !state_->values.empty() || !state_->sender_alive; });
    return take_locked();
  }

private:
  Polled<T> take_locked() {
    if (!state_->values.empty()) {
      Polled<T> polled{std::in_place_index<1>, std::move(state_->values.front())};
      state_->values.pop_front();
      return polled;
    }
    if (!state_->sender_alive) return Closed{};
    return NothingYet{};
  }

  void hang_up() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    // Values nobody will read are freed now rather than with the last sender.
    state_->values.clear();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace corvane::platform
