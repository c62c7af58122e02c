// The instance canvas's one pass per frame: zoom and pan, the painting of the
// instance and its blocks, and the pointer's work in one of three modes
// (page boxes, eyedropper, blocks). Block edits go straight into the
// document, one undo step per drag; what the caller must do afterwards comes
// back in a CanvasOutcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "gui/app/app.hpp"
#include "gui/canvas/live_layout.hpp"
#include "gui/canvas/proof_cover.hpp"
#include "gui/platform/host.hpp"

namespace corvane {

struct CanvasOutcome {
  std::optional<std::size_t> double_clicked;  // open the in-place editor on this block
  std::optional<Vec2> pick;                   // the armed eyedropper's click, page points
  std::optional<std::pair<PageBoxKind, Rect>> edited_box;  // a page-box drag ended here, page points
  bool selection_changed = false;
  bool end_inline_edit = false;  // a press outside the block edited in place
};

namespace canvas {

struct Picture {
  platform::TextureInfo texture;
  Rect region;  // page points
};

// What the instance view hands the interaction besides App.
struct CanvasInputs {
  ScreenRect area;
  Size instance;
  std::optional<Picture> template_page;  // region: where the template page lies on the instance
  std::optional<Picture> proof;
  std::span<const CoveredBox> proof_covers;  // boxes of a stale proof hidden before the live layout
  const LiveLayout* live = nullptr;  // painted over the proof, under the block frames
  bool block_fills = true;           // tint the blocks: no live text to show them by
  std::span<const std::uint8_t> hidden;  // one per block: other side, or another template page
  std::optional<std::size_t> inline_block;
  bool eyedropper = false;
  // Present only while page boxes are shown.
  std::optional<std::span<const std::pair<PageBoxKind, Rect>>> page_boxes;
};

// Paints the instance and runs this frame's gesture. Changes App's view,
// gesture, selection, page-box drag and, through the block edits, its project.
CanvasOutcome interact(App& app, platform::Host& host, const CanvasInputs& in);

}  // namespace canvas

}  // namespace corvane
