// What the application sees of the platform during a frame. Two hosts
// implement it: the GLFW window (window.hpp) and the headless host the tests
// drive frame by frame (headless.hpp). Nothing here knows the application.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/platform/input.hpp"

namespace corvane::platform {

enum class Appearance { None, Light, Dark };

enum class Cursor { Arrow, Text, Crosshair, Move, ResizeH, ResizeV, ResizeNWSE, ResizeNESW, Hand };

// Wakes the loop: a frame within `after`. Copyable, callable from any thread,
// harmless once the window is gone.
class Waker {
public:
  struct Target;
  Waker() = default;
  explicit Waker(std::shared_ptr<Target> target) : target_(std::move(target)) {}
  void request_repaint(std::chrono::milliseconds after = std::chrono::milliseconds(0)) const;

private:
  std::shared_ptr<Target> target_;
};

// The cursor the toolkit asks for in the current frame; the hosts show it
// when the application set none.
Cursor toolkit_cursor();

class Fonts;
class Textures;

class Host {
public:
  virtual ~Host() = default;

  // The system's light or dark preference as last read (never blocks).
  virtual Appearance appearance() = 0;
  virtual bool focused() = 0;
  // Pixels per point of the screen the window is on (2 on a 2x screen).
  // The toolkit works in points; the host draws them at this density, which
  // is also the toolkit's framebuffer scale, and builds fonts for it.
  virtual float content_scale() = 0;

  // This frame's input; the application takes its shortcuts out before
  // drawing, the host hands the rest to the toolkit.
  virtual std::vector<InputEvent>& events() = 0;

  // A close of the window was asked for since the last frame.
  virtual bool close_requested() = 0;
  // Keeps the window open after a close request.
  virtual void cancel_close() = 0;
  // Closes the window for good after this frame.
  virtual void close() = 0;

  virtual Waker waker() = 0;
  void request_repaint(std::chrono::milliseconds after = std::chrono::milliseconds(0)) {
    waker().request_repaint(after);
  }

  virtual Fonts& fonts() = 0;
  virtual Textures& textures() = 0;

  virtual void set_cursor(Cursor cursor) = 0;
  virtual std::string clipboard() = 0;
  virtual void set_clipboard(const std::string& text) = 0;
};

}  // namespace corvane::platform
