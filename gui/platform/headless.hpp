// The headless host: a toolkit context with no window and no GL, driven frame
// by frame by the tests through the same input queue as the real window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/platform/host.hpp"
#include "gui/platform/item_log.hpp"

struct ImGuiContext;

namespace corvane::platform {

struct HeadlessOptions {
  float width = 1440, height = 900;  // the window's inner size, points
  float content_scale = 1;           // pixels per point of its screen
};

class HeadlessHost final : public Host {
public:
  explicit HeadlessHost(HeadlessOptions options);
  explicit HeadlessHost(float width = 1440, float height = 900)
      : HeadlessHost(HeadlessOptions{.width = width, .height = height}) {}
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  using FrameFn = std::function<void(Host&)>;

  // One frame, as the window runs it: swaps in a font atlas built since the
  // last frame (or builds the first one at once), takes the
  // frame's share of the input queue, runs `before`
  // (which may take shortcuts out of events()), hands the rest to the
  // toolkit, runs `body` between NewFrame and Render. After a close request
  // that `body` did not cancel, or close(), the host is closed and frames do
  // nothing.
  void frame(const FrameFn& body) { frame(nullptr, body); }
  void frame(const FrameFn& before, const FrameFn& body);
  // Frames until the input queue is empty, plus `extra` more (at most 100 in
  // all).
  void frames(const FrameFn& body, int extra = 2) { frames(nullptr, body, extra); }
  void frames(const FrameFn& before, const FrameFn& body, int extra = 2);

  // Input, as the window would give it.
  void push(InputEvent event) { queue_.push(event); }
  // A press then a release, with the modifier keys of `mods` pressed before
  // and released after, as a keyboard gives them.
  void key(int key, int mods = 0);
  void type(std::u32string_view text);
  // The same as a keyboard types it: each key's press, its character and its
  // release, with Shift around a capital; a character no key of a US layout
  // is read as comes alone, as the window passes it on.
  void type_keys(std::u32string_view text);
  // Pointer input is queued with the keys, as the window queues it: a press
  // and its release reach the toolkit in two frames, and moves after a press
  // or a release in the frame after it.
  void mouse_move(float x, float y);
  void mouse_button(int button, bool down);
  void click(float x, float y);  // move, press in one frame, release in the next
  bool click(std::string_view label);  // clicks the centre of the item noted under `label`; false when none
  void wheel(float dy);

  void set_appearance(Appearance appearance) { appearance_ = appearance; }
  void set_focused(bool focused) { focused_ = focused; }
  // The window moved to a screen of another density: from the next frame on
  // the toolkit draws at it and the fonts are built again for it; the
  // window's size in points stays.
  void set_content_scale(float scale);
  // The window resized to this inner size in points, from the next frame on.
  void resize(float width, float height);
  void request_close() { close_pending_ = true; }

  bool closed() const { return closed_; }
  bool close_cancelled() const { return close_cancelled_; }
  const ItemLog& items() const { return items_; }
  Cursor cursor() const { return cursor_; }
  int repaint_requests() const;

  Appearance appearance() override { return appearance_; }
  bool focused() override { return focused_; }
  float content_scale() override { return content_scale_; }
  std::vector<InputEvent>& events() override { return events_; }
  bool close_requested() override { return close_requested_; }
  void cancel_close() override { close_cancelled_ = true; }
  void close() override { closed_ = true; }
  Waker waker() override;
  Fonts& fonts() override;
  Textures& textures() override;
  void set_cursor(Cursor cursor) override {
    cursor_ = cursor;
    cursor_set_ = true;
  }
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
  float content_scale_ = 1;
  bool close_pending_ = false;
  bool close_requested_ = false;
  bool close_cancelled_ = false;
  bool closed_ = false;
  Cursor cursor_ = Cursor::Arrow;
  bool cursor_set_ = false;
  std::string clipboard_;
};

}  // namespace corvane::platform
