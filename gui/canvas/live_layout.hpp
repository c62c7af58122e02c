// The live picture of text and barcode blocks, laid out on the GUI thread
// every frame by the core's own fitting road, for the canvas to paint while
// the exact proof is made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "gui/platform/host.hpp"
#include "gui/theme.hpp"

namespace corvane {

struct App;

// One glyph run of a fitted block. Lengths in points: x and baseline from the
// block's top-left corner, the block's corner in page points.
struct LiveRun {
  std::string family;  // "face-{}", "preview-bold", "preview-italic" or the proportional family
  std::string text;    // one character per glyph
  double x = 0;
  double baseline = 0;
  double block_x = 0, block_y = 0;
  double block_width = 0, block_height = 0;
  double rotation = 0;  // degrees, anticlockwise about the block's corner
  double size = 0;      // after shrinking
  double ascent = 0;    // em
  double width = 0;
  Rgba colour;
  bool underline = false;
  bool highlight = false;  // a placeholder shown by its name
};

struct LiveBarcode {
  std::vector<Rect> bars;  // from the block's top-left corner
  double block_x = 0, block_y = 0;
  double block_width = 0, block_height = 0;
  double rotation = 0;
  Rgba colour;
};

struct LiveLayout {
  std::vector<LiveRun> runs;
  std::vector<LiveBarcode> barcodes;
};

namespace canvas {

// A model colour as opaque 8-bit RGB.
Rgba live_colour(const Color& colour);

// The live records of every block shown on the instance now; with
// `only_dragged`, of `dragged_block` alone (the proof shows the others).
LiveLayout layout_blocks(App& app, platform::Host& host, bool only_dragged, std::size_t dragged_block);

}  // namespace canvas

}  // namespace corvane
