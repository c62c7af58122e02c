// The instance canvas driven by the pointer in the headless host: fitting,
// creating, moving, resizing and turning blocks, clicks and double clicks,
// and page-box drags written back to the template.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>

#include "core/files.hpp"
#include "editor_support.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/theme.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

Project project_with(std::vector<Block> blocks) {
  Project p = app::starter_project();
  p.instance = Size{288, 144};
  p.blocks = std::move(blocks);
  return p;
}

// The editor on a project of our own, with its view fitted and the pointer
// driven one frame per change.
struct Canvas {
  TempDir dir;
  std::unique_ptr<Editor> editor;

  // The toolkit floors pointer positions: unless `fitted`, the view is set to
  // zoom 3 with a whole-point pan, so that whole page points are whole screen
  // points.
  explicit Canvas(const Project& project, bool fitted = false, platform::HeadlessOptions screen = {})
      : Canvas([&](const TempDir&) { return project; }, fitted, screen) {}
  // `make` may leave files in the folder the project is saved in.
  Canvas(const std::function<Project(const TempDir&)>& make, bool fitted = false,
         platform::HeadlessOptions screen = {}) {
    EXPECT_TRUE(model::save_project(make(dir), dir / "job.corv.json"));
    editor = std::make_unique<Editor>(dir / "job.corv.json", screen);
    for (int i = 0; i < 4; ++i) editor->frame();
    if (fitted) return;
    app().instance_zoom = 3;
    app().instance_pan = {std::floor(app().canvas_rect.min.x + 20), std::floor(app().canvas_rect.min.y + 40)};
    editor->frame();
  }
  App& app() { return editor->app; }
  Project& project() { return editor->app.doc.project; }
  Vec2 screen(double x, double y) {
    return {app().instance_pan.x + float(x) * app().instance_zoom, app().instance_pan.y + float(y) * app().instance_zoom};
  }
  void move(Vec2 s) {
    editor->host.mouse_move(s.x, s.y);
    editor->frame();
  }
  void button(bool down) {
    editor->host.mouse_button(0, down);
    editor->frame();
  }
  void press(Vec2 s) {
    editor->host.mouse_move(s.x, s.y);
    button(true);
  }
  // Press, then `steps` frames each moving the pointer a step of the way,
  // then release.
  void drag(Vec2 from, Vec2 to, int steps = 4) {
    press(from);
    for (int i = 1; i <= steps; ++i)
      move({from.x + (to.x - from.x) * float(i) / float(steps), from.y + (to.y - from.y) * float(i) / float(steps)});
    button(false);
  }
  void click(Vec2 s) {
    press(s);
    button(false);
    // Past the toolkit's double-click time, so that the next click stands alone.
    for (int i = 0; i < 30; ++i) editor->frame();
  }
  // Two clicks in consecutive frames: the toolkit's double click.
  void double_click(Vec2 s) {
    for (int i = 0; i < 2; ++i) {
      press(s);
      button(false);
    }
  }
  void hold_alt(bool down) {
    editor->host.push(platform::KeyEvent{GLFW_KEY_LEFT_ALT, down ? platform::ModAlt : 0, down});
    editor->frame();
  }
};

TEST(CanvasFrames, FitsTheInstanceWithItsMarginAtStart) {
  Canvas c(project_with({}), true);
  const ScreenRect& r = c.app().canvas_rect;
  ASSERT_GT(r.width(), 84);
  EXPECT_FLOAT_EQ(c.app().instance_zoom, std::min((r.width() - 84) / 288, (r.height() - 84) / 144));
  const Vec2 middle = c.screen(144, 72);
  EXPECT_NEAR(middle.x, (r.min.x + r.max.x) / 2, 1e-3);
  EXPECT_NEAR(middle.y, (r.min.y + r.max.y) / 2, 1e-3);
  EXPECT_EQ(c.app().fit_countdown[0], 0u);
}

TEST(CanvasFrames, StartZoomAppliesAboutTheCentreWheneverAFitRunsOut) {
  Canvas c(project_with({}), true);
  const ScreenRect& r = c.app().canvas_rect;
  const Vec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  c.app().start_zoom = 2;
  for (int fit = 0; fit < 2; ++fit) {
    c.app().fit_countdown[0] = 3;
    for (int i = 0; i < 4; ++i) c.editor->frame();
    EXPECT_FLOAT_EQ(c.app().instance_zoom, 2);
    const Vec2 middle = c.screen(144, 72);
    EXPECT_NEAR(middle.x, centre.x, 1e-3);
    EXPECT_NEAR(middle.y, centre.y, 1e-3);
  }
}

TEST(CanvasFrames, WheelPansAndCtrlWheelZoomsAboutThePointer) {
  Canvas c(project_with({}));
  const Vec2 pointer = c.screen(100, 50);
  c.move(pointer);
  const Vec2 pan = c.app().instance_pan;
  c.editor->host.wheel(-1);
  c.editor->frame();
  EXPECT_FLOAT_EQ(c.app().instance_pan.y, pan.y - canvas::scroll_points_per_step);
  EXPECT_FLOAT_EQ(c.app().instance_zoom, 3);

  c.editor->host.push(platform::KeyEvent{GLFW_KEY_LEFT_CONTROL, platform::ModCtrl, true});
  c.editor->host.wheel(0.5f);
  c.editor->frame();
  EXPECT_NEAR(c.app().instance_zoom, 3 * std::sqrt(1.2f), 1e-5) << "half a turn: half of a turn's zoom";
  const Vec2 under = canvas::to_page(canvas::View{c.app().instance_pan, c.app().instance_zoom}, pointer);
  EXPECT_NEAR(under.x, 100, 1e-3);
  EXPECT_NEAR(under.y, 50 + canvas::scroll_points_per_step / 3, 1e-3);
}

// How far the sidebar is scrolled: the panel and the scroll area in it.
float sidebar_scroll() {
  const ImGuiWindow* sidebar = ImGui::FindWindowByName("##sidebar");
  float scrolled = 0;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (sidebar && window->RootWindow == sidebar) scrolled += window->Scroll.y;
  return scrolled;
}

// A turn of the wheel acts where the pointer was as it turned, though the
// pointer moves on at once: here the turns and the moves reach the editor in
// one go, as on a busy machine. Ctrl+wheel zooms about where it turned, at
// either density, as far for turns that reach one frame together as for the
// same turns one frame each (1.2 a turn in, 0.8 out); the wheel scrolls the
// canvas or the sidebar, whichever it turned over, not the one the pointer
// went on to.
TEST(CanvasFrames, TheWheelActsWhereItWasTurned) {
  struct Zoom {
    float scale;
    int turns;  // in when positive
  };
  const Zoom zooms[] = {{1, 1}, {2, 1}, {1, -1}, {1, 3}, {1, -3}, {2, 4}, {1, -4}, {1, 5}, {2, -5}};
  for (const Zoom& z : zooms) {
    SCOPED_TRACE(::testing::Message() << "Ctrl+wheel, " << z.turns << " turns at scale " << z.scale);
    Canvas c(project_with({}), false, {.content_scale = z.scale});
    platform::HeadlessHost& host = c.editor->host;
    const canvas::View start{c.app().instance_pan, c.app().instance_zoom};
    const Vec2 turned = c.screen(100, 50), went = c.screen(250, 120);
    const float way = z.turns > 0 ? 1 : -1;
    const auto turn = [&](bool one_by_one) {
      c.app().instance_pan = start.pan;
      c.app().instance_zoom = start.zoom;
      host.push(platform::KeyEvent{GLFW_KEY_LEFT_CONTROL, 0, true});
      host.mouse_move(turned.x, turned.y);
      for (int i = 0; i < std::abs(z.turns); ++i) {
        host.wheel(way);
        if (one_by_one) c.editor->frames();
      }
      host.mouse_move(went.x, went.y);
      host.push(platform::KeyEvent{GLFW_KEY_LEFT_CONTROL, platform::ModCtrl, false});
      c.editor->frames();
      return canvas::View{c.app().instance_pan, c.app().instance_zoom};
    };
    const canvas::View apart = turn(true), together = turn(false);
    float expected = start.zoom;
    for (int i = 0; i < std::abs(z.turns); ++i) expected *= 1 + way * 0.004f * canvas::scroll_points_per_step;
    EXPECT_NEAR(apart.zoom, expected, 1e-4);
    EXPECT_NEAR(together.zoom, apart.zoom, 1e-4);
    EXPECT_NEAR(together.pan.x, apart.pan.x, 1e-2);
    EXPECT_NEAR(together.pan.y, apart.pan.y, 1e-2);
    const Vec2 under = canvas::to_page(together, turned);
    EXPECT_NEAR(under.x, 100, 1e-3);
    EXPECT_NEAR(under.y, 50, 1e-3);
  }

  struct Case {
    const char* what;
    bool over_canvas;  // the wheel turns over the canvas and the pointer goes on to the sidebar, or the other way
  };
  const Case cases[] = {{"over the canvas, on to the sidebar", true}, {"over the sidebar, on to the canvas", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A window as low as the editor allows, on the layout tab: the sidebar
    // has rows below its edge to scroll to.
    Canvas c(project_with({}), false, {.height = 640});
    c.app().sidebar_tab = SidebarTab::Layout;
    c.editor->frames();
    const ImGuiWindow* sidebar = ImGui::FindWindowByName("##sidebar");
    ASSERT_TRUE(sidebar);
    const Vec2 on_sidebar{sidebar->Pos.x + sidebar->Size.x / 2, sidebar->Pos.y + sidebar->Size.y / 2};
    const Vec2 on_canvas = c.screen(100, 50);
    const Vec2 turned = k.over_canvas ? on_canvas : on_sidebar, went = k.over_canvas ? on_sidebar : on_canvas;
    const Vec2 pan = c.app().instance_pan;
    ASSERT_EQ(sidebar_scroll(), 0);
    platform::HeadlessHost& host = c.editor->host;
    host.mouse_move(turned.x, turned.y);
    host.wheel(-1);
    host.mouse_move(went.x, went.y);
    c.editor->frames();
    EXPECT_FLOAT_EQ(c.app().instance_pan.y, k.over_canvas ? pan.y - canvas::scroll_points_per_step : pan.y);
    EXPECT_EQ(sidebar_scroll() > 0, !k.over_canvas);
  }
}

TEST(CanvasFrames, MiddleButtonDragPansWithoutTouchingBlocks) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{40, 30, 60, 30})}));
  const Vec2 pan = c.app().instance_pan;
  const Vec2 from = c.screen(50, 40);
  c.editor->host.mouse_move(from.x, from.y);
  c.editor->host.mouse_button(2, true);
  c.editor->frame();
  for (int i = 1; i <= 4; ++i) c.move({from.x + 10.0f * float(i), from.y + 5.0f * float(i)});
  c.editor->host.mouse_button(2, false);
  c.editor->frame();
  EXPECT_FLOAT_EQ(c.app().instance_pan.x, pan.x + 40);
  EXPECT_FLOAT_EQ(c.app().instance_pan.y, pan.y + 20);
  EXPECT_EQ(c.project().blocks[0].rect, (Rect{40, 30, 60, 30}));
  EXPECT_TRUE(c.app().doc.undo_stack.empty());
}

TEST(CanvasFrames, HandlesAndTheKnobShowTheirCursors) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{40, 30, 60, 30})}));
  c.click(c.screen(50, 40));
  struct Case {
    Vec2 at;
    platform::Cursor cursor;
  };
  const Vec2 knob{c.screen(70, 30).x, c.screen(70, 30).y - 18};
  const Case cases[] = {{c.screen(40, 30), platform::Cursor::ResizeNWSE}, {c.screen(100, 45), platform::Cursor::ResizeH},
                        {c.screen(70, 60), platform::Cursor::ResizeV}, {knob, platform::Cursor::Crosshair}};
  for (const auto& k : cases) {
    c.move(k.at);
    EXPECT_EQ(c.editor->host.cursor(), k.cursor) << k.at.x << "," << k.at.y;
  }
}

TEST(CanvasFrames, DraggingOnEmptyCanvasCreatesATextBlock) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{200, 100, 20, 20})}));
  const std::size_t steps_before = c.app().doc.undo_stack.size();
  c.drag(c.screen(20, 20), c.screen(120, 60));

  ASSERT_EQ(c.project().blocks.size(), 2u);
  Block made = c.project().blocks[1];
  EXPECT_NEAR(made.rect.x, 20, 1e-3);
  EXPECT_NEAR(made.rect.y, 20, 1e-3);
  EXPECT_NEAR(made.rect.width, 100, 1e-3);
  EXPECT_NEAR(made.rect.height, 40, 1e-3);
  made.rect = Rect{};
  EXPECT_EQ(made, canvas::new_text_block("block2", Rect{}));
  EXPECT_EQ(c.app().selection, 1u);
  EXPECT_TRUE(c.app().gesture.idle());
  EXPECT_FALSE(c.app().doc.checkpointed);
  EXPECT_EQ(c.app().doc.undo_stack.size(), steps_before + 1);
  c.app().undo();
  EXPECT_EQ(c.project().blocks.size(), 1u);
}

// A drawn block ends where the button was let go, whatever the pointer does
// right after: the whole gesture reaches the editor in one go here, as on a
// busy machine, the pointer moving on or leaving the window behind the release.
TEST(CanvasFrames, ADrawnBlockEndsWhereTheButtonWasLetGo) {
  struct Case {
    const char* what;
    bool leaves;  // the pointer leaves the window after the release, else it moves on over the instance
  };
  const Case cases[] = {{"moving on", false}, {"leaving the window", true}};
  for (const Case& c : cases) {
    Canvas canvas(project_with({}));
    platform::HeadlessHost& host = canvas.editor->host;
    const Vec2 from = canvas.screen(30, 20), middle = canvas.screen(50, 32), to = canvas.screen(130, 80);
    const Vec2 after = canvas.screen(250, 130);
    host.mouse_move(from.x, from.y);
    host.mouse_button(0, true);
    host.mouse_move(middle.x, middle.y);
    host.mouse_move(to.x, to.y);
    host.mouse_button(0, false);
    if (c.leaves) {
      host.mouse_move(platform::MouseMove::away, platform::MouseMove::away);
    } else {
      host.mouse_move(after.x, after.y);
    }
    canvas.editor->frames();

    ASSERT_EQ(canvas.project().blocks.size(), 1u) << c.what;
    const Rect& made = canvas.project().blocks[0].rect;
    EXPECT_EQ(std::pair(made.x, made.y), std::pair(30.0, 20.0)) << c.what;
    EXPECT_EQ(std::pair(made.x + made.width, made.y + made.height), std::pair(130.0, 80.0))
        << c.what << ": the far corner";
  }
}

// A block drawn while the back of a two-sided job is shown lands on the back
// and stays in view; on the front, or single-sided, it is a front block.
TEST(CanvasFrames, DrawnBlockBelongsToTheSideShown) {
  struct Case {
    Duplex duplex;
    int side;
    Side made;
  };
  const Case cases[] = {{Duplex::LongEdge, 1, Side::Back},
                        {Duplex::ShortEdge, 1, Side::Back},
                        {Duplex::LongEdge, 0, Side::Front},
                        {Duplex::Off, 1, Side::Front}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << int(k.duplex) << " side " << k.side);
    Project project = project_with({});
    project.output.duplex = k.duplex;
    Canvas c(project);
    c.app().side = k.side;
    c.drag(c.screen(20, 20), c.screen(120, 60));
    ASSERT_EQ(c.project().blocks.size(), 1u);
    EXPECT_EQ(c.project().blocks[0].side, k.made);
    EXPECT_FALSE(canvas::hidden_on_instance(c.project().blocks[0], k.duplex != Duplex::Off,
                                            k.side == 1 ? Side::Back : Side::Front, 0));
  }
}

// A two-sided card: a front block with a back block lying over part of it.
// Whichever side is shown, the other side's block only shows its faint
// outline and takes no click, double click or drag.
TEST(CanvasFrames, BlocksOfTheOtherSideTakeNoPointer) {
  Block front = canvas::new_text_block("front", Rect{40, 30, 100, 40});
  Block back = canvas::new_text_block("back", Rect{60, 40, 100, 40});
  back.side = Side::Back;
  Project project = project_with({front, back});
  project.output.duplex = Duplex::LongEdge;
  Canvas c(project);
  const Vec2 overlap = c.screen(80, 50);

  // The front: a click and a double click where both lie go to the front block.
  c.click(overlap);
  EXPECT_EQ(c.app().selection, 0u);
  c.click(c.screen(150, 60));  // only the back block lies here
  EXPECT_FALSE(c.app().selection);
  c.double_click(overlap);
  ASSERT_TRUE(c.app().inline_edit);
  EXPECT_EQ(c.app().inline_edit->block, 0u);
  c.app().inline_edit.reset();
  for (int i = 0; i < 30; ++i) c.editor->frame();

  // The back: a drag starting in the front block's outline draws a new block
  // and leaves the front block where it was, even while it is selected.
  c.app().side = 1;
  c.app().selection = 0;
  c.editor->frame();
  c.drag(c.screen(45, 35), c.screen(55, 120));
  ASSERT_EQ(c.project().blocks.size(), 3u);
  EXPECT_EQ(c.project().blocks[0].rect, front.rect);
  EXPECT_EQ(c.project().blocks[2].side, Side::Back);
  EXPECT_EQ(c.app().selection, 2u);
  // The front block's handle takes no drag either.
  c.app().selection = 0;
  c.editor->frame();
  c.drag(c.screen(40, 30), c.screen(10, 5));
  EXPECT_EQ(c.project().blocks[0].rect, front.rect);
}

TEST(CanvasFrames, CreatedBlockEdgesSnapToTheInstance) {
  Canvas c(project_with({}));
  const float off = 1 / c.app().instance_zoom;  // one screen point: within the snapping reach
  c.drag(c.screen(off, off), c.screen(100, 288 / 4.0));
  ASSERT_EQ(c.project().blocks.size(), 1u);
  EXPECT_EQ(c.project().blocks[0].rect.x, 0);
  EXPECT_EQ(c.project().blocks[0].rect.y, 0);
}

TEST(CanvasFrames, APressMustTravelSixPointsToDrag) {
  Canvas c(project_with({}));
  const Vec2 start = c.screen(40, 40);
  c.press(start);
  c.move({start.x + 5, start.y});
  EXPECT_TRUE(c.app().gesture.idle());
  c.move({start.x + 7, start.y});
  EXPECT_TRUE(std::holds_alternative<CanvasGesture::Create>(c.app().gesture.kind));
  c.button(false);
  // 7 screen points is under 6 page points at this zoom: too small a band.
  EXPECT_TRUE(c.project().blocks.empty());
  EXPECT_TRUE(c.app().gesture.idle());
}

TEST(CanvasFrames, ABandUnderSixPointsCreatesNothing) {
  Canvas c(project_with({}));
  c.drag(c.screen(40, 40), c.screen(50, 45));
  EXPECT_TRUE(c.project().blocks.empty());
  c.drag(c.screen(40, 40), c.screen(46, 46));
  ASSERT_EQ(c.project().blocks.size(), 1u);
  EXPECT_EQ(c.project().blocks[0].id, "block1");
}

TEST(CanvasFrames, AThirtyFrameMoveIsOneUndoStep) {
  const Rect start{40.25, 30.5, 60, 30};
  Canvas c(project_with({canvas::new_text_block("block1", start)}));
  c.app().snap.enabled = false;
  const std::size_t steps_before = c.app().doc.undo_stack.size();
  const std::uint64_t revision_before = c.app().doc.revision;
  c.drag(c.screen(60, 40), c.screen(110, 70), 30);

  const Rect& moved = c.project().blocks[0].rect;
  EXPECT_NEAR(moved.x, 90.25, 1e-3);
  EXPECT_NEAR(moved.y, 60.5, 1e-3);
  EXPECT_EQ(moved.width, 60);
  EXPECT_EQ(c.app().doc.undo_stack.size(), steps_before + 1);
  EXPECT_GT(c.app().doc.revision, revision_before + 1);
  EXPECT_FALSE(c.app().doc.checkpointed);
  EXPECT_EQ(c.app().selection, 0u);

  c.app().undo();
  EXPECT_EQ(c.project().blocks[0].rect, start);
}

TEST(CanvasFrames, MoveSnapsTheEdgeNearATargetUnlessAltIsHeld) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{40, 30, 100, 30})}));
  // The right edge ends 1 point (3 screen points) short of the instance's
  // right edge; the left edge, at 187, is near nothing.
  const double dx = 288 - 140 - 1;
  c.drag(c.screen(60, 40), c.screen(60 + dx, 40));
  EXPECT_DOUBLE_EQ(c.project().blocks[0].rect.x, 188);
  EXPECT_NEAR(c.project().blocks[0].rect.y, 30, 1e-3);

  c.app().undo();
  c.hold_alt(true);
  c.drag(c.screen(60, 40), c.screen(60 + dx, 40));
  c.hold_alt(false);
  EXPECT_NEAR(c.project().blocks[0].rect.x, 40 + dx, 1e-3);
}

TEST(CanvasFrames, ResizeHandlesMoveTheirSides) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{40, 30, 60, 30})}));
  c.app().snap.enabled = false;
  c.click(c.screen(50, 40));
  ASSERT_EQ(c.app().selection, 0u);

  c.drag(c.screen(100, 60), c.screen(120, 70));  // bottom-right
  EXPECT_NEAR(c.project().blocks[0].rect.width, 80, 1e-3);
  EXPECT_NEAR(c.project().blocks[0].rect.height, 40, 1e-3);
  c.drag(c.screen(40, 50), c.screen(50, 50));  // left: x and width move together
  EXPECT_NEAR(c.project().blocks[0].rect.x, 50, 1e-3);
  EXPECT_NEAR(c.project().blocks[0].rect.width, 70, 1e-3);
  c.drag(c.screen(85, 30), c.screen(85, 100), 1);  // the top dragged past the bottom: the sides change places
  const Rect& r = c.project().blocks[0].rect;
  EXPECT_NEAR(r.y, 70, 1e-3);
  EXPECT_NEAR(r.height, 30, 1e-3);
  EXPECT_EQ(c.app().doc.undo_stack.size(), 3u);

  c.drag(c.screen(120, 70 + 15), c.screen(50.5, 85));  // right onto the left: at least 6 wide
  EXPECT_NEAR(c.project().blocks[0].rect.width, 6, 1e-3);
}

TEST(CanvasFrames, ATurnedBlockResizesWithoutSnapping) {
  Block turned = canvas::new_text_block("block1", Rect{100, 50, 60, 30});
  turned.rotation_deg = 90;  // its width now runs up the page from (100, 50)
  Canvas c(project_with({turned}));
  c.click(c.screen(110, 20));
  ASSERT_EQ(c.app().selection, 0u);
  // The far corner to 43⅓ along the width: 100 + 43⅓ lies within the
  // snapping reach of the centre, 144, which an upright block would snap to.
  c.drag(c.screen(130, -10), c.screen(135, 50 - 130.0 / 3));
  const Rect& r = c.project().blocks[0].rect;
  EXPECT_NEAR(r.width, 130.0 / 3, 1e-3);
  EXPECT_NEAR(r.height, 35, 1e-3);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 50);
}

TEST(CanvasFrames, TheKnobTurnsTheBlockInSnappedSteps) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{100, 50, 60, 30})}));
  c.click(c.screen(110, 60));
  ASSERT_EQ(c.app().selection, 0u);
  const Vec2 o = c.screen(100, 50);
  const Vec2 knob{o.x + 30 * c.app().instance_zoom, o.y - 18};
  const double start = std::atan2(knob.y - o.y, knob.x - o.x);
  const double turned = start - 32 * std::numbers::pi / 180;  // anticlockwise on screen
  const Vec2 to{o.x + float(120 * std::cos(turned)), o.y + float(120 * std::sin(turned))};
  c.drag(knob, to, 8);
  EXPECT_DOUBLE_EQ(c.project().blocks[0].rotation_deg, 30);
  EXPECT_EQ(c.app().doc.undo_stack.size(), 1u);
  c.app().undo();
  EXPECT_EQ(c.project().blocks[0].rotation_deg, 0);
}

TEST(CanvasFrames, ClicksSelectAndDeselect) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{40, 30, 60, 30}),
                         canvas::new_text_block("block2", Rect{80, 40, 60, 30})}));
  c.click(c.screen(90, 50));  // both blocks hold it: the later one is on top
  EXPECT_EQ(c.app().selection, 1u);
  c.app().text_cursor = 3;
  c.click(c.screen(90, 50));
  EXPECT_EQ(c.app().text_cursor, 3u);  // no selection change reported
  c.click(c.screen(250, 120));
  EXPECT_FALSE(c.app().selection);
  EXPECT_EQ(c.app().doc.undo_stack.size(), 0u);
}

TEST(CanvasFrames, DoubleClickEditsInPlaceAndAPressOutsideEnds) {
  Canvas c(project_with({canvas::new_text_block("block1", Rect{40, 30, 60, 30})}));
  c.double_click(c.screen(50, 40));
  ASSERT_TRUE(c.app().inline_edit);
  EXPECT_EQ(c.app().inline_edit->block, 0u);
  EXPECT_EQ(c.app().selection, 0u);
  EXPECT_FALSE(c.app().data_preview);

  for (int i = 0; i < 30; ++i) c.editor->frame();
  c.click(c.screen(60, 45));
  EXPECT_TRUE(c.app().inline_edit);
  c.click(c.screen(200, 100));
  EXPECT_FALSE(c.app().inline_edit);
  EXPECT_FALSE(c.app().selection);  // the press outside is also an ordinary click
}

// A template page whose trim box lies inside its media box, 200 × 100 with
// the trim at (20, 10)–(180, 90) in page space.
std::string trimmed_template(const TempDir& dir) {
  testing::PdfBuilder builder;
  pdf::Dict entries;
  entries.set("MediaBox", pdf::reals({0, 0, 200, 100}));
  entries.set("TrimBox", pdf::reals({20, 10, 180, 90}));
  builder.add_page("1 0 0 rg 0 0 200 100 re f", std::move(entries));
  const std::string path = dir / "template.pdf";
  std::ofstream(path, std::ios::binary) << builder.bytes();
  return path;
}

struct BoxCanvas : Canvas {
  static Project with_template(const TempDir& dir) {
    Project p = project_with({});
    p.instance.reset();
    p.template_ = TemplateRef{};
    p.template_->path = trimmed_template(dir);
    return p;
  }
  BoxCanvas() : Canvas(with_template) {
    app().show_page_boxes = true;
    app().page_box_kind = PageBoxKind::Trim;
    editor->frame();
  }
};

// Frames until the template picture wanted is the one shown.
::testing::AssertionResult template_arrives(Canvas& c) {
  return c.editor->frames_until("the template picture", [&] {
    const TemplateRaster& raster = c.app().template_raster;
    if (raster.key && raster.shown == raster.key && raster.texture) return true;
    c.editor->frame();
    return false;
  });
}

TEST(CanvasFrames, TheTemplateImageIsMadeAgainOnlyForANewWidthBucket) {
  BoxCanvas c;
  ASSERT_TRUE(template_arrives(c));
  const TemplateRaster::Key first = *c.app().template_raster.key;
  const platform::TextureInfo small = *c.app().template_raster.texture;
  EXPECT_EQ(first.width_bucket, 512u);  // 160 points at zoom 3: 480
  c.app().instance_zoom = 3.1f;         // 496: the same bucket
  c.editor->frame();
  EXPECT_EQ(c.app().template_raster.key, first);
  EXPECT_FALSE(c.app().template_raster.pending);

  c.app().instance_zoom = 10;
  c.editor->frame();
  ASSERT_TRUE(c.app().template_raster.key);
  EXPECT_EQ(c.app().template_raster.key->width_bucket, 2048u);
  // Until the wider picture arrives the narrower one is shown, scaled.
  if (c.app().template_raster.pending) {
    EXPECT_EQ(c.editor->host.textures().get("template").id, small.id);
  }
  ASSERT_TRUE(template_arrives(c));
  const platform::TextureInfo shown = c.editor->host.textures().get("template");
  EXPECT_EQ(c.app().template_raster.texture->id, shown.id);
  EXPECT_EQ(shown.width, 2048);
}

TEST(CanvasFrames, ResizingThePageBoxWritesTheTemplatesBoxes) {
  BoxCanvas c;
  ASSERT_EQ(c.app().instance_size(), (Size{160, 80}));
  ASSERT_TRUE(template_arrives(c));
  EXPECT_NE(c.editor->host.textures().get("template").id, nullptr);

  c.drag(c.screen(160, 80), c.screen(150, 70));  // the trim box's bottom-right handle
  ASSERT_TRUE(c.project().template_);
  const auto& trim = c.project().template_->boxes.trim;
  ASSERT_TRUE(trim);
  EXPECT_NEAR(trim->x, 20, 1e-3);
  EXPECT_NEAR(trim->y, 20, 1e-3);  // page space: y upward from the page's foot
  EXPECT_NEAR(trim->width, 150, 1e-3);
  EXPECT_NEAR(trim->height, 70, 1e-3);
  EXPECT_EQ(c.app().instance_size(), (Size{150, 70}));
  EXPECT_EQ(c.app().doc.undo_stack.size(), 1u);
  EXPECT_FALSE(c.app().box_drag.rect);
}

TEST(CanvasFrames, ADragNearABoxEdgeMovesTheBoxAndElsewhereMakesABlock) {
  BoxCanvas c;
  c.app().page_box_kind = PageBoxKind::Media;
  const float five = 5 / c.app().instance_zoom;
  c.drag(c.screen(-five, 40), c.screen(-five + 10, 50));  // 5 screen points outside the trim's left edge
  EXPECT_EQ(c.app().page_box_kind, PageBoxKind::Trim);
  ASSERT_TRUE(c.project().template_->boxes.trim);
  EXPECT_NEAR(c.project().template_->boxes.trim->x, 30, 1e-3);
  EXPECT_NEAR(c.project().template_->boxes.trim->y, 0, 1e-3);
  EXPECT_TRUE(c.project().blocks.empty());

  c.drag(c.screen(40, 20), c.screen(100, 60));
  EXPECT_EQ(c.project().blocks.size(), 1u);
}

// What the last frame drew, vertex by vertex across every draw list.
struct Painted {
  struct Vertex {
    ImVec2 pos;
    bool glyph;  // textured from a font atlas, not a solid fill
    ImU32 colour;
    ImTextureID texture;
    int list;
  };
  std::vector<Vertex> vertices;  // in drawing order
  std::vector<ImTextureID> textures;

  explicit Painted(const Canvas& c) {
    const ImDrawData* data = ImGui::GetDrawData();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const std::vector<ImTextureID> small_atlases = small_atlas_textures(c.editor->host.textures());
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        textures.push_back(cmd.TextureId);
        const bool atlas = cmd.TextureId == ImGui::GetIO().Fonts->TexID;
        // Only text is drawn from a small atlas.
        const bool small_atlas =
            std::find(small_atlases.begin(), small_atlases.end(), cmd.TextureId) != small_atlases.end();
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
          const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
          const bool glyph = small_atlas || (atlas && (v.uv.x != white.x || v.uv.y != white.y));
          vertices.push_back({v.pos, glyph, v.col, cmd.TextureId, l});
        }
      }
    }
  }

  // The textures of the atlases that faces asked for after the start are
  // built into, numbered from 1; a test makes far fewer than a hundred.
  static std::vector<ImTextureID> small_atlas_textures(platform::Textures& textures) {
    std::vector<ImTextureID> found;
    for (int n = 1; n <= 100; ++n) {
      if (void* id = textures.get("font-atlas-" + std::to_string(n)).id) found.push_back(id);
    }
    return found;
  }
  // Glyph vertices well inside a screen rectangle (clear of outlines drawn on its edges).
  std::size_t glyphs_in(Vec2 min, Vec2 max) const {
    std::size_t n = 0;
    for (const Vertex& v : vertices)
      n += v.glyph && v.pos.x > min.x + 3 && v.pos.x < max.x - 3 && v.pos.y > min.y + 3 && v.pos.y < max.y - 3;
    return n;
  }
  // The bounds of the solid fills of `colour` drawn over `texture` (after it,
  // in its draw list) within a screen rectangle; none when there are none.
  std::optional<std::pair<Vec2, Vec2>> fills_over(ImTextureID texture, ImU32 colour, Vec2 min, Vec2 max) const {
    const auto first = std::find_if(vertices.begin(), vertices.end(), [&](const Vertex& v) { return v.texture == texture; });
    if (first == vertices.end()) return std::nullopt;
    std::optional<std::pair<Vec2, Vec2>> bounds;
    for (auto v = first; v != vertices.end(); ++v) {
      if (v->list != first->list || v->glyph || v->colour != colour || v->texture == texture) continue;
      if (v->pos.x < min.x || v->pos.x > max.x || v->pos.y < min.y || v->pos.y > max.y) continue;
      if (!bounds) bounds = {{v->pos.x, v->pos.y}, {v->pos.x, v->pos.y}};
      bounds->first = {std::min(bounds->first.x, v->pos.x), std::min(bounds->first.y, v->pos.y)};
      bounds->second = {std::max(bounds->second.x, v->pos.x), std::max(bounds->second.y, v->pos.y)};
    }
    return bounds;
  }
  bool drew(ImTextureID texture) const { return std::find(textures.begin(), textures.end(), texture) != textures.end(); }
  bool has_colour(ImU32 colour) const {
    return std::any_of(vertices.begin(), vertices.end(), [&](const Vertex& v) { return v.colour == colour; });
  }
};

Block wording(std::string text) {
  Block block = canvas::new_text_block("words", {20, 20, 200, 60});
  block.text = std::move(text);
  block.size_pt = 20;
  return block;
}

// Frames until the proof of the state shown now is on screen.
::testing::AssertionResult await_current_proof(Canvas& c) {
  return c.editor->frames_until("the proof of the state shown", [&] {
    c.editor->frame();
    const ProofState& proof = c.app().proof;
    return !proof.pending && proof.picture && proof.picture->key.revision == c.app().doc.revision && proof.shown;
  });
}

TEST(CanvasPainting, LiveTextOnlyWhereTheProofDoesNotShowIt) {
  Canvas c(project_with({wording("Hello world")}));
  c.app().data_preview = false;
  const Vec2 min = c.screen(20, 20), max = c.screen(220, 80);
  ASSERT_TRUE(await_current_proof(c)) << c.app().proof.error.value_or("");
  c.editor->frame();
  {
    const Painted painted(c);
    EXPECT_TRUE(painted.drew(c.app().proof.texture->id));
    EXPECT_EQ(painted.glyphs_in(min, max), 0u) << "the proof's text alone, not the live text over it";
  }
  // An edit shows at once, live, over the proof that is now stale.
  c.app().commit([](Project& p) { p.blocks[0].text = "Goodbye"; });
  c.editor->frame();
  {
    const Painted painted(c);
    EXPECT_TRUE(painted.drew(c.app().proof.texture->id));
    EXPECT_GT(painted.glyphs_in(min, max), 0u);
  }
  ASSERT_TRUE(await_current_proof(c));
  c.editor->frame();
  EXPECT_EQ(Painted(c).glyphs_in(min, max), 0u);
}

// An edit shows at once over the stale proof, and the stale proof's old text
// of that block is hidden under the card's white first; the unchanged block
// keeps the proof's text alone.
TEST(CanvasPainting, TheStaleProofIsCoveredWhereOnlyTheChangedBlockLies) {
  Block other = canvas::new_text_block("other", {20, 100, 200, 30});
  other.text = "Unchanged";
  other.size_pt = 14;
  Canvas c(project_with({wording("Hello world"), other}));
  c.app().data_preview = false;
  const Vec2 page_min = c.screen(0, 0), page_max = c.screen(288, 144);
  const Vec2 min = c.screen(20, 20), max = c.screen(220, 80);
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  ASSERT_TRUE(await_current_proof(c)) << c.app().proof.error.value_or("");
  c.editor->frame();
  const ImTextureID proof = c.app().proof.texture->id;
  EXPECT_FALSE(Painted(c).fills_over(proof, white, page_min, page_max)) << "the current proof: nothing covered";

  c.app().commit([](Project& p) { p.blocks[0].text = "Goodbye"; });
  c.editor->frame();
  ASSERT_NE(c.app().proof.picture->key.revision, c.app().doc.revision) << "the proof shown is still the old one";
  {
    const Painted painted(c);
    const auto cover = painted.fills_over(c.app().proof.texture->id, white, page_min, page_max);
    ASSERT_TRUE(cover) << "the changed block's box is not covered";
    EXPECT_NEAR(cover->first.x, min.x, 1);
    EXPECT_NEAR(cover->first.y, min.y, 1);
    EXPECT_NEAR(cover->second.x, max.x, 1);
    EXPECT_NEAR(cover->second.y, max.y, 1);
    EXPECT_GT(painted.glyphs_in(min, max), 0u) << "the new text, live";
    EXPECT_EQ(painted.glyphs_in(c.screen(20, 100), c.screen(220, 130)), 0u) << "the unchanged block, proof only";
  }
  ASSERT_TRUE(await_current_proof(c));
  c.editor->frame();
  EXPECT_FALSE(Painted(c).fills_over(c.app().proof.texture->id, white, page_min, page_max));
}

TEST(CanvasPainting, LiveTextUnderTheHandlesAndNoFillBesideIt) {
  Canvas c(project_with({wording("Hello world")}));
  c.app().data_preview = false;
  c.click(c.screen(100, 50));
  ASSERT_EQ(c.app().selection, 0u);
  if (c.app().proof.pending) (void)c.app().proof.pending->result.receive_for(patience);
  c.app().proof = ProofState{};  // live text only, as before the first proof
  c.editor->frame();
  const Painted painted(c);
  const Vec2 corner = c.screen(20, 20);
  const Rgba a = Palette::make(theme::current_dark()).accent;
  const ImU32 accent = IM_COL32(a.r, a.g, a.b, a.a);
  std::optional<std::size_t> last_glyph, first_handle;
  for (std::size_t i = 0; i < painted.vertices.size(); ++i) {
    const auto& v = painted.vertices[i];
    // Inside the frame, clear of its outline (whose smoothed lines are textured too).
    if (v.glyph && v.pos.x > corner.x + 3 && v.pos.x < c.screen(220, 0).x - 3 && v.pos.y > corner.y + 3 &&
        v.pos.y < c.screen(0, 80).y - 3)
      last_glyph = i;
    if (!first_handle && !v.glyph && v.colour == accent && std::abs(v.pos.x - corner.x) <= 4.5f &&
        std::abs(v.pos.y - corner.y) <= 4.5f)
      first_handle = i;
  }
  ASSERT_TRUE(last_glyph);
  ASSERT_TRUE(first_handle);
  EXPECT_LT(*last_glyph, *first_handle) << "the handles are drawn over the text";
  const Rgba selected_fill = theme::faded(theme::selection_fill(), 0.2);
  EXPECT_FALSE(painted.has_colour(IM_COL32(selected_fill.r, selected_fill.g, selected_fill.b, selected_fill.a)));

  // Without live text the blocks are tinted, from the selection fill.
  c.app().commit([](Project& p) { p.blocks[0].text = ""; });
  c.editor->frame();
  EXPECT_TRUE(Painted(c).has_colour(IM_COL32(selected_fill.r, selected_fill.g, selected_fill.b, selected_fill.a)));
}

}  // namespace
}  // namespace corvane
