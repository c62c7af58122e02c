// A stale proof picture under the live layout: which blocks are painted live
// over it, and which of its boxes are hidden first, so that a block whose text
// changed shows its new text at once and never over its old one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "gui/canvas/geometry.hpp"
#include "gui/canvas/preview_keys.hpp"

namespace corvane::canvas {

// A block's box as a proof picture shows it: turned about its top-left corner.
struct CoveredBox {
  Rect rect;
  double rotation_deg = 0;
  bool operator==(const CoveredBox&) const = default;
};

// The instance the picture shows, to tell which of its blocks it drew.
struct ShownInstance {
  bool two_sided = false;
  Side side = Side::Front;
  std::uint64_t page = 0;
};

struct LivePlan {
  std::vector<std::uint8_t> painted;  // one per block now: its live runs and bars are painted
  std::vector<CoveredBox> covers;     // boxes of the picture painted over with what lies under it
};

// Over a picture, a block it drew that is no longer as it is now (changed,
// removed, moved in the list, or drawn live now: dragged or edited in place)
// has its box covered and, if it still exists, is painted live; so is a block
// the picture drew unchanged whose box meets a cover, since the cover takes
// part of its text away. Picture blocks are not covered: nothing live stands
// for them. Text the proof drew outside a box (overflow) is not covered.
// `drawn_live_now` is the block the live layout or the in-place editor draws
// whatever the picture shows.
LivePlan live_plan(const std::optional<ShownProof>& picture, std::span<const Block> blocks,
                   std::span<const std::string> record_values, std::optional<std::size_t> drawn_live_now,
                   const ShownInstance& instance);

// A covered box on screen, corners from its top-left one clockwise as seen
// upright, with where each lies on a picture that spans `picture` (page
// points): 0 to 1 across it.
struct CoverQuad {
  std::array<Vec2, 4> screen;
  std::array<Vec2, 4> uv;
};
CoverQuad cover_quad(const View& view, const CoveredBox& box, const Rect& picture);

}  // namespace corvane::canvas
