// The live picture of text and barcode blocks, laid out on the GUI thread
// every frame by the core's own fitting road, for the canvas to paint while
// the exact proof is made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/font/font.hpp"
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
  double descent = 0;   // em, negative below the baseline
  double width = 0;
  Rgba colour;
  bool underline = false;
  bool highlight = false;  // a placeholder shown by its name
  std::size_t block = 0;   // index in the project's blocks
  bool operator==(const LiveRun&) const = default;
};

struct LiveBarcode {
  std::vector<Rect> bars;  // from the block's top-left corner
  double block_x = 0, block_y = 0;
  double block_width = 0, block_height = 0;
  double rotation = 0;
  Rgba colour;
  std::size_t block = 0;  // index in the project's blocks
  bool operator==(const LiveBarcode&) const = default;
};

struct LiveLayout {
  std::vector<LiveRun> runs;
  std::vector<LiveBarcode> barcodes;
  bool operator==(const LiveLayout&) const = default;
};

// One block's fitted runs or bars as they were last made, with what they were
// made from: the block with its position and turn cleared (moving or turning
// a block does not fit it again), and the data row (none: placeholders shown by
// name). Families are chosen again each frame, since a face handed to
// the toolkit becomes usable a frame later.
struct LiveBlockMemo {
  Block block;
  std::optional<std::size_t> row;
  std::vector<LiveRun> runs;         // block_x, block_y and rotation left at 0
  std::vector<SharedFont> faces;     // the face of each run
  std::optional<LiveBarcode> barcode;
};

// Kept by the application between frames, one memo per block index; cleared
// whenever what a layout reads besides the block changes (the data, the fonts).
struct LiveLayoutCache {
  std::vector<std::optional<LiveBlockMemo>> blocks;
};

namespace canvas {

// Rendered text longer than this many characters is not fitted live: its
// fitting could hold a frame for more than about 8 ms (50 shrink steps of
// justified text). Such a block shows no live text; the proof, made off the
// GUI thread, shows it.
inline constexpr std::size_t live_text_limit = 8000;

// A model colour as opaque 8-bit RGB.
Rgba live_colour(const Color& colour);

// The live records of every block shown on the instance now; with
// `only_dragged`, of `dragged_block` alone (the proof shows the others).
LiveLayout layout_blocks(App& app, platform::Host& host, bool only_dragged, std::size_t dragged_block);

// Lays out every block shown on the instance now, ahead of the frame that
// places it: the fonts read, the text shaped and fitted, the colours
// converted. The editor does this while its window opens.
void lay_out_ahead(App& app);

}  // namespace canvas

}  // namespace corvane
