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
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  int icon_size = 0;                 // square icon, pixels
  std::vector<std::uint8_t> icon;    // RGBA, straight alpha, row by row from the top
};

// Source of the system's light or dark preference; read off the GUI thread.
// The default reads the XDG desktop portal over the session bus (none without one).
using AppearanceSource = std::function<Appearance()>;
AppearanceSource portal_appearance();

// Opens the window and runs the loop until it closes. `create` runs once when
// the window and its context exist. Each frame, `before_frame` runs with the
// frame's input events before the toolkit sees them (the place to take
// shortcuts out), then `frame` between the toolkit's NewFrame and Render.
// Frames come only for input, window events, repaint requests when due, font
// changes, and two more after each of those. Returns 0, or 1 after writing
// "Error: " and the toolkit's message to standard error when no window or GL
// context can be had.
int run(const WindowOptions& options, AppearanceSource appearance, const std::function<void(Host&)>& create,
        const std::function<void(Host&)>& before_frame, const std::function<void(Host&)>& frame);

}  // namespace corvane::platform
