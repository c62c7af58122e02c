// The window's arithmetic between screen coordinates, pixels and points, on
// screens of each scale and on both kinds of system: where screen coordinates
// are pixels (X11) and where they are points (macOS, Wayland).
#include "gui/platform/density.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace corvane::platform {

void PrintTo(const XY& xy, std::ostream* out) { *out << "(" << xy.x << ", " << xy.y << ")"; }
void PrintTo(const Extent& e, std::ostream* out) { *out << e.width << " x " << e.height; }

namespace {

TEST(PlatformDensity, ContentScaleToTheNearestQuarter) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float reported, scale;
  } cases[] = {
      {1, 1},       {1.25f, 1.25f}, {1.5f, 1.5f}, {2, 2},  {100.0f / 96, 1},  // an Xvfb's measured 100 dpi
      {1.04f, 1},   {1.125f, 1.25f}, {1.3f, 1.25f}, {1.4f, 1.5f}, {2.1f, 2},  {3, 3},
      {0.1f, 0.25f},  // the least
      {0, 1},       {-2, 1},        {nan, 1},     {inf, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(in_quarters(c.reported), c.scale) << c.reported;
}

// The editor's window, 1440 x 900 points at least 980 x 640, with the
// pointer at (300, 200) points, as each system measures it.
TEST(PlatformDensity, ScreenCoordinatesAndFramebufferToPoints) {
  const struct Case {
    const char* screen;
    float reported;           // the window's content scale as GLFW gives it
    int window, framebuffer;  // inner width: screen coordinates, pixels
    Density density;
    XY display, framebuffer_scale, pointer;  // as the backend measures them, screen coordinates
    WindowSizes window_sizes;                // screen coordinates
  } cases[] = {
      {"X11 at 1", 1, 1440, 1440, {1, 1}, {1440, 900}, {1, 1}, {300, 200}, {{1440, 900}, {980, 640}}},
      {"X11 at 1.25", 1.25f, 1800, 1800, {1.25f, 1.25f}, {1800, 1125}, {1, 1}, {375, 250},
       {{1800, 1125}, {1225, 800}}},
      {"X11 at 1.5", 1.5f, 2160, 2160, {1.5f, 1.5f}, {2160, 1350}, {1, 1}, {450, 300}, {{2160, 1350}, {1470, 960}}},
      {"X11 at 2", 2, 2880, 2880, {2, 2}, {2880, 1800}, {1, 1}, {600, 400}, {{2880, 1800}, {1960, 1280}}},
      {"Xvfb at 100 dpi", 1.04f, 1440, 1440, {1, 1}, {1440, 900}, {1, 1}, {300, 200}, {{1440, 900}, {980, 640}}},
      {"macOS at 2", 2, 1440, 2880, {2, 1}, {1440, 900}, {2, 2}, {300, 200}, {{1440, 900}, {980, 640}}},
      {"Wayland at 1.5", 1.5f, 1440, 2160, {1.5f, 1}, {1440, 900}, {1.5f, 1.5f}, {300, 200},
       {{1440, 900}, {980, 640}}},
  };
  const WindowSizes points{{1440, 900}, {980, 640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const Density density = density_of(c.reported, c.window, c.framebuffer);
    EXPECT_EQ(density.content_scale, c.density.content_scale);
    EXPECT_EQ(density.units_per_point, c.density.units_per_point);

    const PointsView view = in_points(density, c.display, c.framebuffer_scale, c.pointer);
    EXPECT_EQ(view.display, (XY{1440, 900}));
    // The toolkit draws a point as this many pixels: the screen's scale.
    EXPECT_EQ(view.framebuffer_scale, (XY{c.density.content_scale, c.density.content_scale}));
    EXPECT_EQ(view.pointer, (XY{300, 200}));
    EXPECT_EQ(in_points(density, c.display, c.framebuffer_scale, std::nullopt).pointer, std::nullopt);

    EXPECT_EQ(in_screen_units(points, density.units_per_point), c.window_sizes);
  }
}

TEST(PlatformDensity, WindowSizesRoundToWholeCoordinatesAndKeepNoMinimum) {
  const struct {
    WindowSizes points;
    float units;
    WindowSizes screen;
  } cases[] = {
      {{{1001, 333}, {0, 0}}, 1.25f, {{1251, 416}, {0, 0}}},  // 1251.25, 416.25
      {{{1001, 333}, {3, 0}}, 1.5f, {{1502, 500}, {5, 0}}},   // 1501.5, 499.5, 4.5: halves away from zero
      {{{1440, 900}, {980, 0}}, 2, {{2880, 1800}, {1960, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(in_screen_units(c.points, c.units), c.screen) << c.units;
}

// A window moved to a screen of another density keeps its size in points.
TEST(PlatformDensity, AMovedWindowKeepsItsSizeInPoints) {
  const struct {
    Extent size;
    float from, to;
    std::optional<Extent> resized;
  } cases[] = {
      {{1440, 900}, 1, 2, Extent{2880, 1800}},
      {{2880, 1800}, 2, 1, Extent{1440, 900}},
      {{1800, 1125}, 1.25f, 1.5f, Extent{2160, 1350}},
      {{1440, 900}, 1, 1, std::nullopt},  // macOS and Wayland: coordinates are points at every scale
      {{1440, 900}, 2, 2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(same_points(c.size, c.from, c.to), c.resized) << c.from << " to " << c.to;
}

}  // namespace
}  // namespace corvane::platform
