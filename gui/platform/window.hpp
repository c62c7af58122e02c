// The real host: a GLFW window with an OpenGL 3 context and the toolkit's GLFW
// and OpenGL3 backends, run by an event-driven loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/platform/host.hpp"

namespace corvane::platform {

struct WindowOptions {
  std::string title;
  std::string class_name;  // X11 WM_CLASS
  // Inner sizes in points: on a screen of content scale 2 the window is
  // twice as many pixels wide, and it keeps its size in points when it moves
  // to a screen of another scale.
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  int icon_size = 0;  // square icon, pixels
  // The icon's RGBA pixels, straight alpha, row by row from the top; drawn
  // on a worker while the window opens.
  std::function<std::vector<std::uint8_t>()> icon;
};

// Source of the system's light or dark preference; read off the GUI thread.
// The default reads the XDG desktop portal over the session bus (none without one).
using AppearanceSource = std::function<Appearance()>;
AppearanceSource portal_appearance();

// The loop's rule for drawing when nothing new arrived. After input, a
// window event or a state change it draws `settle` more frames (a window
// sized by its contents appears only in its second frame), and then goes on
// while each frame still differs from the one before, at most `settle_limit`
// frames in all: an auto-sized window or a scrolled area can take several
// frames to settle, and one left half-settled would stay so until the next input.
struct Settling {
  static constexpr int settle = 2;
  static constexpr int settle_limit = 8;
  int extra = 0;
  int left = 0;

  // A frame is wanted: input, an immediate repaint or pending work.
  void woke();
  // Whether to draw a frame now that nothing new arrived, given whether the
  // last frame drawn differed from the one before it.
  bool another(bool last_changed);
};

// Opens the window and runs the loop until it closes. `create` runs once, on
// a worker while the window and its GL context are being made (the two take
// about as long), followed by the build of the interface font; it may use
// everything of the host but its textures, the clipboard and the focus, which
// wait for the window. Each frame, `before_frame` runs with the
// frame's input events before the toolkit sees them (the place to take
// shortcuts out), then `frame` between the toolkit's NewFrame and Render.
// Frames come only for input, window events, repaint requests when due, font
// changes, and the settling frames after each of those. Returns 0, or 1 after writing
// "Error: " and the toolkit's message to standard error when no window or GL
// context can be had.
int run(const WindowOptions& options, AppearanceSource appearance, const std::function<void(Host&)>& create,
        const std::function<void(Host&)>& before_frame, const std::function<void(Host&)>& frame);

}  // namespace corvane::platform
