/*
 * Converts between page points and screen points for the canvas and answers its geometric
 * questions: where a turned block lies on screen, where its handles and knob sit, which block or
 * box a pointer meets, and how far apart ruler ticks fall. Screen values built from page data pass
 * through on_screen, so huge or NaN inputs reach drawing clamped. block_frame, local_point and
 * block_contains share one angle convention, radians_per_degree, so local_point undoes the turn
 * that block_frame draws. The functions keep no state.
 */
#include "gui/canvas/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "core/units.hpp"

namespace corvane::canvas {

namespace {

constexpr double radians_per_degree = -0.017453292519943295;  // negative: positive turns anticlockwise on screen

Vec2 plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 times(Vec2 a, float s) { return {a.x * s, a.y * s}; }

// A square test, not a circle: the pointer counts when both offsets are within reach.
bool near(Vec2 point, Vec2 pointer, float reach) {
  return std::abs(pointer.x - point.x) <= reach && std::abs(pointer.y - point.y) <= reach;
}

// The lowest index wins where squares overlap. On a block too small to separate its handles, the
// top-left handle (0) is returned.
template <std::size_t N>
int first_hit(const std::array<Vec2, N>& points, Vec2 pointer) {
  for (std::size_t i = 0; i < N; ++i) {
    if (near(points[i], pointer, handle_reach)) return int(i);
  }
  return -1;
}

}  // namespace

float on_screen(double v) {
  // NaN is the only value unequal to itself. Infinities clamp to ±drawing_reach.
  if (!(v == v)) return 0;
  return float(std::clamp(v, double(-drawing_reach), double(drawing_reach)));
}

Vec2 to_screen(const View& view, double x, double y) {
  // Example: pan (100, 50), zoom 2 and page point (10, 20) give screen (120, 90).
  return {on_screen(view.pan.x + x * view.zoom), on_screen(view.pan.y + y * view.zoom)};
}

Vec2 to_page(const View& view, Vec2 screen) {
  // Not clamped, so it is the exact inverse only of screen points that to_screen did not clamp.
  return {(screen.x - view.pan.x) / view.zoom, (screen.y - view.pan.y) / view.zoom};
}

std::optional<View> fit(const ScreenRect& canvas, const Size& size, float margin) {
  // The margin is taken once from each dimension, so half of it falls on either side once the page
  // is centred. Example: canvas 800 × 600, margin 84 and page 612 × 792 give room 716 × 516 and
  // zoom min(1.17, 0.65) = 0.65.
  const float room_x = canvas.width() - margin;
  const float room_y = canvas.height() - margin;
  // Written as negations so that a NaN size or NaN room also gives none.
  if (!(size.width > 0 && size.height > 0) || !(room_x > 0 && room_y > 0)) return std::nullopt;
  const double fitted = std::min(room_x / size.width, room_y / size.height);
  const float zoom = std::clamp(float(fitted), min_zoom, max_zoom);
  const Vec2 centre{(canvas.min.x + canvas.max.x) / 2, (canvas.min.y + canvas.max.y) / 2};
  return View{{on_screen(centre.x - size.width * zoom / 2), on_screen(centre.y - size.height * zoom / 2)}, zoom};
}

View zoom_about(const View& view, Vec2 fixed, float zoom) {
  // A zoom that is no number (a view token, a sum gone wrong) leaves the view.
  const float next = zoom == zoom ? std::clamp(zoom, min_zoom, max_zoom) : view.zoom;
  const float old = view.zoom;
  View out = view;
  // This equals fixed − (fixed − pan) × next / old. Example: pan 0, fixed 100 and zoom 1 → 2 give
  // pan −100, so page point 100 still lands at screen 100.
  out.pan.x = on_screen(out.pan.x + ((fixed.x - view.pan.x) / next - (fixed.x - view.pan.x) / old) * next);
  out.pan.y = on_screen(out.pan.y + ((fixed.y - view.pan.y) / next - (fixed.y - view.pan.y) / old) * next);
  out.zoom = next;
  return out;
}

float wheel_zoom_factor(float steps) {
  constexpr float per_turn = 0.2f;
  // Example: 2 steps in give 1.2² = 1.44, and zero steps give 1.
  return std::pow(steps > 0 ? 1 + per_turn : 1 - per_turn, std::abs(steps));
}

BlockFrame block_frame(const View& view, const Rect& rect, double rotation_deg) {
  // Whole turns first: a rotation of any size keeps a finite angle.
  const double theta = std::fmod(rotation_deg, 360) * radians_per_degree;
  const double c = std::cos(theta), s = std::sin(theta);
  const double z = view.zoom;
  // e1 is the width along the turned x axis and e2 the height along its perpendicular. At 90°, c =
  // 0 and s = −1, so e1 = (0, −zoom × width) points up the screen.
  return {to_screen(view, rect.x, rect.y), Vec2{on_screen(z * rect.width * c), on_screen(z * rect.width * s)},
          Vec2{on_screen(z * -rect.height * s), on_screen(z * rect.height * c)}};
}

std::array<double, 2> local_point(const Rect& rect, double rotation_deg, double px, double py) {
  const double theta = std::fmod(rotation_deg, 360) * radians_per_degree;
  const double c = std::cos(theta), s = std::sin(theta);
  const double dx = px - rect.x, dy = py - rect.y;
  // Projects the offset onto the block's unit axes (c, s) and (−s, c), which undoes block_frame's
  // turn.
  return {dx * c + dy * s, dy * c - dx * s};
}

bool block_contains(const Rect& rect, double rotation_deg, double px, double py) {
  const auto [u, v] = local_point(rect, rotation_deg, px, py);
  return u >= 0 && u <= rect.width && v >= 0 && v <= rect.height;
}

std::optional<std::size_t> topmost_shown_block(std::span<const Block> blocks, std::span<const std::uint8_t> hidden,
                                               Vec2 p) {
  // Walks from the end so that later blocks, which are drawn on top, win.
  for (std::size_t i = blocks.size(); i-- > 0;) {
    if (i < hidden.size() && hidden[i]) continue;
    if (block_contains(blocks[i].rect, blocks[i].rotation_deg, p.x, p.y)) return i;
  }
  return std::nullopt;
}

std::array<Vec2, 8> handles(const BlockFrame& f) {
  // Each row gives one handle's fractions along e1 and e2, in the header's order.
  static constexpr float st[8][2] = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
  std::array<Vec2, 8> out;
  for (std::size_t i = 0; i < 8; ++i) out[i] = plus(f.o, plus(times(f.e1, st[i][0]), times(f.e2, st[i][1])));
  return out;
}

std::array<Vec2, 8> handles(const ScreenRect& r) {
  return handles(BlockFrame{r.min, {r.width(), 0}, {0, r.height()}});
}

Vec2 knob(const BlockFrame& f) {
  const Vec2 top_middle = plus(f.o, times(f.e1, 0.5f));
  const float length = std::hypot(f.e2.x, f.e2.y);
  // A block of zero height gives its top edge no direction, so the knob goes straight up on
  // screen.
  if (length == 0) return {top_middle.x, top_middle.y - knob_distance};
  return plus(top_middle, times(f.e2, -knob_distance / length));
}

int hit_handle(const BlockFrame& frame, Vec2 pointer) { return first_hit(handles(frame), pointer); }

int hit_rect_handle(const ScreenRect& rect, Vec2 pointer) { return first_hit(handles(rect), pointer); }

std::optional<std::size_t> hit_box_edge(std::span<const ScreenRect> boxes, Vec2 p) {
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const ScreenRect& b = boxes[i];
    // dx is the distance to the nearer vertical side and dy to the nearer horizontal one. Each
    // side counts only along its own length plus the reach.
    const float dx = std::min(std::abs(p.x - b.min.x), std::abs(p.x - b.max.x));
    const float dy = std::min(std::abs(p.y - b.min.y), std::abs(p.y - b.max.y));
    const bool on_side = dx <= box_edge_reach && p.y >= b.min.y - box_edge_reach && p.y <= b.max.y + box_edge_reach;
    const bool on_top_or_bottom =
        dy <= box_edge_reach && p.x >= b.min.x - box_edge_reach && p.x <= b.max.x + box_edge_reach;
    if (!on_side && !on_top_or_bottom) continue;
    const float distance = std::min(dx, dy);
    // The test is strictly less, so earlier boxes keep ties. Example: a pointer 3 from a left side
    // and 10 from a top gets distance 3.
    if (!best || distance < best_distance) best = i, best_distance = distance;
  }
  return best;
}

bool in_upright_frame(const BlockFrame& f, Vec2 p) {
  const Vec2 d{p.x - f.o.x, p.y - f.o.y};
  auto along = [&](Vec2 edge) {
    const float squared = edge.x * edge.x + edge.y * edge.y;
    // Negated so that NaN or a zero-length edge rejects the press. The fraction t is exact for the
    // perpendicular edges block_frame builds.
    if (!(squared > std::numeric_limits<float>::epsilon())) return false;
    const float t = (d.x * edge.x + d.y * edge.y) / squared;
    return t >= 0 && t <= 1;
  };
  return along(f.e1) && along(f.e2);
}

platform::Cursor handle_cursor(int handle) {
  // Corners take diagonal cursors and the top and bottom middles take vertical ones. Handles 3 and
  // 7, and any other value including −1, take horizontal.
  switch (handle) {
    case 0:
    case 4:
      return platform::Cursor::ResizeNWSE;
    case 2:
    case 6:
      return platform::Cursor::ResizeNESW;
    case 1:
    case 5:
      return platform::Cursor::ResizeV;
    default:
      return platform::Cursor::ResizeH;
  }
}

double ruler_step(float zoom, Unit unit) {
  static constexpr double steps[] = {0.5, 1, 2, 5, 10, 20, 25, 50, 100, 200, 500, 1000};
  const double per_unit = units::points_per_unit(unit);
  for (double s : steps) {
    // Example: with per_unit 1 and zoom 2, step 25 gives 50 screen points and step 50 gives 100,
    // so ticks fall every 50 points.
    if (zoom * per_unit * s >= 60) return s * per_unit;
  }
  // Past the largest step, ticks stay 1000 units apart even when that is closer than 60 screen
  // points.
  return 1000 * per_unit;
}

}  // namespace corvane::canvas
