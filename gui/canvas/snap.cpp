/*
 * Snaps a coordinate to the instance's edges, its centre or a grid when one lies within a
 * threshold. It moves a span by whichever end snaps with the smaller shift. It turns a change in
 * pointer angle into a block rotation. snap, snap_shifted and snap_move all build on snap_target.
 */
#include "gui/canvas/snap.hpp"

#include <cmath>

namespace corvane::canvas {

std::optional<double> snap_target(const SnapSettings& settings, double v, double extent, double threshold) {
  if (!settings.enabled) return std::nullopt;
  std::optional<double> best;
  // Starting at the threshold rejects a candidate exactly that far away, and the strict comparison
  // keeps the earlier of two equally near candidates.
  double distance = threshold;
  auto consider = [&](double candidate) {
    if (std::abs(candidate - v) < distance) best = candidate, distance = std::abs(candidate - v);
  };
  if (settings.instance_edges) consider(0), consider(extent);
  if (settings.instance_centre) consider(extent / 2);
  // Only the grid line nearest v is tried: v 13 with step 9 rounds to 9.
  if (settings.grid && settings.grid_pt > 0) consider(settings.grid_pt * std::round(v / settings.grid_pt));
  return best;
}

double snap(const SnapSettings& settings, double v, double extent, double threshold) {
  return snap_target(settings, v, extent, threshold).value_or(v);
}

double snap_shifted(bool applies, const SnapSettings& settings, double offset, double extent, double threshold,
                    double v) {
  if (!applies) return v;
  // The offset carries v into the frame snap measures in, and the result is shifted back.
  return snap(settings, v + offset, extent, threshold) - offset;
}

double snap_move(const SnapSettings& settings, double start, double length, double extent, double threshold) {
  const auto near_end = snap_target(settings, start, extent, threshold);
  const auto far_end = snap_target(settings, start + length, extent, threshold);
  if (!far_end) return near_end.value_or(start);
  // Start is placed so the far end lands on its target: length 30 and far target 45 give 15.
  const double by_far_end = *far_end - length;
  if (!near_end) return by_far_end;
  return std::abs(*near_end - start) <= std::abs(by_far_end - start) ? *near_end : by_far_end;
}

double turned_rotation(double start_rotation, float start_angle, float angle, bool snapping) {
  constexpr double degrees_per_radian = -57.29577951308232;  // negative: screen angles grow clockwise
  double degrees = start_rotation + double(angle - start_angle) * degrees_per_radian;
  if (snapping) degrees = std::round(degrees / 15) * 15;
  // fmod keeps the sign, so −30 stays −30 and the next line turns it into 330.
  degrees = std::fmod(degrees, 360);
  if (degrees < 0) degrees += 360;
  return degrees;
}

}  // namespace corvane::canvas
