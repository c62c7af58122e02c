#include "core/layout.hpp"

#include <algorithm>
#include <utility>

#include "core/format.hpp"
#include "core/units.hpp"

namespace corvane {

namespace {

// A grid may overrun the space between the margins by this much and still fit.
constexpr double tolerance = 0.01;

// One direction of the grid: the space between the margins, the cell's side
// and the gap between neighbouring cells.
struct AxisSpace {
  double avail = 0;
  double cell = 0;
  double gap = 0;
};

// Columns (or rows) of an automatic grid. The quotient goes through a guarded
// conversion: NaN and infinite lengths reach here unchecked.
std::uint64_t auto_count(const AxisSpace& axis) {
  if (axis.cell <= 0 || axis.avail <= 0) return 0;
  const double quotient = (axis.avail + axis.gap + tolerance) / (axis.cell + axis.gap);
  if (!(quotient >= 1)) return 0;
  return units::to_count(quotient);
}

// Length of `count` cells with the gaps between them.
double extent(std::uint64_t count, const AxisSpace& axis) {
  const auto n = static_cast<double>(count);
  return n * axis.cell + (n - 1) * axis.gap;
}

// Written as "not within" so that a NaN need or space does not pass as fitting.
bool overruns(double need, double avail) { return !(need <= avail + tolerance); }

struct Counts {
  std::uint64_t cols = 0;
  std::uint64_t rows = 0;
};

Result<Counts> pinned_counts(const GridMode::Pinned& pinned, const AxisSpace& across, const AxisSpace& down) {
  const auto fail = [&](std::string reason) {
    return Error{Error::PinnedGrid{pinned.cols, pinned.rows, std::move(reason)}};
  };
  if (pinned.cols == 0 || pinned.rows == 0) return fail("a pinned grid needs at least one column and one row");
  const double need_w = extent(pinned.cols, across);
  if (overruns(need_w, across.avail)) {
    return fail(
        fmt::format("{} column(s) need {:.1} pt but only {:.1} pt is available", {pinned.cols, need_w, across.avail}));
  }
  const double need_h = extent(pinned.rows, down);
  if (overruns(need_h, down.avail)) {
    return fail(
        fmt::format("{} row(s) need {:.1} pt but only {:.1} pt is available", {pinned.rows, need_h, down.avail}));
  }
  return Counts{pinned.cols, pinned.rows};
}

Result<Counts> auto_counts(const AxisSpace& across, const AxisSpace& down) {
  const Counts counts{auto_count(across), auto_count(down)};
  if (counts.cols == 0) return Error{Error::DoesNotFit{"horizontal", across.cell, across.avail}};
  if (counts.rows == 0) return Error{Error::DoesNotFit{"vertical", down.cell, down.avail}};
  return counts;
}

// Also keeps cols × rows from overflowing.
Status check_cell_count(const Counts& counts) {
  if (counts.cols > layout::max_placements / counts.rows) {
    return Error::message(fmt::format("a grid of {}x{} cells is more than the {} cells a sheet may hold",
                                      {counts.cols, counts.rows, layout::max_placements}));
  }
  return {};
}

struct AxisFit {
  double offset = 0;
  double gap = 0;
};

// The grid's shift and widened gap along one axis, from what the cells leave over.
AxisFit align_axis(SheetAlign align, std::uint64_t count, const AxisSpace& axis) {
  const double leftover = std::max(axis.avail - extent(count, axis), 0.0);
  switch (align) {
    case SheetAlign::Start: return {0, axis.gap};
    case SheetAlign::Center: return {leftover / 2, axis.gap};
    case SheetAlign::End: return {leftover, axis.gap};
    case SheetAlign::Distribute:
      if (count == 1) return {leftover / 2, axis.gap};
      return {0, axis.gap + leftover / static_cast<double>(count - 1)};
  }
  return {0, axis.gap};
}

// Cell k of a sheet in fill order, at its column, row and position.
Placement place(const Grid& grid, const Flow& flow, std::optional<std::uint64_t> record, std::uint64_t sheet,
                std::uint64_t k) {
  const bool by_rows = flow.primary == Axis::Horizontal;
  const std::uint64_t c0 = by_rows ? k % grid.cols : k / grid.rows;
  const std::uint64_t r0 = by_rows ? k / grid.cols : k % grid.rows;
  const std::uint64_t col = flow.h_dir == HDir::RightToLeft ? grid.cols - 1 - c0 : c0;
  const std::uint64_t row = flow.v_dir == VDir::BottomToTop ? grid.rows - 1 - r0 : r0;
  const double x = grid.margin_left + grid.offset_x + static_cast<double>(col) * (grid.cell_w + grid.gap_x);
  const double y = grid.margin_top + grid.offset_y + static_cast<double>(row) * (grid.cell_h + grid.gap_y);
  return {record, sheet, k, col, row, x, y};
}

Status plan_repeat(Plan& plan, const RepeatMode& repeat) {
  const std::uint64_t per_sheet = plan.grid.per_sheet;
  if (repeat.record >= plan.records) {
    return Error::message(
        fmt::format("repeat_mode.record {} is out of range; the data has {} record(s)", {repeat.record, plan.records}));
  }
  if (repeat.sheets > layout::max_placements / per_sheet) {
    return Error::message(
        fmt::format("repeat_mode fills {} sheet(s) of {} cell(s), more than the {} placements a plan may hold",
                    {repeat.sheets, per_sheet, layout::max_placements}));
  }
  Placements& placements = plan.placements;
  placements.positions = repeat.sheets * per_sheet;
  placements.run_length = std::max<std::uint64_t>(placements.positions, 1);
  placements.first_run_sheets = repeat.sheets;
  placements.repeated = repeat.record;
  plan.sheet_ranges = {{0, repeat.sheets}};
  plan.sheets = repeat.sheets;
  return {};
}

// Records per batch, or nothing when the records run on without a fresh sheet.
// A batch by sheets only cuts files, after the plan.
std::optional<std::uint64_t> records_per_batch(const OutputConfig& output) {
  if (!output.batch || output.batch->size == 0 || output.batch->by != BatchBy::Records) return std::nullopt;
  return output.batch->size;
}

std::uint64_t sheets_for(std::uint64_t positions, std::uint64_t per_sheet) {
  return (positions + per_sheet - 1) / per_sheet;
}

// Each run of records starts on a fresh sheet; only the first run starts at the
// start cell.
void place_runs(Plan& plan, std::optional<std::uint64_t> run_size) {
  const std::uint64_t per_sheet = plan.grid.per_sheet;
  Placements& placements = plan.placements;
  placements.positions = plan.records;
  placements.start_cell = plan.start_cell;
  placements.run_length = std::max<std::uint64_t>(run_size.value_or(plan.records), 1);
  placements.first_run_sheets = sheets_for(plan.start_cell + std::min(plan.records, placements.run_length), per_sheet);
  placements.sheets_per_run = sheets_for(placements.run_length, per_sheet);
  std::uint64_t first_sheet = 0;
  for (std::uint64_t next_record = 0; next_record < plan.records; next_record += placements.run_length) {
    const std::uint64_t length = std::min(plan.records - next_record, placements.run_length);
    const std::uint64_t end_sheet = first_sheet + sheets_for((next_record == 0 ? plan.start_cell : 0) + length, per_sheet);
    plan.sheet_ranges.push_back({first_sheet, end_sheet});
    first_sheet = end_sheet;
  }
  plan.sheets = first_sheet;
}

// Fills the cells after the last record of the whole run; earlier batches'
// last sheets and the cells before the start cell stay empty.
void fill_last_sheet(Plan& plan, LastSheet fill) {
  if (plan.sheets == 0 || fill == LastSheet::Blank) return;
  Placements& placements = plan.placements;
  // Positions only grow within a run and the last sheet belongs to the last
  // run, so the last placement holds the highest cell of that sheet.
  placements.fill_from = placements[placements.positions - 1].cell + 1;
  placements.fill_sheet = plan.sheets - 1;
  placements.fill = plan.grid.per_sheet - placements.fill_from;
  if (fill == LastSheet::RepeatLast) placements.fill_record = plan.records - 1;
}

Status plan_records(Plan& plan, const LayoutConfig& layout, const OutputConfig& output) {
  const std::uint64_t per_sheet = plan.grid.per_sheet;
  if (layout.start_cell > per_sheet - 1) {
    return Error::message(fmt::format("start_cell {} is out of range; the grid has {} cell(s) per sheet (0-{})",
                                      {layout.start_cell, per_sheet, per_sheet - 1}));
  }
  plan.start_cell = layout.start_cell;
  place_runs(plan, records_per_batch(output));
  fill_last_sheet(plan, layout.last_sheet);
  return {};
}

}  // namespace

Result<Grid> Grid::compute(const Margins& margins, const GridMode& mode, SheetAlign align_h, SheetAlign align_v,
                           double sheet_w, double sheet_h, double cell_w, double cell_h, double gap_x, double gap_y) {
  const AxisSpace across{sheet_w - margins.left - margins.right, cell_w, gap_x};
  const AxisSpace down{sheet_h - margins.top - margins.bottom, cell_h, gap_y};
  Result<Counts> counts = std::holds_alternative<GridMode::Pinned>(mode.kind)
                              ? pinned_counts(std::get<GridMode::Pinned>(mode.kind), across, down)
                              : auto_counts(across, down);
  if (!counts) return std::move(counts).error();
  if (Status limit = check_cell_count(*counts); !limit) return std::move(limit).error();

  const auto [cols, rows] = *counts;
  const AxisFit fit_x = align_axis(align_h, cols, across);
  const AxisFit fit_y = align_axis(align_v, rows, down);
  return Grid{.sheet_w = sheet_w,
              .sheet_h = sheet_h,
              .cols = cols,
              .rows = rows,
              .per_sheet = cols * rows,
              .cell_w = cell_w,
              .cell_h = cell_h,
              .gap_x = fit_x.gap,
              .gap_y = fit_y.gap,
              .offset_x = fit_x.offset,
              .offset_y = fit_y.offset,
              .margin_left = margins.left,
              .margin_top = margins.top};
}

Placement Placements::operator[](std::size_t i) const {
  if (i >= positions) return place(grid, flow, fill_record, fill_sheet, fill_from + (i - positions));
  const std::uint64_t run = i / run_length;
  const std::uint64_t p = (run == 0 ? start_cell : 0) + i % run_length;
  const std::uint64_t first_sheet = run == 0 ? 0 : first_run_sheets + (run - 1) * sheets_per_run;
  return place(grid, flow, repeated ? *repeated : i, first_sheet + p / grid.per_sheet, p % grid.per_sheet);
}

std::size_t Placements::first_on_sheet(std::uint64_t sheet) const {
  std::size_t low = 0;
  std::size_t high = size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if ((*this)[middle].sheet < sheet) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

PlacementRange Plan::on_sheets(std::uint64_t first, std::uint64_t end) const {
  if (first >= end) return {};
  return {Placements::Iterator(&placements, first_on_sheet(first)), Placements::Iterator(&placements, first_on_sheet(end))};
}

namespace layout {

Result<Plan> plan(const Project& project, std::uint64_t records, double instance_w, double instance_h) {
  const LayoutConfig& layout = project.layout;
  const Size sheet = layout.oriented_sheet();
  Result<Grid> grid = Grid::compute(layout.margins, layout.grid, layout.align_h, layout.align_v, sheet.width,
                                    sheet.height, instance_w, instance_h, layout.gap.x, layout.gap.y);
  if (!grid) return std::move(grid).error();

  Plan result;
  result.grid = *grid;
  result.records = records;
  result.flow = layout.flow;
  result.placements.grid = result.grid;
  result.placements.flow = result.flow;
  Status placed =
      layout.repeat_mode ? plan_repeat(result, *layout.repeat_mode) : plan_records(result, layout, project.output);
  if (!placed) return std::move(placed).error();
  return result;
}

}  // namespace layout

}  // namespace corvane
