/*
 * Maps a fill-order index to a grid column and row and back, following the flow's primary axis and
 * directions. It places a cell on the sheet from the grid's margins, offsets, cell size and gaps,
 * and reflects it for the mirrored back side. cell_centre chains fill_cell, cell_rect and
 * mirrored.
 */
#include "gui/canvas/sheet_geometry.hpp"

namespace corvane::canvas {

SheetMirror sheet_mirror(Duplex duplex, int side) {
  // Only side 1 is mirrored; every other side gets none.
  if (side != 1) return {};
  return {duplex == Duplex::LongEdge, duplex == Duplex::ShortEdge};
}

Rect mirrored(const Rect& rect, const Size& sheet, SheetMirror mirror) {
  Rect out = rect;
  // The reflection is about the sheet's centre: x 10 and width 20 on a 100-wide sheet become x 70.
  if (mirror.horizontal) out.x = sheet.width - rect.x - rect.width;
  if (mirror.vertical) out.y = sheet.height - rect.y - rect.height;
  return out;
}

CellSpot fill_cell(const Flow& flow, std::uint64_t cols, std::uint64_t rows, std::uint64_t n) {
  CellSpot cell;
  if (flow.primary == Axis::Horizontal) {
    // Zero columns or rows put every n at cell 0,0 instead of dividing by zero. With the
    // horizontal axis, n 7 and 3 columns give column 1, row 2.
    cell = {cols == 0 ? 0 : n % cols, cols == 0 ? 0 : n / cols};
  } else {
    cell = {rows == 0 ? 0 : n / rows, rows == 0 ? 0 : n % rows};
  }
  if (flow.h_dir == HDir::RightToLeft && cols > 0) cell.col = cols - 1 - cell.col;
  if (flow.v_dir == VDir::BottomToTop && rows > 0) cell.row = rows - 1 - cell.row;
  return cell;
}

std::uint64_t fill_position(const Flow& flow, std::uint64_t cols, std::uint64_t rows, CellSpot cell) {
  // Reversing a direction is its own inverse.
  const std::uint64_t col = flow.h_dir == HDir::RightToLeft ? cols - 1 - cell.col : cell.col;
  const std::uint64_t row = flow.v_dir == VDir::BottomToTop ? rows - 1 - cell.row : cell.row;
  // This reverses fill_cell: row 2 × 3 columns + column 1 gives back 7.
  return flow.primary == Axis::Horizontal ? row * cols + col : col * rows + row;
}

Rect cell_rect(const Grid& grid, CellSpot cell) {
  return {grid.margin_left + grid.offset_x + static_cast<double>(cell.col) * (grid.cell_w + grid.gap_x),
          grid.margin_top + grid.offset_y + static_cast<double>(cell.row) * (grid.cell_h + grid.gap_y), grid.cell_w,
          grid.cell_h};
}

SheetPoint cell_centre(const Grid& grid, const Flow& flow, std::uint64_t n, SheetMirror mirror) {
  const Rect cell = mirrored(cell_rect(grid, fill_cell(flow, grid.cols, grid.rows, n)), {grid.sheet_w, grid.sheet_h},
                             mirror);
  return {cell.x + cell.width / 2, cell.y + cell.height / 2};
}

}  // namespace corvane::canvas
