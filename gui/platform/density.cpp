/*
 * Turns what GLFW measured into a Density, whose units_per_point the other functions divide or
 * multiply by to move between points and screen coordinates.
 */
#include "gui/platform/density.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::platform {

namespace {

int scaled(int points, float units_per_point) { return int(std::lround(float(points) * units_per_point)); }

}  // namespace

float in_quarters(float scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return 1;
  // Example: 1.3 is 5.2 quarters, rounded to 5, so 1.25; 0.1 rounds to 0 quarters and is raised to
  // 0.25.
  return std::max(0.25f, std::round(scale * 4) / 4);
}

Density density_of(float content_scale, int window_width, int framebuffer_width) {
  Density density;
  density.content_scale = in_quarters(content_scale);
  if (window_width > 0 && framebuffer_width > 0) {
    // Example: scale 2, a window 800 wide and a framebuffer 1600 wide give 1 coordinate per point;
    // X11 at scale 1.5 with equal widths gives 1.5.
    density.units_per_point = density.content_scale * float(window_width) / float(framebuffer_width);
  }
  return density;
}

PointsView in_points(const Density& density, XY display, XY framebuffer_scale, std::optional<XY> pointer) {
  const float units = density.units_per_point;
  PointsView view{{display.x / units, display.y / units},
                  {framebuffer_scale.x * units, framebuffer_scale.y * units},
                  std::nullopt};
  if (pointer) view.pointer = XY{pointer->x / units, pointer->y / units};
  return view;
}

WindowSizes in_screen_units(const WindowSizes& points, float units_per_point) {
  // Zero or negative stays 0, so a minimum of none stays none.
  const auto units = [&](int value) { return value > 0 ? scaled(value, units_per_point) : 0; };
  return {{units(points.size.width), units(points.size.height)}, {units(points.min.width), units(points.min.height)}};
}

std::optional<Extent> same_points(Extent size, float from, float to) {
  const float ratio = to / from;
  // Negated so that a NaN ratio also gives none.
  if (!(std::fabs(ratio - 1) > 1e-3f)) return std::nullopt;
  return Extent{int(std::lround(float(size.width) * ratio)), int(std::lround(float(size.height) * ratio))};
}

}  // namespace corvane::platform
