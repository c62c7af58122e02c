// The sheet view's geometry: fill order, cell positions and the mirroring of
// back sides.
#include "gui/canvas/sheet_geometry.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Two columns and three rows of 100 × 50 cells, 10 apart, inside margins of
// 20 (left) and 30 (top) on a 300 × 400 sheet.
Grid two_by_three() {
  Grid grid;
  grid.sheet_w = 300;
  grid.sheet_h = 400;
  grid.cols = 2;
  grid.rows = 3;
  grid.per_sheet = 6;
  grid.cell_w = 100;
  grid.cell_h = 50;
  grid.gap_x = 10;
  grid.gap_y = 10;
  grid.margin_left = 20;
  grid.margin_top = 30;
  return grid;
}

TEST(SheetGeometry, FillOrderFollowsTheFlow) {
  const Flow across{};
  const Flow down_from_right{Axis::Vertical, HDir::RightToLeft, VDir::TopToBottom};
  const Flow up_from_left{Axis::Horizontal, HDir::LeftToRight, VDir::BottomToTop};
  struct Case {
    Flow flow;
    std::uint64_t n;
    canvas::CellSpot cell;
  };
  const Case cases[] = {
      {across, 0, {0, 0}},          {across, 1, {1, 0}},          {across, 2, {0, 1}},
      {down_from_right, 0, {1, 0}}, {down_from_right, 1, {1, 1}}, {down_from_right, 3, {0, 0}},
      {up_from_left, 0, {0, 2}},    {up_from_left, 3, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canvas::fill_cell(c.flow, 2, 3, c.n), c.cell) << &c - cases;
    EXPECT_EQ(canvas::fill_position(c.flow, 2, 3, c.cell), c.n) << &c - cases;
  }
}

TEST(SheetGeometry, CellCentresMirroredOnTheBack) {
  const Grid grid = two_by_three();
  const Flow across{};
  struct Case {
    Duplex duplex;
    int side;
    std::uint64_t n;
    canvas::SheetPoint centre;
  };
  const Case cases[] = {
      {Duplex::Off, 1, 0, {70, 55}},        // one-sided: the back is not mirrored
      {Duplex::LongEdge, 0, 1, {180, 55}},
      {Duplex::LongEdge, 1, 0, {230, 55}},  // column 0, row 0 at the top right
      {Duplex::ShortEdge, 1, 0, {70, 345}},  // and at the bottom left
      {Duplex::ShortEdge, 1, 5, {180, 225}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canvas::cell_centre(grid, across, c.n, canvas::sheet_mirror(c.duplex, c.side)), c.centre)
        << &c - cases;
  }
}

TEST(SheetGeometry, MarginsSwapOnTheBack) {
  const Size sheet{300, 400};
  const Rect margins{20, 30, 300 - 20 - 40, 400 - 30 - 50};  // left 20, top 30, right 40, bottom 50
  EXPECT_EQ(canvas::mirrored(margins, sheet, canvas::sheet_mirror(Duplex::LongEdge, 1)), (Rect{40, 30, 240, 320}));
  EXPECT_EQ(canvas::mirrored(margins, sheet, canvas::sheet_mirror(Duplex::ShortEdge, 1)), (Rect{20, 50, 240, 320}));
  EXPECT_EQ(canvas::mirrored(margins, sheet, canvas::sheet_mirror(Duplex::LongEdge, 0)), margins);
}

}  // namespace
}  // namespace corvane
