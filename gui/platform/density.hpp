// How the window's screen measures, and the arithmetic between its units.
// The interface is laid out in points; GLFW gives window sizes and the pointer
// in screen coordinates, which are points where the system scales (macOS,
// Wayland: the framebuffer has more pixels than the window has coordinates)
// and pixels where it does not (X11, Windows: the content scale alone tells
// the density). Nothing here asks the window system: the window passes in what
// GLFW and the toolkit's backend measured.
#pragma once

#include <optional>

namespace corvane::platform {

struct Density {
  float content_scale = 1;    // pixels per point
  float units_per_point = 1;  // screen coordinates per point
  bool operator==(const Density&) const = default;
};

// A screen's scale to the nearest quarter. Systems scale by quarters at the
// finest (1.25, 1.5, 2); X11 without Xft.dpi gives the screen's measured
// density instead, 100/96 for an Xvfb or a monitor's odd physical size,
// where nothing else on that desktop scales. Not a positive finite number: 1.
float in_quarters(float scale);

// The density of a window whose screen reports `content_scale`, `window_width`
// screen coordinates wide with a framebuffer `framebuffer_width` pixels wide
// (a size of 0, a window not yet shown, counts one coordinate a pixel).
Density density_of(float content_scale, int window_width, int framebuffer_width);

struct XY {
  float x = 0, y = 0;
  bool operator==(const XY&) const = default;
};

// What the toolkit is told of the window each frame.
struct PointsView {
  XY display;                 // the window's inner size, points
  XY framebuffer_scale;       // pixels per point
  std::optional<XY> pointer;  // points; none while the pointer is not known
  bool operator==(const PointsView&) const = default;
};

// The backend's measures of a frame, all in screen coordinates (`display`,
// `pointer`; `framebuffer_scale` pixels per screen coordinate), in points, so
// that the toolkit lays out in points and draws them at the density.
PointsView in_points(const Density& density, XY display, XY framebuffer_scale, std::optional<XY> pointer);

struct Extent {
  int width = 0, height = 0;
  bool operator==(const Extent&) const = default;
};

// The window's inner size and its minimum; a minimum of 0 is none.
struct WindowSizes {
  Extent size;
  Extent min;
  bool operator==(const WindowSizes&) const = default;
};

// Sizes in points as whole screen coordinates at `units_per_point`.
WindowSizes in_screen_units(const WindowSizes& points, float units_per_point);

// A window `size` screen coordinates large at `from` screen coordinates per
// point, resized to keep its size in points at `to`; none when the two differ
// too little to resize it.
std::optional<Extent> same_points(Extent size, float from, float to);

}  // namespace corvane::platform
