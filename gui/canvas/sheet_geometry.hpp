// The sheet view's geometry without a frame: where each cell of the grid lies
// on the oriented sheet, the order the flow fills them in, and the mirroring
// of the back side of two-sided output. Sheet points from the oriented
// sheet's top-left corner, y down.
#pragma once

#include <cstdint>
#include <optional>

#include "core/layout.hpp"
#include "core/model/model.hpp"

namespace corvane::canvas {

inline constexpr float sheet_fit_margin = 48;

// How the back of a two-sided sheet is drawn: long-edge output turns it over
// left to right, short-edge top to bottom.
struct SheetMirror {
  bool horizontal = false;
  bool vertical = false;
  bool operator==(const SheetMirror&) const = default;
};
SheetMirror sheet_mirror(Duplex duplex, int side);

Rect mirrored(const Rect& rect, const Size& sheet, SheetMirror mirror);

struct CellSpot {
  std::uint64_t col = 0;
  std::uint64_t row = 0;
  bool operator==(const CellSpot&) const = default;
};

// The column and row of the n-th cell in fill order.
CellSpot fill_cell(const Flow& flow, std::uint64_t cols, std::uint64_t rows, std::uint64_t n);
// The fill position of a cell: the n that fill_cell maps to it.
std::uint64_t fill_position(const Flow& flow, std::uint64_t cols, std::uint64_t rows, CellSpot cell);

// A cell of the grid before mirroring.
Rect cell_rect(const Grid& grid, CellSpot cell);

// The centre of the n-th cell in fill order, mirrored, in sheet points.
struct SheetPoint {
  double x = 0;
  double y = 0;
  bool operator==(const SheetPoint&) const = default;
};
SheetPoint cell_centre(const Grid& grid, const Flow& flow, std::uint64_t n, SheetMirror mirror);

}  // namespace corvane::canvas
