// The painting of the live layout over the instance: barcode bars, then text
// runs with their placeholder bands and underlines, turned with their block.
#pragma once

#include "gui/canvas/live_layout.hpp"

struct ImDrawList;

namespace corvane::canvas {

// Screen point = pan + page point × zoom.
void paint_live(ImDrawList* draw, float pan_x, float pan_y, float zoom, const LiveLayout& live, bool dark);

}  // namespace corvane::canvas
