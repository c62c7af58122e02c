// The headless host: a toolkit context with no window and no GL, driven frame
// by frame by the tests through the same input queue as the real window.
#pragma once

#include <functional>
#include <memory>

#include "gui/platform/host.hpp"
#include "gui/platform/item_log.hpp"

struct ImGuiContext;

namespace corvane::platform {

class HeadlessHost final : public Host {
public:
  explicit HeadlessHost(float width = 1440, float height = 900);
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // One frame: rebuilds the fonts when asked, takes the frame's share of the
  // input queue, runs `body` between NewFrame and Render.
  void frame(const std::function<void(Host&)>& body);
  // Frames until the input queue is empty and the mouse state is delivered,
  // plus `extra` more (at most 100 in all).
  void frames(const std::function<void(Host&)>& body, int extra = 2);

  // Input, as the window would give it.
  void push(InputEvent event) { queue_.push(event); }
  void key(int key, int mods = 0);  // a press then a release
  void type(std::u32string_view text);
  void mouse_move(float x, float y);
  void mouse_button(int button, bool down);
  void click(float x, float y);  // move, press in one frame, release in the next
  bool click(std::string_view label);  // clicks the item noted under `label`; false when none
  void wheel(float dy);

  void set_appearance(Appearance appearance) { appearance_ = appearance; }
  void set_focused(bool focused) { focused_ = focused; }
  void request_close() { close_requested_ = true; }

  bool closed() const { return closed_; }
  bool close_cancelled() const { return close_cancelled_; }
  const ItemLog& items() const { return items_; }
  Cursor cursor() const { return cursor_; }
  int repaint_requests() const;

  Appearance appearance() override { return appearance_; }
  bool focused() override { return focused_; }
  std::vector<InputEvent>& events() override { return events_; }
  bool close_requested() override { return close_requested_; }
  void cancel_close() override { close_cancelled_ = true; }
  void close() override { closed_ = true; }
  Waker waker() override;
  Fonts& fonts() override;
  Textures& textures() override;
  void set_cursor(Cursor cursor) override { cursor_ = cursor; }
  std::string clipboard() override { return clipboard_; }
  void set_clipboard(const std::string& text) override { clipboard_ = text; }

private:
  struct State;
  std::unique_ptr<State> state_;
  ImGuiContext* context_ = nullptr;
  InputQueue queue_;
  std::vector<InputEvent> events_;
  ItemLog items_;
  Appearance appearance_ = Appearance::None;
  bool focused_ = true;
  bool close_requested_ = false;
  bool close_cancelled_ = false;
  bool closed_ = false;
  Cursor cursor_ = Cursor::Arrow;
  std::string clipboard_;
};

}  // namespace corvane::platform
