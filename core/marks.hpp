// Crop marks: the short lines that continue a cell's edges beyond its corners.
#pragma once

#include <vector>

namespace corvane {

// The free space beside each side of a cell, up to the next cell or the
// outside (+infinity at an outer edge of the grid).
struct FreeSpace {
  double min_x = 0;  // beside the side of smaller x
  double max_x = 0;  // beside the side of larger x
  double min_y = 0;  // beside the side of smaller y
  double max_y = 0;  // beside the side of larger y
};

}  // namespace corvane

namespace corvane::marks {

// One straight mark from (x0, y0) to (x1, y1). Kept in this namespace: block
// text has a Segment of its own.
struct Segment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Segment&) const = default;
};

// The crop marks of the cell (x, y, w, h), at most eight: first the
// horizontal ones beside the smaller-x side (at y, then y + h) and the
// larger-x side, then the vertical ones beside the smaller-y side (at x, then
// x + w) and the larger-y side. Each leaves `offset` clear at its corner, is
// `length` long, and is cut short where the free space on its side ends;
// one with nothing left is dropped.
std::vector<Segment> segments(const FreeSpace& free, double x, double y, double w, double h, double offset,
                              double length);

}  // namespace corvane::marks
