/*
 * Checks the sheet layout code. `Grid::compute` decides how many cells of a given size fit between
 * the margins, and where alignment puts them. `LayoutConfig::oriented_sheet` turns the entered
 * sheet to the chosen orientation. `layout::plan` places records into grid cells across sheets,
 * following the flow, start cell, batches, last-sheet fill and repeat mode. `Plan::on_sheets` and
 * `Plan::first_on_sheet` look up placements by sheet. Most tests build a table of cases and check
 * each one with its label, so one failing case names itself.
 */
#include "core/layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Bad inputs for the error cases: a NaN margin or gap, and a sheet of infinite size.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

constexpr Margins letter_margins{36, 36, 36, 36};
// With an Auto grid, `compute` works out how many columns and rows fit; a Pinned grid fixes the
// counts and only checks that they fit.
const GridMode auto_grid{GridMode::Auto{}};

GridMode pinned(std::uint64_t cols, std::uint64_t rows) { return {GridMode::Pinned{cols, rows}}; }

// The letter sheet with margins 36 and a 288 × 144 instance: 540 × 720 between
// the margins.
Result<Grid> letter_grid(SheetAlign align_h, SheetAlign align_v, double w = 612, double h = 792) {
  // Arguments run margins, grid mode, horizontal and vertical alignment, sheet width and height,
  // cell width and height, then horizontal and vertical gap. Here 612 − 2·36 = 540 is free across
  // and 792 − 2·36 = 720 down, so Auto gives 1 column (two need 288 + 18 + 288 = 594) and 4 rows
  // (4·144 + 3·18 = 630; five need 792).
  return Grid::compute(letter_margins, auto_grid, align_h, align_v, w, h, 288, 144, 18, 18);
}

std::string error_text(const Error& error) { return error.text(); }

TEST(Grid, CountsOffsetsAndGaps) {
  // Each grid is computed while the table is built, so a case carries its Result. The tolerance
  // cases show that a fit is still counted when it is over by 0.005 pt but not when over by 0.02
  // pt. With 539.995 pt free, two 261 pt columns plus an 18 pt gap (540) still count. With 539.98
  // pt only one column counts, and End puts it at 539.98 − 261 = 278.98.
  struct Case {
    const char* what;
    Result<Grid> grid;
    std::uint64_t cols, rows;
    double offset_x, offset_y, gap_x, gap_y;
  };
  using A = SheetAlign;
  // Traces on 540 × 720: Center gives (540 − 288) / 2 = 126; End gives 252 across and 720 − 630 =
  // 90 down. Distribute down shares the 90 pt left over among the 3 gaps, so each gap is 18 + 30 =
  // 48. Landscape frees 720 × 540, which holds 2 columns (594) and 3 rows (468). Pinned 1 × 2 uses
  // 306 pt down, so Distribute puts all 414 pt left over into its single gap.
  const Case cases[] = {
      {"start", letter_grid(A::Start, A::Start), 1, 4, 0, 0, 18, 18},
      {"centre across", letter_grid(A::Center, A::Start), 1, 4, 126, 0, 18, 18},
      {"end both ways", letter_grid(A::End, A::End), 1, 4, 252, 90, 18, 18},
      {"one column is centred by distribute", letter_grid(A::Distribute, A::Start), 1, 4, 126, 0, 18, 18},
      {"distribute down widens the gap", letter_grid(A::Start, A::Distribute), 1, 4, 0, 0, 18, 48},
      {"landscape", letter_grid(A::Start, A::Start, 792, 612), 2, 3, 0, 0, 18, 18},
      {"within the tolerance",
       Grid::compute({0, 0, 0, 0}, auto_grid, A::Distribute, A::Start, 539.995, 100, 261, 100, 18, 0), 2, 1, 0, 0, 18,
       0},
      {"past the tolerance", Grid::compute({0, 0, 0, 0}, auto_grid, A::End, A::Start, 539.98, 100, 261, 100, 18, 0), 1,
       1, 278.98, 0, 18, 0},
      {"pinned within the space",
       Grid::compute(letter_margins, pinned(1, 2), A::Center, A::Distribute, 612, 792, 288, 144, 18, 18), 1, 2, 126, 0,
       18, 18 + 414},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.grid.ok()) << c.what << ": " << error_text(c.grid.error());
    const Grid& g = *c.grid;
    EXPECT_EQ(g.cols, c.cols) << c.what;
    EXPECT_EQ(g.rows, c.rows) << c.what;
    // `per_sheet` is always the product of the two counts.
    EXPECT_EQ(g.per_sheet, c.cols * c.rows) << c.what;
    // Compared within 1e-9 because offsets such as 539.98 − 261 come out of floating-point
    // subtraction.
    EXPECT_NEAR(g.offset_x, c.offset_x, 1e-9) << c.what;
    EXPECT_NEAR(g.offset_y, c.offset_y, 1e-9) << c.what;
    EXPECT_NEAR(g.gap_x, c.gap_x, 1e-9) << c.what;
    EXPECT_NEAR(g.gap_y, c.gap_y, 1e-9) << c.what;
  }
}

TEST(Grid, KeepsSheetCellAndMargins) {
  // The margins are given as {10, 20, 30, 40}: the grid takes its top margin from the first value
  // and its left margin from the fourth.
  const Grid g =
      *Grid::compute({10, 20, 30, 40}, auto_grid, SheetAlign::Start, SheetAlign::Start, 600, 800, 100, 50, 5, 6);
  EXPECT_EQ(g.sheet_w, 600);
  EXPECT_EQ(g.sheet_h, 800);
  EXPECT_EQ(g.cell_w, 100);
  EXPECT_EQ(g.cell_h, 50);
  EXPECT_EQ(g.margin_left, 40);
  EXPECT_EQ(g.margin_top, 10);
}

TEST(Grid, Errors) {
  using A = SheetAlign;
  // The messages round points to one decimal, which is why the "too tall" case reads 720.0 against
  // 720.0 although 720.02 is needed. When both directions fail, only the horizontal one is
  // reported. A zero cell width also counts as not fitting. A NaN margin turns the free space into
  // NaN, and a NaN vertical gap fails the vertical check while the free space still reads 720.
  struct Case {
    const char* what;
    Result<Grid> grid;
    std::string_view text;
  };
  // Pinned traces: 3 columns need 3·288 + 2·18 = 900, and 5 rows need 5·144 + 4·18 = 792. For 2 ×
  // 9 the columns (594 > 540) are reported though the rows fail too. Tiny cells give 540 / 0.02 =
  // 27000 by 720 / 0.02 = 36000, far over 10,000,000 cells. On an infinite sheet both counts show
  // as the largest 64-bit value.
  const Case cases[] = {
      {"too wide and too tall",
       Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 600, 800, 18, 18),
       "the instance does not fit the sheet: 600.0 pt of horizontal space is required but only 540.0 pt is "
       "available between the margins"},
      {"too tall", Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 100, 720.02, 18, 18),
       "the instance does not fit the sheet: 720.0 pt of vertical space is required but only 720.0 pt is "
       "available between the margins"},
      {"no cell width", Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 0, 100, 18, 18),
       "the instance does not fit the sheet: 0.0 pt of horizontal space is required but only 540.0 pt is "
       "available between the margins"},
      {"NaN margin", Grid::compute({36, 36, 36, nan}, auto_grid, A::Start, A::Start, 612, 792, 100, 100, 18, 18),
       "the instance does not fit the sheet: 100.0 pt of horizontal space is required but only NaN pt is "
       "available between the margins"},
      {"NaN gap", Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 100, 100, 18, nan),
       "the instance does not fit the sheet: 100.0 pt of vertical space is required but only 720.0 pt is "
       "available between the margins"},
      {"pinned columns", Grid::compute(letter_margins, pinned(3, 1), A::Start, A::Start, 612, 792, 288, 144, 18, 18),
       "pinned grid of 3x1 does not fit: 3 column(s) need 900.0 pt but only 540.0 pt is available"},
      {"pinned rows", Grid::compute(letter_margins, pinned(1, 5), A::Start, A::Start, 612, 792, 288, 144, 18, 18),
       "pinned grid of 1x5 does not fit: 5 row(s) need 792.0 pt but only 720.0 pt is available"},
      {"pinned columns before rows",
       Grid::compute(letter_margins, pinned(2, 9), A::Start, A::Start, 612, 792, 288, 144, 18, 18),
       "pinned grid of 2x9 does not fit: 2 column(s) need 594.0 pt but only 540.0 pt is available"},
      {"pinned without columns",
       Grid::compute(letter_margins, pinned(0, 2), A::Start, A::Start, 612, 792, 288, 144, 18, 18),
       "pinned grid of 0x2 does not fit: a pinned grid needs at least one column and one row"},
      {"pinned with a NaN gap",
       Grid::compute(letter_margins, pinned(2, 1), A::Start, A::Start, 612, 792, 100, 100, nan, 18),
       "pinned grid of 2x1 does not fit: 2 column(s) need NaN pt but only 540.0 pt is available"},
      {"tiny cells", Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 0.02, 0.02, 0, 0),
       "a grid of 27000x36000 cells is more than the 10000000 cells a sheet may hold"},
      {"infinite sheet", Grid::compute(letter_margins, auto_grid, A::Start, A::Start, inf, inf, 100, 100, 18, 18),
       "a grid of 18446744073709551615x18446744073709551615 cells is more than the 10000000 cells a sheet may hold"},
      {"pinned past the limit",
       Grid::compute(letter_margins, pinned(1u << 31, 1u << 31), A::Start, A::Start, 612, 792, 0.0, 0.0, 0, 0),
       "a grid of 2147483648x2147483648 cells is more than the 10000000 cells a sheet may hold"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.grid.ok()) << c.what;
    EXPECT_EQ(c.grid.error().text(), c.text) << c.what;
  }
  // 10,000 × 1,000 one-point cells is exactly 10,000,000, so the cell limit lets a grid equal to
  // it pass.
  EXPECT_TRUE(Grid::compute({}, pinned(10'000, 1'000), A::Start, A::Start, 1e6, 1e6, 1, 1, 0, 0).ok())
      << "exactly the limit";
}

// Each kind of failure carries its own error variant: an Auto grid that does not fit, an empty or
// oversized pinned grid, and too many cells (540,000 × 720,000 here), which is a plain message.
TEST(Grid, ErrorVariants) {
  using A = SheetAlign;
  EXPECT_TRUE((Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 600, 100, 0, 0)
                   .error()
                   .is<Error::DoesNotFit>()));
  EXPECT_TRUE((Grid::compute(letter_margins, pinned(0, 0), A::Start, A::Start, 612, 792, 10, 10, 0, 0)
                   .error()
                   .is<Error::PinnedGrid>()));
  EXPECT_TRUE((Grid::compute(letter_margins, auto_grid, A::Start, A::Start, 612, 792, 1e-3, 1e-3, 0, 0)
                   .error()
                   .is<Error::Message>()));
}

TEST(Layout, OrientedSheet) {
  struct Case {
    Size entered;
    Orientation orientation;
    Size placed;
  };
  // Portrait puts the shorter side across and Landscape the longer one, whichever way round the
  // sheet was entered; a square sheet stays as it is.
  const Case cases[] = {
      {{792, 612}, Orientation::Portrait, {612, 792}},  {{612, 792}, Orientation::Portrait, {612, 792}},
      {{612, 792}, Orientation::Landscape, {792, 612}}, {{792, 612}, Orientation::Landscape, {792, 612}},
      {{500, 500}, Orientation::Landscape, {500, 500}},
  };
  for (const auto& c : cases) {
    LayoutConfig layout;
    layout.sheet = c.entered;
    layout.orientation = c.orientation;
    EXPECT_EQ(layout.oriented_sheet(), c.placed) << c.entered.width << " x " << c.entered.height;
  }
}

// A project whose sheet holds a 2 × 2 grid of 100 × 100 cells, no gap, no
// margins.
Project two_by_two() {
  // 200 × 200 with no margins and no gap holds exactly 2 × 2 cells of the default 100 × 100
  // instance.
  Project p;
  p.layout.sheet = {200, 200};
  p.layout.margins = {};
  p.layout.gap = {};
  return p;
}

Plan plan_of(const Project& p, std::uint64_t records, Size instance = {100, 100}) {
  // On failure the expectation is recorded and an empty Plan comes back, so the caller's own
  // checks still run and report against no placements.
  Result<Plan> plan = layout::plan(p, records, instance.width, instance.height);
  EXPECT_TRUE(plan.ok()) << error_text(plan.error());
  return plan.ok() ? *plan : Plan{};
}

struct Cell {
  // Empty where a cell is filled with the template alone and carries no record.
  std::optional<std::uint64_t> record;
  std::uint64_t sheet, cell, col, row;
  bool operator==(const Cell&) const = default;
};

// Lets gtest print a Cell in failure messages, with "-" for a cell that has no record.
void PrintTo(const Cell& c, std::ostream* os) {
  *os << "{record " << (c.record ? std::to_string(*c.record) : "-") << ", sheet " << c.sheet << ", cell " << c.cell
      << ", col " << c.col << ", row " << c.row << "}";
}

std::vector<Cell> cells(const Plan& plan) {
  std::vector<Cell> out;
  for (const Placement& p : plan.placements) out.push_back({p.record, p.sheet, p.cell, p.col, p.row});
  return out;
}

TEST(Plan, FillOrder) {
  struct Case {
    Flow flow;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> col_row;
  };
  // Horizontal fills along a row before moving to the next row, and Vertical fills down a column
  // first. RightToLeft starts from column 1 and BottomToTop from row 1. For example, Vertical,
  // RightToLeft, TopToBottom gives (1,0), (1,1), (0,0), (0,1).
  const Case cases[] = {
      {{Axis::Horizontal, HDir::LeftToRight, VDir::TopToBottom}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {{Axis::Vertical, HDir::RightToLeft, VDir::TopToBottom}, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
      {{Axis::Horizontal, HDir::LeftToRight, VDir::BottomToTop}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
      {{Axis::Vertical, HDir::RightToLeft, VDir::BottomToTop}, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    Project p = two_by_two();
    p.layout.flow = c.flow;
    const Plan plan = plan_of(p, 4);
    ASSERT_EQ(plan.placements.size(), 4u);
    EXPECT_EQ(plan.flow, c.flow);
    for (std::uint64_t k = 0; k < 4; ++k) {
      const Placement& placed = plan.placements[k];
      EXPECT_EQ(placed.cell, k);
      EXPECT_EQ(std::make_pair(placed.col, placed.row), c.col_row[k]) << "cell " << k;
    }
  }
}

// On a grid of unequal sides a fill order that divides by the wrong count
// puts cells off the grid or twice in one place, which a square grid hides.
// Each picture is the grid row by row from the top, each digit the number of
// the cell that lies there in fill order.
TEST(Plan, FillOrderOnGridsOfUnequalSides) {
  struct Case {
    std::uint64_t cols, rows;
    Flow flow;
    std::string_view picture;
  };
  const Case cases[] = {
      {3, 2, {Axis::Horizontal, HDir::LeftToRight, VDir::TopToBottom}, "012/345"},
      {3, 2, {Axis::Horizontal, HDir::RightToLeft, VDir::TopToBottom}, "210/543"},
      {3, 2, {Axis::Horizontal, HDir::LeftToRight, VDir::BottomToTop}, "345/012"},
      {3, 2, {Axis::Horizontal, HDir::RightToLeft, VDir::BottomToTop}, "543/210"},
      {3, 2, {Axis::Vertical, HDir::LeftToRight, VDir::TopToBottom}, "024/135"},
      {3, 2, {Axis::Vertical, HDir::RightToLeft, VDir::TopToBottom}, "420/531"},
      {3, 2, {Axis::Vertical, HDir::LeftToRight, VDir::BottomToTop}, "135/024"},
      {3, 2, {Axis::Vertical, HDir::RightToLeft, VDir::BottomToTop}, "531/420"},
      {2, 3, {Axis::Horizontal, HDir::LeftToRight, VDir::TopToBottom}, "01/23/45"},
      {2, 3, {Axis::Horizontal, HDir::RightToLeft, VDir::TopToBottom}, "10/32/54"},
      {2, 3, {Axis::Horizontal, HDir::LeftToRight, VDir::BottomToTop}, "45/23/01"},
      {2, 3, {Axis::Horizontal, HDir::RightToLeft, VDir::BottomToTop}, "54/32/10"},
      {2, 3, {Axis::Vertical, HDir::LeftToRight, VDir::TopToBottom}, "03/14/25"},
      {2, 3, {Axis::Vertical, HDir::RightToLeft, VDir::TopToBottom}, "30/41/52"},
      {2, 3, {Axis::Vertical, HDir::LeftToRight, VDir::BottomToTop}, "25/14/03"},
      {2, 3, {Axis::Vertical, HDir::RightToLeft, VDir::BottomToTop}, "52/41/30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture));
    Project p = two_by_two();
    // A 300 × 300 sheet leaves room for both 3 × 2 and 2 × 3 pinned grids, and being square it is
    // not turned by orientation.
    p.layout.sheet = {300, 300};
    p.layout.grid.kind = GridMode::Pinned{c.cols, c.rows};
    p.layout.flow = c.flow;
    const Plan plan = plan_of(p, c.cols * c.rows);
    ASSERT_EQ(plan.placements.size(), c.cols * c.rows);
    for (std::uint64_t row = 0; row < c.rows; ++row) {
      for (std::uint64_t col = 0; col < c.cols; ++col) {
        // Each row of the picture is `cols` digits and a '/', so the index skips the separators.
        // For 3 columns, row 1 and column 2 read index 1·4 + 2 = 6 of "012/345", which is '5'.
        const std::uint64_t k = std::uint64_t(c.picture[row * (c.cols + 1) + col] - '0');
        const Placement& placed = plan.placements[k];
        EXPECT_EQ(placed.cell, k);
        EXPECT_EQ(std::make_pair(placed.col, placed.row), std::make_pair(col, row)) << "cell " << k;
        // With no margins, no gap and start alignment, a cell's corner is its column and row times
        // the 100 pt cell size.
        EXPECT_DOUBLE_EQ(placed.x, double(col) * 100) << "cell " << k;
        EXPECT_DOUBLE_EQ(placed.y, double(row) * 100) << "cell " << k;
      }
    }
  }
}

TEST(Plan, PositionsFollowTheGrid) {
  // Center puts x at 36 + 126. Distribute widens the gaps to 48 as in the grid test. BottomToTop
  // starts at row 3, so record 0 lands at y = 36 + 3·192 = 612 and record 1 one row higher.
  Project p;  // letter, margins 36, gap 18: one column of four 288 × 144 cells
  p.layout.align_h = SheetAlign::Center;
  p.layout.align_v = SheetAlign::Distribute;
  p.layout.flow.v_dir = VDir::BottomToTop;
  const Plan plan = plan_of(p, 2, {288, 144});
  ASSERT_EQ(plan.placements.size(), 2u);
  EXPECT_EQ(plan.placements[0].row, 3u);
  EXPECT_DOUBLE_EQ(plan.placements[0].x, 36 + 126);
  EXPECT_DOUBLE_EQ(plan.placements[0].y, 36 + 3 * (144 + 48));
  EXPECT_DOUBLE_EQ(plan.placements[1].y, 36 + 2 * (144 + 48));
}

TEST(Plan, RecordsBatchesAndLastSheet) {
  struct Case {
    const char* what;
    std::uint64_t records;
    void (*edit)(Project&);
    std::vector<Cell> cells;
    std::vector<SheetRange> ranges;
  };
  // Cell fields read {record, sheet, cell, col, row}, and SheetRange is {start, end) of the sheets
  // of each batch. Start cell 3 puts record 0 in the bottom-right cell, and the next record begins
  // sheet 1. Each record batch starts a new sheet. A batch of 0, batching by sheets, and
  // split_every never split the sheet ranges. RepeatLast copies the last record into the last
  // sheet's free cells, TemplateOnly fills them with no record, and Blank leaves them out.
  const Case cases[] = {
      {"no records", 0, [](Project& p) { p.layout.last_sheet = LastSheet::RepeatLast; }, {}, {}},
      {"start cell", 2, [](Project& p) { p.layout.start_cell = 3; }, {{0, 0, 3, 1, 1}, {1, 1, 0, 0, 0}}, {{0, 2}}},
      {"batches by records",
       7,
       [](Project& p) {
         // Three records per batch: the 7 records fill sheets 0 and 1 with three each and put
         // record 6 alone on sheet 2.
         p.output.batch = Batch{3, BatchBy::Records};
       },
       {{0, 0, 0, 0, 0},
        {1, 0, 1, 1, 0},
        {2, 0, 2, 0, 1},
        {3, 1, 0, 0, 0},
        {4, 1, 1, 1, 0},
        {5, 1, 2, 0, 1},
        {6, 2, 0, 0, 0}},
       {{0, 1}, {1, 2}, {2, 3}}},
      {"a batch run may span sheets, and only the first run uses the start cell",
       5,
       [](Project& p) {
         p.output.batch = Batch{3, BatchBy::Records};
         // The first batch starts at cell 2, so records 0 and 1 fill cells 2–3 and record 2 goes
         // onto sheet 1. The second batch starts fresh at sheet 2, cell 0.
         p.layout.start_cell = 2;
       },
       {{0, 0, 2, 0, 1}, {1, 0, 3, 1, 1}, {2, 1, 0, 0, 0}, {3, 2, 0, 0, 0}, {4, 2, 1, 1, 0}},
       {{0, 2}, {2, 3}}},
      {"batch by sheets does not cut records",
       7,
       [](Project& p) {
         p.output.batch = Batch{1, BatchBy::Sheets};
       },
       {{0, 0, 0, 0, 0},
        {1, 0, 1, 1, 0},
        {2, 0, 2, 0, 1},
        {3, 0, 3, 1, 1},
        {4, 1, 0, 0, 0},
        {5, 1, 1, 1, 0},
        {6, 1, 2, 0, 1}},
       {{0, 2}}},
      {"batch of size 0 and split_every do not cut records",
       5,
       [](Project& p) {
         p.output.batch = Batch{0, BatchBy::Records};
         p.output.split_every = 1;
       },
       {{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}, {2, 0, 2, 0, 1}, {3, 0, 3, 1, 1}, {4, 1, 0, 0, 0}},
       {{0, 2}}},
      {"repeat last",
       5,
       [](Project& p) { p.layout.last_sheet = LastSheet::RepeatLast; },
       {{0, 0, 0, 0, 0},
        {1, 0, 1, 1, 0},
        {2, 0, 2, 0, 1},
        {3, 0, 3, 1, 1},
        {4, 1, 0, 0, 0},
        {4, 1, 1, 1, 0},
        {4, 1, 2, 0, 1},
        {4, 1, 3, 1, 1}},
       {{0, 2}}},
      {"template only",
       5,
       [](Project& p) { p.layout.last_sheet = LastSheet::TemplateOnly; },
       {{0, 0, 0, 0, 0},
        {1, 0, 1, 1, 0},
        {2, 0, 2, 0, 1},
        {3, 0, 3, 1, 1},
        {4, 1, 0, 0, 0},
        {{}, 1, 1, 1, 0},
        {{}, 1, 2, 0, 1},
        {{}, 1, 3, 1, 1}},
       {{0, 2}}},
      {"blank",
       5,
       [](Project&) {},
       {{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}, {2, 0, 2, 0, 1}, {3, 0, 3, 1, 1}, {4, 1, 0, 0, 0}},
       {{0, 2}}},
      {"a full last sheet gets no fill",
       4,
       [](Project& p) { p.layout.last_sheet = LastSheet::TemplateOnly; },
       {{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}, {2, 0, 2, 0, 1}, {3, 0, 3, 1, 1}},
       {{0, 1}}},
      {"only the last batch's sheet is filled, never the cells before the start cell",
       3,
       [](Project& p) {
         // Sheet 0's cells 0 and 3 stay empty: cell 0 lies before the start cell, and cell 3
         // belongs to a batch that is not the last. Only sheet 1, the last batch's sheet, gets
         // template fill.
         p.output.batch = Batch{2, BatchBy::Records};
         p.layout.start_cell = 1;
         p.layout.last_sheet = LastSheet::TemplateOnly;
       },
       {{0, 0, 1, 1, 0}, {1, 0, 2, 0, 1}, {2, 1, 0, 0, 0}, {{}, 1, 1, 1, 0}, {{}, 1, 2, 0, 1}, {{}, 1, 3, 1, 1}},
       {{0, 1}, {1, 2}}},
      {"repeat mode ignores start cell, batches and last sheet",
       5,
       [](Project& p) {
         // In repeat mode the first value is the record and the second the number of sheets.
         // Record 2 fills every cell of 2 sheets, and the plan reports start cell 0.
         p.layout.repeat_mode = RepeatMode{2, 2};
         p.layout.start_cell = 99;
         p.layout.last_sheet = LastSheet::TemplateOnly;
         p.output.batch = Batch{1, BatchBy::Records};
       },
       {{2, 0, 0, 0, 0},
        {2, 0, 1, 1, 0},
        {2, 0, 2, 0, 1},
        {2, 0, 3, 1, 1},
        {2, 1, 0, 0, 0},
        {2, 1, 1, 1, 0},
        {2, 1, 2, 0, 1},
        {2, 1, 3, 1, 1}},
       {{0, 2}}},
      {"repeat mode over no sheets",
       1,
       [](Project& p) {
         // Zero sheets give no placements but still one range, {0, 0}.
         p.layout.repeat_mode = RepeatMode{0, 0};
       },
       {},
       {{0, 0}}},
  };
  for (const auto& c : cases) {
    Project p = two_by_two();
    c.edit(p);
    const Plan plan = plan_of(p, c.records);
    EXPECT_THAT(cells(plan), ::testing::ElementsAreArray(c.cells)) << c.what;
    EXPECT_EQ(plan.sheet_ranges, c.ranges) << c.what;
    // The sheet count equals the end of the last range, or 0 when there are no ranges.
    EXPECT_EQ(plan.sheets, c.ranges.empty() ? 0 : c.ranges.back().end) << c.what;
    EXPECT_EQ(plan.records, c.records) << c.what;
    EXPECT_EQ(plan.start_cell, p.layout.repeat_mode ? 0 : p.layout.start_cell) << c.what;
  }
}

TEST(Plan, RepeatModeFillsWholeSheets) {
  Project p = two_by_two();
  // Three whole sheets of 4 cells make 12 placements; the 5 records only need to include record 2.
  p.layout.repeat_mode = RepeatMode{2, 3};
  const Plan plan = plan_of(p, 5);
  EXPECT_EQ(plan.placements.size(), 12u);
  for (const Placement& placed : plan.placements) EXPECT_EQ(placed.record, 2u);
  EXPECT_EQ(plan.sheet_ranges, (std::vector<SheetRange>{{0, 3}}));
  EXPECT_EQ(plan.sheets, 3u);
}

TEST(Plan, Errors) {
  struct Case {
    const char* what;
    std::uint64_t records;
    void (*edit)(Project&);
    std::string_view text;
  };
  // The start cell is checked against the 4 cells even with no records. The repeated record must
  // be below the record count. 2,500,001 sheets × 4 cells = 10,000,004 placements passes the
  // 10,000,000 limit. A count of the largest 64-bit value is reported as given rather than as a
  // wrapped product. Grid errors pass through unchanged.
  const Case cases[] = {
      {"start cell past the grid", 3, [](Project& p) { p.layout.start_cell = 4; },
       "start_cell 4 is out of range; the grid has 4 cell(s) per sheet (0-3)"},
      {"start cell past the grid without records", 0, [](Project& p) { p.layout.start_cell = 4; },
       "start_cell 4 is out of range; the grid has 4 cell(s) per sheet (0-3)"},
      {"repeated record past the data", 5,
       [](Project& p) {
         p.layout.repeat_mode = RepeatMode{5, 1};
       },
       "repeat_mode.record 5 is out of range; the data has 5 record(s)"},
      {"repeat mode without records", 0,
       [](Project& p) {
         p.layout.repeat_mode = RepeatMode{0, 1};
       },
       "repeat_mode.record 0 is out of range; the data has 0 record(s)"},
      {"repeat mode past the limit", 1,
       [](Project& p) {
         p.layout.repeat_mode = RepeatMode{0, 2'500'001};
       },
       "repeat_mode fills 2500001 sheet(s) of 4 cell(s), more than the 10000000 placements a plan may hold"},
      {"repeat count that would overflow", 1,
       [](Project& p) {
         p.layout.repeat_mode = RepeatMode{0, std::numeric_limits<std::uint64_t>::max()};
       },
       "repeat_mode fills 18446744073709551615 sheet(s) of 4 cell(s), more than the 10000000 placements a plan may "
       "hold"},
      {"the grid's error", 1, [](Project& p) { p.layout.grid = pinned(3, 1); },
       "pinned grid of 3x1 does not fit: 3 column(s) need 300.0 pt but only 200.0 pt is available"},
      {"the sheet is oriented before the grid", 1,
       [](Project& p) {
         // The same message as the case before, with 200 pt available, shows the grid is computed
         // on the turned sheet, 200 across, not on the 300 entered.
         p.layout.sheet = {300, 200};
         p.layout.grid = pinned(3, 1);
       },
       "pinned grid of 3x1 does not fit: 3 column(s) need 300.0 pt but only 200.0 pt is available"},
  };
  for (const auto& c : cases) {
    Project p = two_by_two();
    c.edit(p);
    const Result<Plan> plan = layout::plan(p, c.records, 100, 100);
    ASSERT_FALSE(plan.ok()) << c.what;
    EXPECT_EQ(plan.error().text(), c.text) << c.what;
  }
}

// Whatever the settings, a plan never puts two placements in one cell, keeps
// its placements in sheet order and its batches back to back.
TEST(Plan, InvariantsOverManySettings) {
  const std::optional<Batch> batches[] = {std::nullopt, Batch{1, BatchBy::Records}, Batch{3, BatchBy::Records},
                                          Batch{2, BatchBy::Sheets}};
  const LastSheet fills[] = {LastSheet::Blank, LastSheet::RepeatLast, LastSheet::TemplateOnly};
  // 10 record counts × 4 start cells × 4 batch settings × 3 fills make 480 plans.
  for (std::uint64_t records = 0; records <= 9; ++records) {
    for (std::uint64_t start = 0; start < 4; ++start) {
      for (const auto& batch : batches) {
        for (const LastSheet fill : fills) {
          Project p = two_by_two();
          p.layout.start_cell = start;
          p.layout.last_sheet = fill;
          p.output.batch = batch;
          const Plan plan = plan_of(p, records);
          const std::string what = ::testing::PrintToString(
              std::make_tuple(records, start, batch.has_value(), batch ? batch->size : 0, int(fill)));
          // One flag per cell of each sheet, so a second placement in the same cell is caught.
          std::vector<std::vector<bool>> used(plan.sheets, std::vector<bool>(4));
          ASSERT_GE(plan.placements.size(), records) << what;
          for (std::size_t i = 0; i < plan.placements.size(); ++i) {
            const Placement& placed = plan.placements[i];
            ASSERT_LT(placed.sheet, plan.sheets) << what;
            ASSERT_LT(placed.cell, 4u) << what;
            EXPECT_FALSE(used[placed.sheet][placed.cell]) << what;
            used[placed.sheet][placed.cell] = true;
            if (i > 0) {
              EXPECT_LE(plan.placements[i - 1].sheet, placed.sheet) << what;
            }
            // The first `records` placements carry records 0, 1, … in order. Any later placement
            // is fill: the last record under RepeatLast, and no record otherwise.
            const auto expected = i < records                     ? std::optional<std::uint64_t>{i}
                                  : fill == LastSheet::RepeatLast ? std::optional<std::uint64_t>{records - 1}
                                                                  : std::nullopt;
            EXPECT_EQ(placed.record, expected) << what;
          }
          std::uint64_t next = 0;
          // Ranges must run back to back from sheet 0, each one non-empty, and end at the plan's
          // sheet count.
          for (const SheetRange& range : plan.sheet_ranges) {
            EXPECT_EQ(range.start, next) << what;
            EXPECT_LT(range.start, range.end) << what;
            next = range.end;
          }
          EXPECT_EQ(next, plan.sheets) << what;
          // Goes one past the last sheet, where `first_on_sheet` must give the placement count.
          // Elsewhere it gives the index of the first placement on that sheet or a later one,
          // found here by a linear scan.
          for (std::uint64_t sheet = 0; sheet <= plan.sheets; ++sheet) {
            std::size_t first = 0;
            while (first < plan.placements.size() && plan.placements[first].sheet < sheet) ++first;
            EXPECT_EQ(plan.first_on_sheet(sheet), first) << what << " sheet " << sheet;
          }
        }
      }
    }
  }
}

TEST(Plan, PlacementsOfASheetRange) {
  Project p = two_by_two();
  p.output.batch = Batch{3, BatchBy::Records};
  p.layout.last_sheet = LastSheet::RepeatLast;
  // 3 + 3 + 4 = 10 placements; sheet 2 holds record 6 and three copies of it as fill.
  const Plan plan = plan_of(p, 7);  // sheets 0 and 1 hold 3 records each, sheet 2 record 6 and its fill
  struct Case {
    std::uint64_t first, end;
    std::size_t begin, count;
  };
  // `on_sheets` covers sheets [first, end): an end past the plan is cut off ({1, 9} gives the 7
  // placements from index 3), and a range that starts past the sheets, is reversed, or is empty
  // gives nothing.
  const Case cases[] = {
      {0, 3, 0, 10}, {1, 2, 3, 3}, {2, 3, 6, 4}, {1, 9, 3, 7}, {3, 5, 10, 0}, {2, 1, 0, 0}, {1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const auto span = plan.on_sheets(c.first, c.end);
    EXPECT_EQ(span.size(), c.count) << c.first << ".." << c.end;
    if (!span.empty()) {
      EXPECT_EQ(*span.begin(), plan.placements[c.begin]) << c.first << ".." << c.end;
      EXPECT_EQ(plan.first_on_sheet(c.first), c.begin);
    }
  }
  // A sheet past the plan maps to the end of the placements, and an empty Plan gives an empty
  // span.
  EXPECT_EQ(plan.first_on_sheet(9), plan.placements.size());
  EXPECT_TRUE(Plan{}.on_sheets(0, 1).empty());
}

}  // namespace
}  // namespace corvane
