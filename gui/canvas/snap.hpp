// The canvas's snapping options: editor settings, never saved.
#pragma once

namespace corvane {

struct SnapSettings {
  double grid_pt = 9;         // the snapping grid's step, points
  bool enabled = true;        // suspended while Option (Alt) is held
  bool instance_edges = true;
  bool instance_centre = true;
  bool grid = false;          // snap to multiples of grid_pt
};

}  // namespace corvane
