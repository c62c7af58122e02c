// The canvas's pure parts: snapping, moves and turns, new blocks and their
// ids, hidden blocks, screen geometry, hit tests, ruler steps and the page
// boxes' crossing between page and instance space.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/units.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/canvas/geometry.hpp"
#include "gui/canvas/page_boxes.hpp"
#include "gui/canvas/snap.hpp"

namespace corvane {
namespace {

// Builds settings with only the chosen kinds of target switched on, and a grid step that defaults
// to 9 pt. Every other field keeps its default, and the cases below snap only if that default
// leaves snapping enabled.
SnapSettings only(bool edges, bool centre, bool grid, double grid_pt = 9) {
  SnapSettings s;
  s.instance_edges = edges;
  s.instance_centre = centre;
  s.grid = grid;
  s.grid_pt = grid_pt;
  return s;
}

TEST(CanvasSnap, TargetsWithinTheThreshold) {
  SnapSettings off;
  off.enabled = false;
  struct Case {
    SnapSettings settings;
    double v, expected;
  };
  // With a span of 288, the edge targets are 0 and 288 and the centre is 144. A value snaps only
  // when it is strictly closer than 6: 3 goes to 0 and 141 to 144, while 150.5 is 6.5 from the
  // centre and stays. On the 9 pt grid, 13.4 is 4.4 from 9, and 13.5 lies halfway between 9 and 18
  // and goes up to 18.
  const Case cases[] = {
      {only(true, true, false), 3, 0},
      {only(true, true, false), 141, 144},
      {only(true, true, false), 150.5, 150.5},
      {only(true, true, false), 6, 6},      // exactly the threshold away: no snap
      {only(true, true, false), 282, 282},  // 6 from the far edge
      {only(true, true, false), 283, 288},
      {only(false, true, false), 3, 3},
      {only(false, false, true), 13.4, 9},
      {only(false, false, true), 13.5, 18},
      {only(false, false, true, 0), 13.4, 13.4},  // a zero grid step snaps nothing
      {only(true, false, true), 2, 0},            // the edge comes before the grid
      {off, 3, 3},
  };
  // The last two arguments are the span whose edges and centre are targets, and the threshold.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(canvas::snap(c.settings, c.v, 288, 6), c.expected) << c.v;
}

TEST(CanvasSnap, ShiftedSnapsInPageSpace) {
  const SnapSettings s = only(true, true, false);
  // The value is shifted by 100 before snapping and shifted back after: 40 + 100 = 140 snaps to
  // the centre 144, and 144 − 100 = 44. With the first argument false, the value passes through
  // untouched.
  EXPECT_DOUBLE_EQ(canvas::snap_shifted(true, s, 100, 288, 6, 40), 44);  // 140 → 144
  EXPECT_DOUBLE_EQ(canvas::snap_shifted(false, s, 100, 288, 6, 40), 40);
}

TEST(CanvasSnap, MoveSnapsWhicheverEdgeFindsATarget) {
  const SnapSettings s = only(true, true, false);
  struct Case {
    double start, length, expected;
    const char* why;
  };
  // Both edges are tried, the left at start and the right at start + length, and the whole span
  // moves by whichever snap is shorter. At 185 the right edge 285 is 3 from 288, so the span moves
  // by 3 to 188. When both pulls are equal, the left edge is taken.
  const Case cases[] = {
      {185, 100, 188, "right edge 285 snaps to 288, left edge near nothing"},
      {3, 100, 0, "left edge snaps"},
      {50, 100, 50, "neither edge near a target: where the pointer put it"},
      {-3, 294, 0, "both 3 away: the left edge wins the tie"},
      {-2, 286, 0, "left 2 away, right 4 away: the smaller move"},
      {-4, 290, -2, "left 4 away, right 2 away: the right edge"},
      {142, 100, 144, "left edge to the centre"},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(canvas::snap_move(s, c.start, c.length, 288, 6), c.expected) << c.why;
  SnapSettings off = s;
  off.enabled = false;
  // With snapping off, the start comes back as given, even though the right edge lies within reach
  // of 288.
  EXPECT_DOUBLE_EQ(canvas::snap_move(off, 185, 100, 288, 6), 185);
}

TEST(CanvasSnap, RotationInFifteenDegreeSteps) {
  const auto radians = [](double degrees) { return float(degrees * std::numbers::pi / 180); };
  struct Case {
    double start;
    double dragged;  // degrees anticlockwise on screen
    bool snapping;
    double expected;
  };
  // Snapping rounds to the nearest 15 degrees: 22 is 1.47 steps and gives 15, 23 is 1.53 steps and
  // gives 30, and −7.5 is half a step below zero and gives 345. Results wrap into 0 up to but not
  // including 360, so 350 + 20 gives 10 and a full 360 gives 0.
  const Case cases[] = {
      {0, 22, true, 15}, {0, 23, true, 30}, {0, -10, false, 350}, {0, -7.5, true, 345},
      {350, 20, false, 10}, {0, 360, true, 0}, {90, 0, true, 90},
  };
  for (const auto& c : cases) {
    // Screen angles grow clockwise, so an anticlockwise drag lowers the angle.
    const double got = canvas::turned_rotation(c.start, 0, -radians(c.dragged), c.snapping);
    EXPECT_NEAR(got, c.expected, 1e-4) << c.start << " + " << c.dragged;
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 360);
  }
}

TEST(CanvasBlocks, UniqueIdTakesTheFirstFreeNumber) {
  auto named = [](std::initializer_list<const char*> ids) {
    std::vector<Block> blocks;
    for (const char* id : ids) {
      Block block;
      block.id = id;
      blocks.push_back(std::move(block));
    }
    return blocks;
  };
  struct Case {
    std::vector<Block> blocks;
    const char* expected;
  };
  // The id is "block" followed by the lowest positive number not yet taken, so a gap such as
  // block2 between block1 and block3 is filled. Only an exact match takes a number: "Block1",
  // "block1 " and "block01" leave block1 free.
  const Case cases[] = {
      {named({}), "block1"},
      {named({"block1", "block2"}), "block3"},
      {named({"block2"}), "block1"},
      {named({"Block1", "block1 ", "block01"}), "block1"},
      {named({"block3", "block1"}), "block2"},
  };
  for (const auto& c : cases) EXPECT_EQ(canvas::unique_block_id(c.blocks), c.expected);
}

TEST(CanvasBlocks, NewTextBlockValues) {
  // Pins every default of a new text block, so a change to any default must be made here too.
  const Block b = canvas::new_text_block("block4", Rect{1, 2, 30, 40});
  EXPECT_EQ(b.id, "block4");
  EXPECT_EQ(b.rect, (Rect{1, 2, 30, 40}));
  EXPECT_EQ(b.text, "");
  EXPECT_EQ(b.font, FontRef{FontRef::Family{"Helvetica"}});
  EXPECT_EQ(b.size_pt, 11);
  EXPECT_EQ(b.line_height, LineHeight{LineHeight::Multiple{1.2}});
  EXPECT_EQ(b.letter_spacing, 0);
  EXPECT_EQ(b.color, Color{Color::Gray{0}});
  EXPECT_EQ(b.align_h, HAlign::Left);
  EXPECT_EQ(b.align_v, VAlign::Top);
  EXPECT_EQ(b.rotation_deg, 0);
  EXPECT_EQ(b.overflow, Overflow{Overflow::Shrink{6}});
  EXPECT_TRUE(b.suppress_empty_lines);
  EXPECT_FALSE(b.transform);
  EXPECT_EQ(b.side, Side::Front);
  EXPECT_FALSE(b.page);
  EXPECT_FALSE(b.barcode);
  EXPECT_FALSE(b.image);
}

TEST(CanvasBlocks, EachEditIsOneStepUnlessADragHoldsIt) {
  Doc doc;
  doc.project.blocks.push_back(canvas::new_text_block("block1", Rect{0, 0, 10, 10}));
  // An edit made while nothing is checkpointed pushes one undo entry and raises the revision by
  // one.
  canvas::set_block_origin(doc, 0, 5, 6);
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_EQ(doc.revision, 1u);
  // With the checkpoint set, as a drag holds it, the next three edits add no undo entries. Each
  // one still raises the revision, taking it from 1 to 4, and each still changes the blocks.
  doc.checkpointed = true;
  canvas::set_block_rotation(doc, 0, 30);
  canvas::set_block_rect(doc, 0, 1.5f, 2.5f, 7, 8);
  canvas::push_block(doc, canvas::new_text_block("block2", Rect{}));
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_EQ(doc.revision, 4u);
  EXPECT_EQ(doc.project.blocks[0].rect, (Rect{1.5, 2.5, 7, 8}));
  EXPECT_EQ(doc.project.blocks[0].rotation_deg, 30);
  EXPECT_EQ(doc.project.blocks.size(), 2u);
}

TEST(CanvasBlocks, HiddenOnTheInstance) {
  auto block = [](Side side, std::optional<std::uint64_t> page) {
    Block b;
    b.side = side;
    b.page = page;
    return b;
  };
  struct Case {
    Block block;
    bool two_sided;
    Side working;
    std::uint64_t page;
    bool hidden;
  };
  // A block with no page shows on every page. A block with a page hides on any other page,
  // whatever its side. Sides matter only in a two-sided document: there a Back block hides while
  // the Front is worked on, and a Both block shows on either side.
  const Case cases[] = {
      {block(Side::Front, 2), false, Side::Front, 1, true},
      {block(Side::Front, 1), false, Side::Front, 1, false},
      {block(Side::Back, std::nullopt), true, Side::Front, 0, true},
      {block(Side::Back, std::nullopt), false, Side::Front, 0, false},
      {block(Side::Both, std::nullopt), true, Side::Front, 0, false},
      {block(Side::Both, std::nullopt), true, Side::Back, 0, false},
      {block(Side::Front, std::nullopt), true, Side::Back, 0, true},
      {block(Side::Both, 3), true, Side::Back, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(canvas::hidden_on_instance(c.block, c.two_sided, c.working, c.page), c.hidden)
        << int(c.block.side) << " page " << c.page;
}

// The pointer goes to what the user sees: a hidden block lying over a shown
// one, or alone under the pointer, takes nothing.
TEST(CanvasGeometry, TopmostShownBlockUnderThePointer) {
  auto block = [](Rect rect, double rotation = 0) {
    Block b;
    b.rect = rect;
    b.rotation_deg = rotation;
    return b;
  };
  // Block 1 overlaps block 0 over x 50 to 100 and y 20 to 50. Block 2 is turned a quarter turn
  // anticlockwise about its origin, so it covers x 200 to 240 and y −40 to 0. The point (210, −10)
  // falls inside the turned block but not inside its unturned rect.
  const std::vector<Block> blocks = {block(Rect{0, 0, 100, 50}), block(Rect{50, 20, 100, 50}),
                                     block(Rect{200, 0, 40, 40}, 90)};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> hidden;
    Vec2 p;
    std::optional<std::size_t> hit;
  };
  // The hidden flags are indexed like the blocks, and a later block lies over an earlier one.
  const Case cases[] = {
      {"both shown: the later one is on top", {0, 0, 0}, {60, 30}, 1},
      {"the top one hidden: the one under it", {0, 1, 0}, {60, 30}, 0},
      {"the lower one hidden: the top one", {1, 0, 0}, {60, 30}, 1},
      {"both hidden: none", {1, 1, 0}, {60, 30}, std::nullopt},
      {"only a hidden block there: none", {0, 1, 0}, {120, 60}, std::nullopt},
      {"a shown block alone", {0, 1, 0}, {10, 10}, 0},
      {"flags missing count as shown", {}, {60, 30}, 1},
      {"a turned block, by its turned frame", {0, 0, 0}, {210, -10}, 2},
      {"a turned hidden block", {0, 0, 1}, {210, -10}, std::nullopt},
      {"nothing there", {0, 0, 0}, {180, 60}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(canvas::topmost_shown_block(blocks, c.hidden, c.p), c.hit) << c.what;
}

TEST(CanvasGeometry, ScreenIsPanPlusPointTimesZoom) {
  // 100 + 10 × 2.5 = 125 and 50 + 4 × 2.5 = 60, and to_page undoes the mapping.
  const canvas::View view{{100, 50}, 2.5f};
  const Vec2 s = canvas::to_screen(view, 10, 4);
  EXPECT_FLOAT_EQ(s.x, 125);
  EXPECT_FLOAT_EQ(s.y, 60);
  const Vec2 back = canvas::to_page(view, s);
  EXPECT_FLOAT_EQ(back.x, 10);
  EXPECT_FLOAT_EQ(back.y, 4);
}

// Whatever numbers a project holds, what reaches the drawing is finite and
// within reach of the screen, and a zoom that is no number changes nothing.
TEST(CanvasGeometry, ExtremeNumbersStayFiniteOnScreen) {
  // A point passes only if both coordinates are finite and no farther than drawing_reach from
  // zero.
  const auto finite = [](Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= canvas::drawing_reach &&
           std::abs(p.y) <= canvas::drawing_reach;
  };
  const double extremes[] = {1e308, -1e308, 1e-308, 1e20, -1e20, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  const canvas::View view{{100, 50}, 16};
  const ScreenRect canvas{{0, 0}, {800, 600}};
  for (const double v : extremes) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(finite(canvas::to_screen(view, v, -v)));
    // Every field of the rect and the rotation take the same extreme value at once.
    const canvas::BlockFrame frame = canvas::block_frame(view, Rect{v, v, v, v}, v);
    for (const Vec2 p : {frame.o, frame.e1, frame.e2}) EXPECT_TRUE(finite(p));
    // Handles are checked only for being finite, not for lying within drawing_reach.
    for (const Vec2 h : canvas::handles(frame)) EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.y));
    // fit may give no view. Whenever it does give one, the pan must be drawable and the zoom must
    // lie within the zoom limits.
    if (const auto fitted = canvas::fit(canvas, Size{v, v}, 84)) {
      EXPECT_TRUE(finite(fitted->pan));
      EXPECT_GE(fitted->zoom, canvas::min_zoom);
      EXPECT_LE(fitted->zoom, canvas::max_zoom);
    }
    // Even an infinite or NaN target zoom must leave the zoom within the limits and the pan
    // drawable.
    const canvas::View zoomed = canvas::zoom_about(view, {400, 300}, float(v));
    EXPECT_TRUE(finite(zoomed.pan));
    EXPECT_GE(zoomed.zoom, canvas::min_zoom);
    EXPECT_LE(zoomed.zoom, canvas::max_zoom);
  }
  EXPECT_EQ(canvas::zoom_about(view, {400, 300}, std::nanf("")).zoom, 16);
  // on_screen maps NaN to 0 and clamps huge values to drawing_reach, keeping their sign.
  EXPECT_EQ(canvas::on_screen(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(canvas::on_screen(-1e308), -canvas::drawing_reach);
  // A turn of any size is the same turn as its remainder of whole turns.
  const auto a = canvas::block_frame(view, Rect{0, 0, 10, 10}, 30);
  // A million extra whole turns may move the width edge by no more than 1e-3.
  const auto b = canvas::block_frame(view, Rect{0, 0, 10, 10}, 30 + 360.0 * 1e6);
  EXPECT_NEAR(a.e1.x, b.e1.x, 1e-3);
  EXPECT_NEAR(a.e1.y, b.e1.y, 1e-3);
}

TEST(CanvasGeometry, FitCentresThePageInsideTheMargin) {
  // The canvas is 1000 wide and 700 tall. The expected zoom 916 / 288 is the width less the margin
  // of 84, over the page width, so here the width decides the zoom.
  const ScreenRect canvas{{200, 40}, {1200, 740}};
  const auto view = canvas::fit(canvas, Size{288, 144}, 84);
  ASSERT_TRUE(view);
  EXPECT_FLOAT_EQ(view->zoom, 916.0f / 288);
  // The page centre (144, 72) must land on (700, 390), the midpoint of 200..1200 and of 40..740.
  EXPECT_FLOAT_EQ(view->pan.x + 144 * view->zoom, 700);
  EXPECT_FLOAT_EQ(view->pan.y + 72 * view->zoom, 390);

  // An 80 wide canvas has nothing left once the 84 margin is taken, and a page of zero width has
  // no zoom that fits it. Neither case gives a view.
  EXPECT_FALSE(canvas::fit(ScreenRect{{0, 0}, {80, 700}}, Size{288, 144}, 84));
  EXPECT_FALSE(canvas::fit(canvas, Size{0, 144}, 84));
  // The fitted zoom is clamped between 0.05 and 16. A 1 pt page would otherwise zoom far past 16,
  // and a million-point page far below 0.05.
  EXPECT_FLOAT_EQ(canvas::fit(canvas, Size{1, 1}, 84)->zoom, 16);
  EXPECT_FLOAT_EQ(canvas::fit(canvas, Size{1e6, 1e6}, 84)->zoom, 0.05f);
}

TEST(CanvasGeometry, ZoomKeepsThePointUnderThePointer) {
  struct Case {
    float from, to, expected;
  };
  // 1 + 0.004 × 25 gives 1.1, which is taken as is. 20 is held at 16 and 0.01 at 0.05, while the
  // drop from 2 to 0.5 lies inside the range.
  const Case cases[] = {{1, (1 + 0.004f * 25), 1.1f}, {16, 20, 16}, {0.05f, 0.01f, 0.05f}, {2, 0.5f, 0.5f}};
  const Vec2 pointer{400, 300};
  for (const auto& c : cases) {
    const canvas::View before{{120, 80}, c.from};
    const canvas::View after = canvas::zoom_about(before, pointer, c.to);
    EXPECT_FLOAT_EQ(after.zoom, c.expected);
    // The page point under the pointer must stay the same, so the pan has to make up for the
    // change in zoom.
    const Vec2 a = canvas::to_page(before, pointer), b = canvas::to_page(after, pointer);
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
  }
}

// Turns of the wheel zoom turn after turn, 1.2 a turn in and 0.8 out, however
// many of them a frame sums; parts of a turn make up a turn.
TEST(CanvasGeometry, WheelZoomIsTheProductOfItsTurns) {
  struct Case {
    float steps;
    float one_turn;
    int turns;
  };
  // The factor for one frame's steps, raised to `turns`, must equal one_turn raised to the number
  // of whole turns. For example, 3 steps give 1.2³ = 1.728, and half a step squared gives 1.2, so
  // half a step zooms by √1.2. Zero steps give 1.
  const Case cases[] = {{1, 1.2f, 1},    {3, 1.2f, 1},    {4, 1.2f, 1},     {5, 1.2f, 1},     {-1, 0.8f, 1},
                        {-3, 0.8f, 1},   {-4, 0.8f, 1},   {-5, 0.8f, 1},    {0.5f, 1.2f, 2},  {-0.25f, 0.8f, 4},
                        {2.5f, 1.2f, 2}, {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // `turns` times the steps is a whole number of turns, each zooming by `one_turn`.
    float whole = 1;
    // lround of |steps| × turns counts the whole turns: 2.5 × 2 gives 5 factors of 1.2.
    for (int i = 0; i < int(std::lround(std::abs(c.steps) * float(c.turns))); ++i) whole *= c.one_turn;
    EXPECT_NEAR(std::pow(canvas::wheel_zoom_factor(c.steps), float(c.turns)), whole, 1e-5 * whole);
  }
}

TEST(CanvasGeometry, TurnedBlockFrameAndLocalTest) {

  const canvas::View view{{0, 0}, 2};
  const Rect rect{10, 20, 30, 10};
  // At zoom 2, the 30 wide and 10 tall rect gives edges of 60 along x and 20 along y.
  const canvas::BlockFrame upright = canvas::block_frame(view, rect, 0);
  EXPECT_FLOAT_EQ(upright.e1.x, 60);
  EXPECT_FLOAT_EQ(upright.e2.y, 20);
  // A quarter turn anticlockwise: the width edge points up the screen.
  const canvas::BlockFrame turned = canvas::block_frame(view, rect, 90);
  EXPECT_NEAR(turned.e1.x, 0, 1e-4);
  EXPECT_NEAR(turned.e1.y, -60, 1e-4);
  // After the quarter turn, the width edge is (0, −60) and the height edge is (20, 0).
  EXPECT_NEAR(turned.e2.x, 20, 1e-4);

  struct Case {
    double rotation, x, y;
    bool inside;
  };
  // block_contains works in page units, turns about the rect's origin (10, 20), and includes the
  // edges. Upright, the block spans x 10 to 40 and y 20 to 30. A quarter turn gives x 10 to 20 and
  // y −10 to 20, and a half turn gives x −20 to 10 and y 10 to 20.
  const Case cases[] = {
      {0, 10, 20, true},  {0, 40, 30, true},  {0, 40.01, 30, false}, {0, 25, 19.9, false},
      {90, 15, 5, true},  {90, 15, 25, false}, {180, 0, 15, true},   {180, 25, 25, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(canvas::block_contains(rect, c.rotation, c.x, c.y), c.inside) << c.rotation << " " << c.x << "," << c.y;
}

TEST(CanvasGeometry, HandlesKnobAndTheirHits) {
  const canvas::BlockFrame frame{{100, 100}, {80, 0}, {0, 40}};
  // Handles run clockwise on screen from the origin corner, with corners at even indices and edge
  // midpoints at odd ones. For example, 3 is o + e1 + e2/2 = (180, 120) and 5 is o + e1/2 + e2 =
  // (140, 140).
  const auto h = canvas::handles(frame);
  EXPECT_EQ(h[0], (Vec2{100, 100}));
  EXPECT_EQ(h[3], (Vec2{180, 120}));
  EXPECT_EQ(h[5], (Vec2{140, 140}));
  // The knob sits 18 beyond the middle of the origin edge, on the side away from e2: (140, 100)
  // moved up 18 gives (140, 82).
  EXPECT_EQ(canvas::knob(frame), (Vec2{140, 82}));
  // A zero-height frame has no e2 to point away from, yet the knob still lands 18 above the
  // middle, at (5, −18).
  EXPECT_EQ(canvas::knob(canvas::BlockFrame{{0, 0}, {10, 0}, {0, 0}}), (Vec2{5, -18}));
  struct Case {
    Vec2 pointer;
    int handle;
  };
  // A handle is hit within 4 on each axis: (104, 96) is 4 from handle 0 on both axes and hits,
  // while (104.5, 100) is 4.5 away and misses. The frame's middle is no handle.
  const Case cases[] = {{{104, 96}, 0}, {{184, 144}, 4}, {{104.5f, 100}, -1}, {{140, 100}, 1}, {{100, 120}, 7},
                        {{140, 120}, -1}};
  for (const auto& c : cases) EXPECT_EQ(canvas::hit_handle(frame, c.pointer), c.handle) << c.pointer.x;
  // An upright screen rectangle has the same reach: (178, 138) is 2 from its bottom-right corner,
  // which is handle 4.
  EXPECT_EQ(canvas::hit_rect_handle(ScreenRect{{100, 100}, {180, 140}}, {178, 138}), 4);
}

TEST(CanvasGeometry, HandleCursors) {
  using platform::Cursor;
  // Opposite handles share a cursor, so the table repeats after four.
  const Cursor expected[] = {Cursor::ResizeNWSE, Cursor::ResizeV, Cursor::ResizeNESW, Cursor::ResizeH,
                             Cursor::ResizeNWSE, Cursor::ResizeV, Cursor::ResizeNESW, Cursor::ResizeH};
  for (int h = 0; h < 8; ++h) EXPECT_EQ(canvas::handle_cursor(h), expected[h]) << h;
}

TEST(CanvasGeometry, NearestBoxEdge) {
  const ScreenRect boxes[] = {{{0, 0}, {100, 100}}, {{10, 10}, {90, 90}}};
  struct Case {
    Vec2 pointer;
    std::optional<std::size_t> hit;
  };
  // Edges are reached from inside as well as outside: (12, 50) is 2 inside the inner box's left
  // edge and 12 from the outer box's. A pointer 7 out on both axes from a corner still hits,
  // though it is about 9.9 away in a straight line, while a pointer 8 out on one axis misses.
  const Case cases[] = {
      {{-5, 50}, 0},           // 5 outside the outer box's left edge
      {{12, 50}, 1},           // nearer the inner box
      {{5, 50}, 0},            // 5 from each: the earlier box
      {{50, 50}, std::nullopt},
      {{-8, 50}, std::nullopt},
      {{50, 106}, 0},
      {{107, 107}, 0},         // a corner's reach
      {{108, 50}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(canvas::hit_box_edge(boxes, c.pointer), c.hit) << c.pointer.x << "," << c.pointer.y;
}

TEST(CanvasGeometry, PressesOnTheUprightFrame) {
  // The frame spans x 10 to 60 and y 10 to 30, with both ends included.
  const canvas::BlockFrame frame{{10, 10}, {50, 0}, {0, 20}};
  EXPECT_TRUE(canvas::in_upright_frame(frame, {10, 10}));
  EXPECT_TRUE(canvas::in_upright_frame(frame, {60, 30}));
  EXPECT_FALSE(canvas::in_upright_frame(frame, {61, 30}));
  // A frame of zero width contains no point, not even its own origin.
  EXPECT_FALSE(canvas::in_upright_frame(canvas::BlockFrame{{10, 10}, {0, 0}, {0, 20}}, {10, 10}));
}

TEST(CanvasGeometry, RulerSteps) {
  struct Case {
    float zoom;
    Unit unit;
    double step_in_units;
  };
  // The step comes back in points and is compared as units times points_per_unit. Steps grow as
  // the zoom falls, from 0.5 pt at zoom 200 to 1000 pt at zoom 0.01, and stay at 1000 pt however
  // much further the zoom falls.
  const Case cases[] = {
      {1, Unit::Mm, 25}, {1, Unit::Pt, 100}, {1, Unit::In, 1}, {0.5f, Unit::In, 2}, {60, Unit::Pt, 1},
      {200, Unit::Pt, 0.5}, {0.01f, Unit::Pt, 1000}, {0.0001f, Unit::Pt, 1000}, {3, Unit::Cm, 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(canvas::ruler_step(c.zoom, c.unit), c.step_in_units * units::points_per_unit(c.unit))
        << c.zoom << " " << int(c.unit);
}

TEST(CanvasPageBoxes, InstanceAndPageSpaceRoundTrip) {
  // Page-to-instance matrices as a template's turn gives them: upright with
  // an offset crop, a quarter turn, a half turn.
  struct Case {
    std::array<double, 6> matrix;
    double height;
  };
  // The last two numbers of each matrix are its offset, as in the −18, −9 crop. box_on_page must
  // undo box_in_instance to within 1e-9 for every matrix and box.
  const Case cases[] = {
      {{1, 0, 0, 1, -18, -9}, 792},
      {{0, -1, 1, 0, 0, 612}, 612},
      {{-1, 0, 0, -1, 612, 792}, 792},
  };
  const Rect boxes[] = {{36, 40, 200, 100}, {0, 0, 612, 792}, {10.5, 700.25, 3, 4}};
  for (const auto& c : cases) {
    EmbeddedTemplate page;
    page.matrix = c.matrix;
    page.height = c.height;
    for (const Rect& box : boxes) {
      const Rect back = canvas::box_on_page(page, canvas::box_in_instance(page, box));
      EXPECT_NEAR(back.x, box.x, 1e-9);
      EXPECT_NEAR(back.y, box.y, 1e-9);
      EXPECT_NEAR(back.width, box.width, 1e-9);
      EXPECT_NEAR(back.height, box.height, 1e-9);
    }
  }
  // Upright, y flips about the page height: the box at the page's foot lies
  // at the instance's bottom.
  EmbeddedTemplate upright;
  upright.matrix = {1, 0, 0, 1, 0, 0};
  upright.height = 792;
  // The y flips within the height of 792: 792 − 0 − 50 = 742, and the width and height carry over
  // unchanged.
  EXPECT_EQ(canvas::box_in_instance(upright, Rect{0, 0, 100, 50}), (Rect{0, 742, 100, 50}));
}

TEST(CanvasPageBoxes, SetBoxStoresTheKindsOverride) {
  // The kinds are listed so that each kind's value, cast to std::size_t, is its position in
  // `stored`.
  const PageBoxKind kinds[] = {PageBoxKind::Media, PageBoxKind::Crop, PageBoxKind::Bleed, PageBoxKind::Trim,
                               PageBoxKind::Art};
  for (const PageBoxKind kind : kinds) {
    PageBoxes boxes;
    canvas::set_box(boxes, kind, Rect{1, 2, 3, 4});
    const std::optional<Rect> stored[] = {boxes.media, boxes.crop, boxes.bleed, boxes.trim, boxes.art};
    // Each pass starts from an empty PageBoxes, and setting one kind must leave every other box
    // unset.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(stored[i].has_value(), i == std::size_t(kind));
  }
}

}  // namespace
}  // namespace corvane
