// The imposition: how many cells of the instance's size fit on the press
// sheet, where they lie, and which record fills which cell of which sheet.
// Pure geometry and bookkeeping: nothing here reads a file or draws.
// Lengths are points, measured from the sheet's top-left corner, y downward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <iterator>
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

// The placements of a plan in its order: sheet by sheet, cell by cell in fill
// order, the last-sheet fill at the end. Each is worked out when asked for,
// from the few numbers below, so that a plan of a million records holds no
// list of a million cells.
struct Placements {
  Grid grid;
  Flow flow;
  std::uint64_t positions = 0;  // placements before the last-sheet fill
  std::uint64_t start_cell = 0;  // of the first run
  // Placements of each run; every run starts on a fresh sheet.
  std::uint64_t run_length = 1;
  std::uint64_t first_run_sheets = 0;
  std::uint64_t sheets_per_run = 0;  // of every run after the first but the last
  std::optional<std::uint64_t> repeated;  // the record of every cell in repeat mode
  std::uint64_t fill = 0;  // cells of the last-sheet fill, after the highest cell taken
  std::uint64_t fill_sheet = 0;
  std::uint64_t fill_from = 0;
  std::optional<std::uint64_t> fill_record;

  std::size_t size() const { return positions + fill; }
  bool empty() const { return size() == 0; }
  Placement operator[](std::size_t i) const;
  // Index of the first placement on `sheet` or a later one; size() when none.
  std::size_t first_on_sheet(std::uint64_t sheet) const;

  // Walks the placements by index, each made as it is read.
  class Iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Placement;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Placement;

    Iterator() = default;
    Iterator(const Placements* placements, std::size_t index) : placements_(placements), index_(index) {}
    Placement operator*() const { return (*placements_)[index_]; }
    Iterator& operator++() { return ++index_, *this; }
    Iterator operator++(int) { return Iterator(placements_, index_++); }
    friend bool operator==(Iterator a, Iterator b) { return a.index_ == b.index_; }
    friend difference_type operator-(Iterator a, Iterator b) {
      return difference_type(a.index_) - difference_type(b.index_);
    }

  private:
    const Placements* placements_ = nullptr;
    std::size_t index_ = 0;
  };

  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }
};

// Placements [begin, end) of a plan.
struct PlacementRange {
  Placements::Iterator first;
  Placements::Iterator last;

  Placements::Iterator begin() const { return first; }
  Placements::Iterator end() const { return last; }
  std::size_t size() const { return std::size_t(last - first); }
  bool empty() const { return first == last; }
};

struct Plan {
  Placements placements;
  // The sheets of each batch of records, consecutive and without gaps.
  std::vector<SheetRange> sheet_ranges;
  Grid grid;
  std::uint64_t records = 0;
  std::uint64_t start_cell = 0;  // 0 in repeat mode
  std::uint64_t sheets = 0;
  Flow flow;

  // Index of the first placement on `sheet` or a later one; the number of
  // placements when there is none.
  std::size_t first_on_sheet(std::uint64_t sheet) const { return placements.first_on_sheet(sheet); }
  // The placements on sheets [first, end), found without walking the others;
  // empty when first is not below end.
  PlacementRange on_sheets(std::uint64_t first, std::uint64_t end) const;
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
