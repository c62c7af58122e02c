/*
 * Implements the waker's shared target and maps the toolkit's cursor to the host's. The target
 * keeps the earliest due time as an atomic tick count, where `none` means no deadline. request
 * lowers it by compare-exchange and calls the wake function, under the mutex, only when it lowered
 * it from a thread other than the loop's. The loop reads deadline() and clears a passed one with
 * take_due, and detach drops the wake function.
 */
#include "gui/platform/host.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "gui/platform/waker.hpp"

namespace corvane::platform {

// A default-made Waker has no target and does nothing.
void Waker::request_repaint(std::chrono::milliseconds after) const {
  if (target_) target_->request(after);
}

Waker::Target::Target(std::function<void()> wake) : wake_(std::move(wake)) {}

void Waker::Target::request(std::chrono::milliseconds after) {
  ++requests_;
  if (after <= std::chrono::milliseconds(0)) immediate_ = true;
  const Clock::rep due = (Clock::now() + std::max(after, std::chrono::milliseconds(0))).time_since_epoch().count();
  Clock::rep current = deadline_.load();
  // Retries when another thread changed the deadline. A due no earlier than the pending one, say
  // 50 ms against 20 ms, leaves it unchanged and wakes nothing.
  while (due < current) {
    if (deadline_.compare_exchange_weak(current, due)) {
      if (std::this_thread::get_id() != loop_thread_) {
        std::lock_guard lock(wake_mutex_);
        if (wake_) wake_();
      }
      return;
    }
  }
}

std::optional<Waker::Target::Clock::time_point> Waker::Target::deadline() const {
  const Clock::rep current = deadline_.load();
  if (current == none) return std::nullopt;
  return Clock::time_point(Clock::duration(current));
}

bool Waker::Target::take_due(Clock::time_point now) {
  Clock::rep current = deadline_.load();
  // Only one caller wins the exchange, so a passed deadline is reported once.
  while (current <= now.time_since_epoch().count()) {
    if (deadline_.compare_exchange_weak(current, none)) return true;
  }
  return false;
}

void Waker::Target::detach() {
  std::lock_guard lock(wake_mutex_);
  wake_ = nullptr;
}

Cursor toolkit_cursor() {
  switch (ImGui::GetMouseCursor()) {
    case ImGuiMouseCursor_TextInput: return Cursor::Text;
    case ImGuiMouseCursor_ResizeAll: return Cursor::Move;
    case ImGuiMouseCursor_ResizeNS: return Cursor::ResizeV;
    case ImGuiMouseCursor_ResizeEW: return Cursor::ResizeH;
    case ImGuiMouseCursor_ResizeNESW: return Cursor::ResizeNESW;
    case ImGuiMouseCursor_ResizeNWSE: return Cursor::ResizeNWSE;
    case ImGuiMouseCursor_Hand: return Cursor::Hand;
    // Any other toolkit cursor gives Arrow.
    default: return Cursor::Arrow;
  }
}

}  // namespace corvane::platform
