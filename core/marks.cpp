/*
 * Builds the crop marks of one cell. Each of the eight candidate marks starts at a cell corner and
 * runs outward along the line of one of the cell's edges. It is then cut to the free space on its
 * side, so a mark ends where that space ends.
 */
#include "core/marks.hpp"

#include <algorithm>

namespace corvane::marks {

std::vector<Segment> segments(const FreeSpace& free, double x, double y, double w, double h, double offset,
                              double length) {
  struct Candidate {
    bool horizontal;
    double fixed;
    double start;
    double direction;
    double free;
  };
  const Candidate candidates[] = {
      {true, y, x, -1, free.min_x},      {true, y + h, x, -1, free.min_x},
      {true, y, x + w, 1, free.max_x},   {true, y + h, x + w, 1, free.max_x},
      {false, x, y, -1, free.min_y},     {false, x + w, y, -1, free.min_y},
      {false, x, y + h, 1, free.max_y},  {false, x + w, y + h, 1, free.max_y},
  };
  std::vector<Segment> result;
  result.reserve(8);
  for (const Candidate& c : candidates) {
    // A mark covers offset to offset + usable, measured from its corner. With free 5, offset 3 and
    // length 10, usable is 2, so the mark spans 3 to 5. When free is below offset, usable is
    // negative.
    const double usable = std::min(length, c.free - offset);
    // Written as "not above" so that a NaN also drops the mark, as does zero or negative room.
    if (!(usable > 0)) continue;
    const double a = c.start + c.direction * offset;
    const double b = c.start + c.direction * (offset + usable);
    result.push_back(c.horizontal ? Segment{a, c.fixed, b, c.fixed} : Segment{c.fixed, a, c.fixed, b});
  }
  return result;
}

}  // namespace corvane::marks
