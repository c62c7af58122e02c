// Canvas geometry without a frame: screen and page points, fitting and
// zooming, block frames and their handles, hit tests and the rulers' step.
// A screen point = pan + page point × zoom, pan being the screen position of
// the page's top-left corner.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "core/model/model.hpp"
#include "gui/platform/host.hpp"

namespace corvane {

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

// A screen rectangle; the empty one has its minimum at +∞ and maximum at −∞.
struct ScreenRect {
  Vec2 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

}  // namespace corvane

namespace corvane::canvas {

inline constexpr float min_zoom = 0.05f;
inline constexpr float max_zoom = 16.0f;
inline constexpr float instance_fit_margin = 84;
// GLFW reports wheel steps, the canvas scrolls and zooms by points.
inline constexpr float scroll_points_per_step = 50;
// Screen points within which a handle, the rotation knob or a snap target is
// met.
inline constexpr float handle_reach = 4;
inline constexpr float knob_reach = 8;
inline constexpr float knob_distance = 18;
inline constexpr float box_edge_reach = 7;
inline constexpr float snap_reach = 6;
// The smallest side of a block or page box a gesture leaves.
inline constexpr double min_side = 6;
// Rotations this small count as none: the block is drawn and snapped upright.
inline constexpr double upright_tolerance = 1e-9;

struct View {
  Vec2 pan;
  float zoom = 1;
};

// How far from the screen's origin anything is drawn, in screen points: far
// past any screen, and small enough that the toolkit's own sums (a rounded
// corner, a line's thickness, a clip) stay finite. A project may hold any
// number its file can say; what reaches the drawing is bounded here.
inline constexpr float drawing_reach = 1e6f;

// `v` as a screen coordinate or length: within ±drawing_reach, NaN as 0.
float on_screen(double v);

Vec2 to_screen(const View& view, double x, double y);
Vec2 to_page(const View& view, Vec2 screen);

// The view that centres a page of `size` in `canvas` with `margin` points
// around it, or none when the page has no area or the canvas no room.
std::optional<View> fit(const ScreenRect& canvas, const Size& size, float margin);

// The view at `zoom` (clamped to min_zoom..max_zoom) that keeps the page
// point under `fixed` where it is.
View zoom_about(const View& view, Vec2 fixed, float zoom);

// The zoom factor of `steps` turns of the wheel with the command key held:
// 1.2 a turn in (steps > 0) and 0.8 a turn out, turn after turn, so that
// turns that reach one frame together zoom as far as the same turns one by
// one; a fraction of a turn (a touchpad's) zooms by that power of a turn's.
float wheel_zoom_factor(float steps);

// A block on screen: its top-left corner and its two edges, turned.
struct BlockFrame {
  Vec2 o, e1, e2;
};
BlockFrame block_frame(const View& view, const Rect& rect, double rotation_deg);

// Whether page point (px, py) lies in the block, edges included.
bool block_contains(const Rect& rect, double rotation_deg, double px, double py);
// The topmost block (the last in the list) that holds page point `p` and is
// shown: a block whose flag in `hidden` is set is not on the instance the
// user sees and takes no pointer. Blocks past the end of `hidden` are shown.
std::optional<std::size_t> topmost_shown_block(std::span<const Block> blocks, std::span<const std::uint8_t> hidden,
                                               Vec2 p);
// (px, py) in the block's own axes, measured from its top-left corner.
std::array<double, 2> local_point(const Rect& rect, double rotation_deg, double px, double py);

// Handles in their order: top-left, top, top-right, right, bottom-right,
// bottom, bottom-left, left.
std::array<Vec2, 8> handles(const BlockFrame& frame);
std::array<Vec2, 8> handles(const ScreenRect& rect);
// The rotation knob, knob_distance beyond the middle of the top edge.
Vec2 knob(const BlockFrame& frame);

// The first handle whose square of ±handle_reach holds the pointer; −1 when none.
int hit_handle(const BlockFrame& frame, Vec2 pointer);
int hit_rect_handle(const ScreenRect& rect, Vec2 pointer);
// The box whose edge is nearest the pointer within box_edge_reach, earlier
// boxes winning ties.
std::optional<std::size_t> hit_box_edge(std::span<const ScreenRect> boxes, Vec2 pointer);
// Whether a press lies on the block's upright frame (the frame of a block
// edited in place).
bool in_upright_frame(const BlockFrame& frame, Vec2 pointer);

platform::Cursor handle_cursor(int handle);

// The distance between ruler ticks, in points: the first of a few round steps
// in `unit` that puts ticks at least 60 screen points apart.
double ruler_step(float zoom, Unit unit);

}  // namespace corvane::canvas
