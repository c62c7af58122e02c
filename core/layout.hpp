// The imposition: how many cells of the instance's size fit on the press
// sheet, where they lie, and which record fills which cell of which sheet.
// Pure geometry and bookkeeping: nothing here reads a file or draws.
// Lengths are points, measured from the sheet's top-left corner, y downward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"

namespace corvane {

// The cells of one sheet; every sheet of a plan has the same grid.
struct Grid {
  double sheet_w = 0;  // the sheet as placed, after the orientation rule
  double sheet_h = 0;
  std::uint64_t cols = 0;
  std::uint64_t rows = 0;
  std::uint64_t per_sheet = 0;  // cols × rows
  double cell_w = 0;            // the instance's size
  double cell_h = 0;
  double gap_x = 0;  // the layout's gap, widened by SheetAlign::Distribute
  double gap_y = 0;
  double offset_x = 0;  // shift of the whole grid inside the margins
  double offset_y = 0;
  double margin_left = 0;
  double margin_top = 0;

  // Fails with Error::DoesNotFit or Error::PinnedGrid when no cell or not the
  // pinned cells fit (0.01 pt tolerance), and with Error::Message when the grid
  // would hold more than layout::max_placements cells.
  static Result<Grid> compute(const Margins& margins, const GridMode& mode, SheetAlign align_h, SheetAlign align_v,
                              double sheet_w, double sheet_h, double cell_w, double cell_h, double gap_x, double gap_y);

  bool operator==(const Grid&) const = default;
};

// One filled cell.
struct Placement {
  std::optional<std::uint64_t> record;  // absent: the template page without data
  std::uint64_t sheet = 0;
  std::uint64_t cell = 0;  // 0 to per_sheet − 1, in fill order
  std::uint64_t col = 0;
  std::uint64_t row = 0;
  double x = 0;  // top-left corner of the cell on the sheet
  double y = 0;
  bool operator==(const Placement&) const = default;
};

// Half-open range of sheets.
struct SheetRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const SheetRange&) const = default;
};

struct Plan {
  // Sheet by sheet, cell by cell in fill order, the last-sheet fill at the end.
  std::vector<Placement> placements;
  // The sheets of each batch of records, consecutive and without gaps.
  std::vector<SheetRange> sheet_ranges;
  Grid grid;
  std::uint64_t records = 0;
  std::uint64_t start_cell = 0;  // 0 in repeat mode
  std::uint64_t sheets = 0;
  Flow flow;

  // Index of the first placement on `sheet` or a later one; the number of
  // placements when there is none.
  std::size_t first_on_sheet(std::uint64_t sheet) const;
  // The placements on sheets [first, end), found without walking the others;
  // empty when first is not below end.
  std::span<const Placement> on_sheets(std::uint64_t first, std::uint64_t end) const;
};

namespace layout {

// A grid, or a repeated record, that would make more cells or placements than
// this is refused: nobody prints it, and allocating it would exhaust memory.
inline constexpr std::uint64_t max_placements = 10'000'000;

// The imposition of `records` records of the project's layout (and its output
// batch by records) with cells of the instance's size.
Result<Plan> plan(const Project& project, std::uint64_t records, double instance_w, double instance_h);

}  // namespace layout

}  // namespace corvane
