// The canvas's snapping options (editor settings, never saved) and the
// snapping of edges, moves and turns.
#pragma once

#include <optional>

namespace corvane {

struct SnapSettings {
  double grid_pt = 9;         // the snapping grid's step, points
  bool enabled = true;        // suspended while Option (Alt) is held
  bool instance_edges = true;
  bool instance_centre = true;
  bool grid = false;          // snap to multiples of grid_pt
};

}  // namespace corvane

namespace corvane::canvas {

// The target `v` snaps to: the instance edges 0 and `extent`, its centre,
// then the grid, the nearest strictly within `threshold` (earlier candidates
// win ties); none when nothing is that near or snapping is off.
std::optional<double> snap_target(const SnapSettings& settings, double v, double extent, double threshold);
// `v` snapped, or `v` itself.
double snap(const SnapSettings& settings, double v, double extent, double threshold);
// `v` snapped as `v + offset` would be, when `applies`; else `v`.
double snap_shifted(bool applies, const SnapSettings& settings, double offset, double extent, double threshold,
                    double v);

// Where a span from `start` of `length` lands when moved: each end that finds
// a target proposes the move that puts it there, the smaller move wins and the
// start end wins ties; when neither end finds one the span stays at `start`.
double snap_move(const SnapSettings& settings, double start, double length, double extent, double threshold);

// A block's turn in degrees, within [0, 360), after the pointer went from
// `start_angle` to `angle` (screen radians about the block's corner); in steps
// of 15° while `snapping`.
double turned_rotation(double start_rotation, float start_angle, float angle, bool snapping);

}  // namespace corvane::canvas
