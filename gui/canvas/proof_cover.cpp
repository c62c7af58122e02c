#include "gui/canvas/proof_cover.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/canvas/blocks.hpp"

namespace corvane::canvas {

namespace {

struct Turned {
  double cos, sin;
  explicit Turned(double rotation_deg) {
    // Negative: a positive rotation turns anticlockwise with y pointing down.
    const double theta = -std::fmod(rotation_deg, 360) * std::numbers::pi / 180;
    cos = std::cos(theta);
    sin = std::sin(theta);
  }
};

std::array<std::array<double, 2>, 4> page_corners(const CoveredBox& box) {
  const Turned t(box.rotation_deg);
  const Rect& r = box.rect;
  const auto at = [&](double u, double v) -> std::array<double, 2> {
    return {r.x + u * t.cos - v * t.sin, r.y + u * t.sin + v * t.cos};
  };
  return {at(0, 0), at(r.width, 0), at(r.width, r.height), at(0, r.height)};
}

// The page rectangle a turned box spans, as [min x, min y, max x, max y].
std::array<double, 4> bounds(const CoveredBox& box) {
  std::array<double, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& [x, y] : page_corners(box)) {
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
  }
  return b;
}

// Boxes that only touch do not meet: glyphs of one seldom reach the other.
bool overlap(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

CoveredBox box_of(const Block& block) { return {block.rect, block.rotation_deg}; }

float across(double at, double from, double length) { return length > 0 ? float((at - from) / length) : 0.0f; }

}  // namespace

LivePlan live_plan(const std::optional<ShownProof>& picture, std::span<const Block> blocks,
                   std::span<const std::string> record_values, std::optional<std::size_t> drawn_live_now,
                   const ShownInstance& instance) {
  LivePlan plan{live_painted_blocks(picture, blocks, record_values), {}};
  if (!picture || !picture->source) return plan;
  const std::vector<Block>& drawn = picture->source->blocks;
  const bool other_values = !std::ranges::equal(picture->source->record_values, record_values);
  const auto shown = [&](std::size_t j) {
    return picture->omit_block != j && !drawn[j].image &&
           !hidden_on_instance(drawn[j], instance.two_sided, instance.side, instance.page);
  };
  const auto stale = [&](std::size_t j) {
    return other_values || j >= blocks.size() || blocks[j] != drawn[j] || drawn_live_now == j;
  };

  std::vector<std::uint8_t> covered(drawn.size(), 0);
  std::vector<std::size_t> to_spread;
  const auto cover = [&](std::size_t j) {
    covered[j] = 1;
    plan.covers.push_back(box_of(drawn[j]));
    if (j < plan.painted.size()) plan.painted[j] = 1;
    to_spread.push_back(j);
  };
  for (std::size_t j = 0; j < drawn.size(); ++j)
    if (shown(j) && stale(j)) cover(j);
  // A cover over part of an unchanged block's text takes it away: that block
  // is covered whole and painted live too, and may in turn meet others.
  while (!to_spread.empty()) {
    const auto reach = bounds(box_of(drawn[to_spread.back()]));
    to_spread.pop_back();
    for (std::size_t j = 0; j < drawn.size(); ++j)
      if (!covered[j] && shown(j) && overlap(reach, bounds(box_of(drawn[j])))) cover(j);
  }
  return plan;
}

CoverQuad cover_quad(const View& view, const CoveredBox& box, const Rect& picture) {
  CoverQuad quad;
  const auto corners = page_corners(box);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = corners[i];
    quad.screen[i] = to_screen(view, x, y);
    quad.uv[i] = {across(x, picture.x, picture.width), across(y, picture.y, picture.height)};
  }
  return quad;
}

}  // namespace corvane::canvas
