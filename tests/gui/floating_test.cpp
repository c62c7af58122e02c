// Everything that floats (menus, lists, the colour picker, hover texts and
// the floating windows) lies over the edges between the panels, which still
// show over the panels; Escape closes the topmost popup, menu or list and
// nothing else; the keys go to what floats on top, never to the block under it.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "editor_support.hpp"
#include "gui/app/panels.hpp"
#include "gui/platform/input.hpp"

namespace corvane {
namespace {

constexpr std::string_view panel_names[] = {"##top-bar", "##sidebar", "##inspector", "##issues", "##canvas"};

struct Edge {
  app::PanelEdge which;
  std::string_view name;
};
constexpr Edge panel_edges[] = {
    {app::PanelEdge::Left, "the sidebar's edge"},
    {app::PanelEdge::Right, "the inspector's edge"},
    {app::PanelEdge::Bottom, "the bottom panel's edge"},
};

app::EdgeLine edge_at(const Editor& editor, app::PanelEdge edge) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  return app::edge_line(app::panel_layout(display.x, display.y, editor.app.panels), edge);
}

// The size of the panel beside `edge`.
float PanelSizes::*size_of(app::PanelEdge edge) {
  return edge == app::PanelEdge::Left    ? &PanelSizes::left
         : edge == app::PanelEdge::Right ? &PanelSizes::right
                                         : &PanelSizes::bottom;
}

// The line the last frame drew along an edge, in the edges' colour.
const platform::DrawnLine* edge_drawn(const Editor& editor, app::PanelEdge edge) {
  const app::EdgeLine at = edge_at(editor, edge);
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  const auto same = [](float a, float b) { return std::abs(a - b) < 0.01f; };
  for (const platform::DrawnLine& line : editor.host.items().lines) {
    if (line.colour == border && same(line.ends.x0, at.from.x) && same(line.ends.y0, at.from.y) &&
        same(line.ends.x1, at.to.x) && same(line.ends.y1, at.to.y))
      return &line;
  }
  return nullptr;
}

// A draw list's place in the last frame's draw data: a later one is drawn
// over an earlier one.
std::optional<int> drawn_at(const void* list) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i)
    if (data->CmdLists[i] == list) return i;
  return std::nullopt;
}

bool is_panel(const ImGuiWindow& window) {
  return std::find(std::begin(panel_names), std::end(panel_names), window.RootWindow->Name) != std::end(panel_names);
}

bool crosses(const ImGuiWindow& window, const app::EdgeLine& edge) {
  const ImRect r = window.Rect();
  return std::max(edge.from.x, r.Min.x) <= std::min(edge.to.x, r.Max.x) &&
         std::max(edge.from.y, r.Min.y) <= std::min(edge.to.y, r.Max.y);
}

struct Floating {
  std::string_view name;
  app::PanelEdge crossed;  // the edge it lies over
  std::function<bool(Editor&)> show;
  float width = 1440, height = 900;
};

void show_export_report(Editor& editor) {
  RenderReport report;
  report.records = 68;
  report.sheets = 17;
  report.outputs = {"/home/someone/Documents/Print jobs/Conference 2026/badges/attendee-badges-final.pdf"};
  report.warnings = {"record 12: the text of block `address` does not fit even at its smallest size (7 pt)"};
  editor.app.export_state.kind = ExportState::Done{report};
}

const Floating floating[] = {
    {"the Edit menu", app::PanelEdge::Left, [](Editor& e) { return e.click("Edit"); }},
    {"the colour picker", app::PanelEdge::Right,
     [](Editor& e) {
       e.app.selection = 0;
       return e.click("block-colour/by eye");
     }},
    {"a hover text", app::PanelEdge::Left,
     [](Editor& e) {
       e.app.sidebar_tab = SidebarTab::Layout;
       if (!e.settle()) return false;
       e.frames();
       const auto item = e.host.items().find("in files of");
       if (!item) return false;
       e.host.mouse_move(item->cx(), item->cy());
       e.frames();
       return true;
     }},
    {"the Export window in a narrow window", app::PanelEdge::Left,
     [](Editor& e) {
       show_export_report(e);
       e.frames();
       return true;
     },
     980, 640},
};

// Every panel edge is drawn after every panel, so that it shows between
// them, and before every window that is no panel's: popups, hover texts and
// floating windows lie over it. Returns the windows drawn over the edges.
std::vector<const ImGuiWindow*> check_edges(const Editor& editor, const std::string& where) {
  std::set<const void*> edge_lists;
  std::vector<int> edges_at;
  for (const Edge& edge : panel_edges) {
    const platform::DrawnLine* line = edge_drawn(editor, edge.which);
    if (!line) {
      ADD_FAILURE() << where << ": " << edge.name << " is not drawn";
      continue;
    }
    const auto at = drawn_at(line->draw_list);
    if (!at) {
      ADD_FAILURE() << where << ": " << edge.name << " is drawn into a list that is never shown";
      continue;
    }
    edge_lists.insert(line->draw_list);
    edges_at.push_back(*at);
  }
  std::vector<const ImGuiWindow*> floats;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (!window->Active || window->Hidden || edge_lists.contains(window->DrawList)) continue;
    const auto at = drawn_at(window->DrawList);
    if (!at) continue;
    const bool panel = is_panel(*window);
    if (!panel && window == window->RootWindow) floats.push_back(window);
    for (const int edge : edges_at) {
      if (panel) EXPECT_LT(*at, edge) << where << ": " << window->Name << " is drawn over a panel edge";
      else EXPECT_GT(*at, edge) << where << ": a panel edge is drawn over " << window->Name;
    }
  }
  return floats;
}

TEST(PanelEdges, ShowBetweenThePanelsAndUnderEverythingThatFloats) {
  for (const float scale : {1.0f, 2.0f}) {
    const std::string at_scale = " at scale " + std::to_string(int(scale));
    {
      Editor editor(std::nullopt, platform::HeadlessOptions{.content_scale = scale});
      ASSERT_TRUE(editor.settle());
      editor.frames();
      EXPECT_TRUE(check_edges(editor, "nothing floating" + at_scale).empty());
    }
    for (const Floating& row : floating) {
      const std::string where = std::string(row.name) + at_scale;
      Editor editor(std::nullopt, platform::HeadlessOptions{.width = row.width, .height = row.height, .content_scale = scale});
      ASSERT_TRUE(row.show(editor)) << where;
      const std::vector<const ImGuiWindow*> floats = check_edges(editor, where);
      const app::EdgeLine crossed = edge_at(editor, row.crossed);
      EXPECT_TRUE(std::any_of(floats.begin(), floats.end(), [&](const ImGuiWindow* w) { return crosses(*w, crossed); }))
          << where << ": nothing floats over the edge";
    }
  }
}

// The pointer finds the edges over the panels: dragging one resizes the panel
// beside it.
TEST(PanelEdges, DraggingAnEdgeResizesItsPanel) {
  struct Drag {
    app::PanelEdge edge;
    float dx, dy;
    float PanelSizes::*size;
    float grows_by;
  };
  const Drag drags[] = {
      {app::PanelEdge::Left, 40, 0, &PanelSizes::left, 40},
      {app::PanelEdge::Right, 40, 0, &PanelSizes::right, -40},
      {app::PanelEdge::Bottom, 0, -30, &PanelSizes::bottom, 30},
  };
  for (const Drag& drag : drags) {
    Editor editor;
    ASSERT_TRUE(editor.settle());
    const float before = editor.app.panels.*drag.size;
    const app::EdgeLine line = edge_at(editor, drag.edge);
    const ImVec2 middle{(line.from.x + line.to.x) / 2, (line.from.y + line.to.y) / 2};
    editor.host.mouse_move(middle.x, middle.y);
    editor.frames();
    EXPECT_EQ(editor.host.cursor(),
              drag.edge == app::PanelEdge::Bottom ? platform::Cursor::ResizeV : platform::Cursor::ResizeH);
    editor.host.mouse_button(ImGuiMouseButton_Left, true);
    editor.frames();
    editor.host.mouse_move(middle.x + drag.dx, middle.y + drag.dy);
    editor.frames();
    editor.host.mouse_button(ImGuiMouseButton_Left, false);
    editor.frames();
    EXPECT_NEAR(editor.app.panels.*drag.size, before + drag.grows_by, 0.5f) << int(drag.edge);
  }
}

TEST(PanelEdges, DraggedSizeIsTheStartSizePlusThePointersTravel) {
  const std::optional<float> outside;  // the pointer left the window
  struct Case {
    const char* what;
    float start_size, start_pointer;
    std::optional<float> pointer;
    float sign, current, minimum, maximum;
    float size;
  };
  const Case cases[] = {
      {"not moved", 268, 268, 268, +1, 268, 96, 1076, 268},
      {"right grows a left panel", 268, 268, 400, +1, 268, 96, 1076, 400},
      {"left shrinks a left panel", 268, 268, 200, +1, 268, 96, 1076, 200},
      {"right shrinks a right panel", 268, 1172, 1200, -1, 268, 96, 1076, 240},
      {"up grows a bottom panel", 112, 788, 700, -1, 112, 20, 766, 200},
      {"the press may lie off the line", 268, 270, 402, +1, 268, 96, 1076, 400},
      {"past the minimum stops there", 268, 268, -500, +1, 268, 96, 1076, 96},
      {"a right panel past it too", 268, 1172, 1600, -1, 268, 96, 1076, 96},
      {"a bottom panel past it", 112, 788, 900, -1, 112, 20, 766, 20},
      {"a panel already at its minimum", 96, 96, 96, +1, 96, 96, 1076, 96},
      {"a wide window lets a panel grow wide", 268, 268, 5000, +1, 268, 96, 5500, 5000},
      {"a bottom edge into the top bar stops where the canvas keeps its height", 112, 788, 10, -1, 112, 20, 766, 766},
      {"and dragged 300 down again from where it stopped", 766, 134, 434, -1, 766, 20, 766, 466},
      {"a left edge released past the window's right edge stops where the canvas keeps its width", 268, 268, 1500,
       +1, 268, 96, 1076, 1076},
      {"a right edge past the window's left edge", 268, 1172, -60, -1, 268, 96, 1076, 1076},
      {"a window shrunk under a wide panel: from the size drawn", 831, 831, 731, +1, 831, 96, 831, 731},
      {"a pointer at the end of the float's range", 268, 268, 3.4e38f, +1, 268, 96, 1076, 1076},
      {"a window too small for the minimums: the minimum wins", 268, 268, 400, +1, 268, 96, 50, 96},
      {"the pointer outside the window keeps the size it had", 268, 268, outside, +1, 308, 96, 1076, 308},
      {"a right panel's too", 268, 1172, outside, -1, 228, 96, 1076, 228},
      {"a bottom panel's too", 112, 788, outside, -1, 142, 20, 766, 142},
      {"released outside after a drag to the minimum", 268, 268, outside, +1, 96, 96, 1076, 96},
  };
  for (const Case& c : cases) {
    const app::EdgeDrag drag{c.start_size, c.start_pointer, c.sign};
    EXPECT_EQ(app::dragged_panel_size(drag, c.pointer, c.current, {c.minimum, c.maximum}), c.size) << c.what;
  }
}

// The sizes a window shows: what the user set, with the canvas and every
// panel kept at their minimum and every edge inside the window.
TEST(PanelEdges, AWindowShowsThePanelsWithinItself) {
  struct Case {
    const char* what;
    float width, height;
    PanelSizes set, shown;
  };
  const Case cases[] = {
      {"the defaults", 1440, 900, {268, 268, 112}, {268, 268, 112}},
      {"the defaults in the smallest window", 980, 640, {268, 268, 112}, {268, 268, 112}},
      {"below the minimums", 1440, 900, {10, 0, -5}, {96, 96, 20}},
      {"a left panel set past the window's right edge: each side panel gives up half its width beyond its minimum",
       1440, 900, {2228, 268, 112}, {1162, 182, 112}},
      {"a right panel set past its left edge", 1440, 900, {268, 2228, 112}, {182, 1162, 112}},
      {"a bottom panel set into the top bar", 1440, 900, {268, 268, 890}, {268, 268, 766}},
      {"a window shrunk under a wide left panel: a quarter", 1152, 720, {1076, 268, 112}, {831, 225, 112}},
      {"a window shrunk under a tall bottom panel", 1440, 720, {268, 268, 700}, {268, 268, 586}},
      {"both side panels as wide as they may be at their minimum window", 980, 640, {692, 96, 506}, {692, 96, 506}},
      {"a window too small for the minimums", 200, 100, {268, 268, 112}, {96, 96, 20}},
  };
  for (const Case& c : cases) {
    const PanelSizes shown = app::shown_panel_sizes(c.width, c.height, c.set);
    EXPECT_FLOAT_EQ(shown.left, c.shown.left) << c.what;
    EXPECT_FLOAT_EQ(shown.right, c.shown.right) << c.what;
    EXPECT_FLOAT_EQ(shown.bottom, c.shown.bottom) << c.what;
  }
}

// However the press and the moves fall into frames, the edge ends where the
// pointer let go of it: the pointer first rests elsewhere, then comes to the
// edge, presses and moves all before a frame, as a quick drag under load does.
TEST(PanelEdges, AQuickDragLeavesTheEdgeUnderThePointer) {
  struct Case {
    const char* what;
    std::vector<float> travel;  // the pointer's moves from the press, along the edge's axis
    bool frame_after_each_move;
    float left, right, bottom;  // the panels' sizes afterwards, each dragged on its own
  };
  const Case cases[] = {
      {"right or down", {66, 132}, false, 400, 136, 20},
      {"left or up", {-66, -132}, false, 136, 400, 244},
      {"a long way left or up", {-200, -400}, false, 96, 668, 512},
      {"a long way right or down", {200, 400}, false, 668, 96, 20},
      {"a long way left or up and back, a frame for each move", {-200, -400, -150}, true, 118, 418, 262},
  };
  for (const Case& c : cases) {
    for (const Edge& edge : panel_edges) {
      const std::string where = std::string(c.what) + ", " + std::string(edge.name);
      Editor editor;
      ASSERT_TRUE(editor.settle()) << where;
      const bool vertical = edge.which != app::PanelEdge::Bottom;
      const app::EdgeLine line = edge_at(editor, edge.which);
      const ImVec2 press{(line.from.x + line.to.x) / 2, (line.from.y + line.to.y) / 2};
      const auto at = [&](float travel) {
        return vertical ? ImVec2{press.x + travel, press.y} : ImVec2{press.x, press.y + travel};
      };
      const ImVec2 resting = at(-40);
      editor.host.mouse_move(resting.x, resting.y);
      editor.frames();
      editor.host.mouse_move(press.x, press.y);
      editor.host.mouse_button(ImGuiMouseButton_Left, true);
      for (const float travel : c.travel) {
        editor.host.mouse_move(at(travel).x, at(travel).y);
        if (c.frame_after_each_move) editor.frames();
      }
      editor.host.mouse_button(ImGuiMouseButton_Left, false);
      editor.frames();
      const float expected = edge.which == app::PanelEdge::Left    ? c.left
                             : edge.which == app::PanelEdge::Right ? c.right
                                                                   : c.bottom;
      EXPECT_EQ(editor.app.panels.*size_of(edge.which), expected) << where;
    }
  }
}

// A step of a drag through the headless window, the pointer's places along
// the edge's axis measured from the press.
struct Press {};         // at the middle of the edge, where it is drawn
struct Move {
  float travel;
};
struct Leave {};         // the pointer leaves the window: no place for it
struct Release {};
struct Resize {
  float width, height;
};
struct Expect {
  static constexpr float as_set = -1;
  float set;              // the dragged panel's size as set
  float drawn = as_set;   // and as drawn, when the window shows it smaller
};
using DragStep = std::variant<Press, Move, Leave, Release, Resize, Expect>;

const char* panel_of(app::PanelEdge edge) {
  return edge == app::PanelEdge::Left ? "##sidebar" : edge == app::PanelEdge::Right ? "##inspector" : "##issues";
}

// The toolkit puts windows on whole points: a panel drawn may be short of
// its size by less than one.
constexpr float whole_point = 1;

// The size of `panel` as the last frame drew it, along the axis its edge moves.
float drawn_size(const char* panel, app::PanelEdge edge) {
  const ImGuiWindow* window = ImGui::FindWindowByName(panel);
  if (!window) return -1;
  return edge == app::PanelEdge::Bottom ? window->Size.y : window->Size.x;
}

// The canvas and every panel at least their minimum and inside the window,
// and every edge inside the window below the top bar, where a pointer can
// take it.
void expect_every_panel_whole(const Editor& editor, const std::string& where) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  struct Least {
    const char* panel;
    float width, height;
  };
  const Least least[] = {
      {"##sidebar", app::side_panel_min, 0},
      {"##inspector", app::side_panel_min, 0},
      {"##issues", 0, app::bottom_panel_min},
      {"##canvas", app::canvas_min, app::canvas_min},
  };
  constexpr float slack = whole_point;
  for (const Least& l : least) {
    const ImGuiWindow* window = ImGui::FindWindowByName(l.panel);
    if (!window) {
      ADD_FAILURE() << where << ": no " << l.panel;
      continue;
    }
    EXPECT_GE(window->Size.x, l.width - slack) << where << ": " << l.panel << " is too narrow";
    EXPECT_GE(window->Size.y, l.height - slack) << where << ": " << l.panel << " is too low";
    EXPECT_GE(window->Pos.x, -slack) << where << ": " << l.panel << " starts left of the window";
    EXPECT_LE(window->Pos.x + window->Size.x, display.x + slack) << where << ": " << l.panel << " ends past the window";
    EXPECT_GE(window->Pos.y, app::top_bar_height - slack) << where << ": " << l.panel << " lies over the top bar";
    EXPECT_LE(window->Pos.y + window->Size.y, display.y + slack)
        << where << ": " << l.panel << " ends below the window";
  }
  for (const Edge& edge : panel_edges) {
    const app::EdgeLine line = edge_at(editor, edge.which);
    for (const ImVec2 end : {line.from, line.to}) {
      EXPECT_TRUE(end.x >= 0 && end.x <= display.x && end.y >= app::top_bar_height && end.y <= display.y)
          << where << ": " << edge.name << " runs through (" << end.x << ", " << end.y << "), out of reach";
    }
  }
}

// Whatever a drag does, the canvas and every panel keep their minimum and
// every edge stays where the pointer can take it; each drag starts from the
// edge where it is drawn and ends with the panel drawn at the size it set.
TEST(PanelEdges, EveryDragLeavesEveryPanelWholeAndEveryEdgeInReach) {
  struct Drag {
    const char* what;
    app::PanelEdge edge;
    std::vector<DragStep> steps;
    float scale = 1;
  };
  const Drag drags[] = {
      {"the bottom edge into the top bar (y 10), then 300 down", app::PanelEdge::Bottom,
       {Press{}, Move{-778}, Release{}, Expect{766}, Press{}, Move{300}, Release{}, Expect{466}}},
      {"the left edge released past the window's right edge (x 1500)", app::PanelEdge::Left,
       {Press{}, Move{1232}, Release{}, Expect{1076}, Press{}, Move{-300}, Release{}, Expect{776}}},
      {"the same on a screen of two pixels a point (x 1470)", app::PanelEdge::Left,
       {Press{}, Move{1202}, Release{}, Expect{1076}}, 2},
      {"the right edge released past the window's left edge", app::PanelEdge::Right,
       {Press{}, Move{-1232}, Release{}, Expect{1076}}},
      {"the left edge as far as it goes, then the window shrunk, then 100 left", app::PanelEdge::Left,
       {Press{}, Move{808}, Release{}, Expect{1076}, Resize{1152, 720}, Expect{1076, 831}, Press{}, Expect{831},
        Move{-100}, Release{}, Expect{731}}},
      {"the bottom edge up 588, then the window shrunk, then 100 down", app::PanelEdge::Bottom,
       {Press{}, Move{-588}, Release{}, Expect{700}, Resize{1440, 720}, Expect{700, 586}, Press{}, Move{100}, Release{},
        Expect{486}}},
      {"the left edge out of the window and back", app::PanelEdge::Left,
       {Press{}, Move{40}, Expect{308}, Leave{}, Expect{308}, Move{80}, Release{}, Expect{348}}},
      {"the right edge out of the window and back", app::PanelEdge::Right,
       {Press{}, Move{40}, Expect{228}, Leave{}, Expect{228}, Move{80}, Release{}, Expect{188}}},
      {"the bottom edge out of the window and back", app::PanelEdge::Bottom,
       {Press{}, Move{-30}, Expect{142}, Leave{}, Expect{142}, Move{-60}, Release{}, Expect{172}}},
      {"the left edge released outside the window", app::PanelEdge::Left,
       {Press{}, Move{40}, Leave{}, Release{}, Expect{308}}},
      {"the right edge released outside the window", app::PanelEdge::Right,
       {Press{}, Move{40}, Leave{}, Release{}, Expect{228}}},
      {"the bottom edge released outside the window", app::PanelEdge::Bottom,
       {Press{}, Move{-30}, Leave{}, Release{}, Expect{142}}},
  };
  for (const Drag& drag : drags) {
    Editor editor(std::nullopt, platform::HeadlessOptions{.content_scale = drag.scale});
    ASSERT_TRUE(editor.settle()) << drag.what;
    const bool vertical = drag.edge != app::PanelEdge::Bottom;
    ImVec2 press;
    for (std::size_t i = 0; i < drag.steps.size(); ++i) {
      const std::string where = std::string(drag.what) + ", step " + std::to_string(i + 1);
      const DragStep& step = drag.steps[i];
      if (std::holds_alternative<Press>(step)) {
        const app::EdgeLine line = edge_at(editor, drag.edge);
        press = {(line.from.x + line.to.x) / 2, (line.from.y + line.to.y) / 2};
        editor.host.mouse_move(press.x, press.y);
        editor.host.mouse_button(ImGuiMouseButton_Left, true);
      } else if (const auto* move = std::get_if<Move>(&step)) {
        const ImVec2 to = vertical ? ImVec2{press.x + move->travel, press.y} : ImVec2{press.x, press.y + move->travel};
        editor.host.mouse_move(to.x, to.y);
      } else if (std::holds_alternative<Leave>(step)) {
        editor.host.mouse_move(platform::MouseMove::away, platform::MouseMove::away);
      } else if (std::holds_alternative<Release>(step)) {
        editor.host.mouse_button(ImGuiMouseButton_Left, false);
      } else if (const auto* resize = std::get_if<Resize>(&step)) {
        editor.host.resize(resize->width, resize->height);
      } else if (const auto* expect = std::get_if<Expect>(&step)) {
        const float drawn = expect->drawn == Expect::as_set ? expect->set : expect->drawn;
        EXPECT_NEAR(editor.app.panels.*size_of(drag.edge), expect->set, 0.01f) << where << ": the size set";
        EXPECT_NEAR(drawn_size(panel_of(drag.edge), drag.edge), drawn, whole_point) << where << ": the size drawn";
        continue;
      }
      editor.frames();
      expect_every_panel_whole(editor, where);
    }
  }
}

bool popup_shown() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window && g.OpenPopupStack.back().Window->Active;
}

int popups_open() { return ImGui::GetCurrentContext()->OpenPopupStack.Size; }

struct Popup {
  std::string_view name;
  std::function<void(Editor&)> prepare;
  std::string_view opener;  // the item a click on which opens it
};

void select_block(Editor& editor) {
  editor.app.selection = 0;
  editor.app.inspector_tab = InspectorTab::Block;
}

const Popup popups[] = {
    {"the File menu", nullptr, "File"},
    {"the Edit menu", nullptr, "Edit"},
    {"the display unit list", nullptr, "unit"},
    {"the sidebar's paper list", [](Editor& e) { e.app.sidebar_tab = SidebarTab::Layout; }, "paper"},
    {"the colour picker", select_block, "block-colour/by eye"},
    {"the font list, its search field holding the keyboard", select_block, "face"},
};

bool open(Editor& editor, const Popup& popup) {
  if (popup.prepare) popup.prepare(editor);
  editor.frames();
  return editor.click(popup.opener) && popup_shown();
}

// Escape closes the popup, and the next click goes where it is aimed: a click
// that only closed the popup was lost.
TEST(EscapeOverPopups, ClosesThePopupAndTheNextClickLands) {
  for (const Popup& popup : popups) {
    Editor editor;
    ASSERT_TRUE(open(editor, popup)) << popup.name;
    editor.key(GLFW_KEY_ESCAPE);
    EXPECT_EQ(popups_open(), 0) << popup.name;
    ASSERT_EQ(editor.app.view, ViewMode::Instance);
    ASSERT_TRUE(editor.click("Sheet")) << popup.name;
    EXPECT_EQ(editor.app.view, ViewMode::Sheet) << popup.name << ": the click after Escape was lost";
  }
}

// An in-place edit under the popup stays open through the Escape that closes
// the popup; the next Escape is its own and ends it.
TEST(EscapeOverPopups, AnInPlaceEditUnderThePopupTakesOnlyTheSecond) {
  for (const Popup& popup : popups) {
    Editor editor;
    editor.app.data_preview = false;
    editor.app.selection = 0;
    editor.app.inline_edit = InlineSession{0};
    editor.frames();
    ASSERT_TRUE(open(editor, popup)) << popup.name;
    ASSERT_TRUE(editor.app.inline_edit) << popup.name;
    editor.key(GLFW_KEY_ESCAPE);
    EXPECT_EQ(popups_open(), 0) << popup.name;
    EXPECT_TRUE(editor.app.inline_edit) << popup.name << ": the Escape that closed the popup ended the edit";
    editor.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(editor.app.inline_edit) << popup.name << ": the second Escape did not end the edit";
  }
}

// Of a popup opened from another, Escape closes the one on top.
TEST(EscapeOverPopups, ClosesOnlyTheTopmostOfTwo) {
  Editor editor;
  ASSERT_TRUE(open(editor, popups[4]));
  const ImGuiWindow* picker = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
  // The picker's own options open from a secondary click on its square.
  const ImVec2 square{picker->Pos.x + picker->WindowPadding.x + 20, picker->Pos.y + picker->WindowPadding.y + 20};
  editor.host.mouse_move(square.x, square.y);
  editor.host.mouse_button(ImGuiMouseButton_Right, true);
  editor.frames();
  editor.host.mouse_button(ImGuiMouseButton_Right, false);
  editor.frames();
  ASSERT_EQ(popups_open(), 2);
  editor.key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(popups_open(), 1);
  EXPECT_TRUE(popup_shown());
  editor.key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(popups_open(), 0);
}

// What floats over the canvas, each row with what opens it over whatever the
// test set up and what closes it again.
struct OnTop {
  std::string_view name;
  std::function<bool(Editor&)> show;
  std::function<bool(Editor&)> close;
};

std::function<bool(Editor&)> popup_from(std::string_view opener) {
  return [opener](Editor& e) { return e.click(opener) && popup_shown(); };
}

bool escape_popup(Editor& editor) {
  editor.key(GLFW_KEY_ESCAPE);
  return popups_open() == 0;
}

bool ask_before_closing(Editor& editor) {
  editor.edit_project();
  editor.host.request_close();
  editor.frames();
  return editor.app.prompt == PendingAction::Close;
}

bool cancel_prompt(Editor& editor) { return editor.click("Cancel") && !editor.app.prompt && !editor.host.closed(); }

bool show_export_done(Editor& editor) {
  show_export_report(editor);
  editor.frames();
  return editor.host.items().find("Close").has_value();
}

bool close_export(Editor& editor) {
  return editor.click("Close") && editor.app.export_state.is<ExportState::Idle>();
}

// Delete and Backspace over a popup or a floating window are its own: the
// selected block under it stays.
TEST(KeysOnTop, DeleteAndBackspaceLeaveTheSelectedBlockUnder) {
  const OnTop over_a_block[] = {
      {"the Edit menu", popup_from("Edit"), escape_popup},
      {"the display unit list", popup_from("unit"), escape_popup},
      {"the colour picker", popup_from("block-colour/by eye"), escape_popup},
      {"Unsaved changes", ask_before_closing, cancel_prompt},
      {"Export", show_export_done, close_export},
  };
  for (const OnTop& row : over_a_block) {
    for (const int key : {GLFW_KEY_DELETE, GLFW_KEY_BACKSPACE}) {
      const std::string where = std::string(row.name) + (key == GLFW_KEY_DELETE ? ", Delete" : ", Backspace");
      Editor editor;
      select_block(editor);
      editor.frames();
      ASSERT_TRUE(row.show(editor)) << where;
      editor.key(key);
      EXPECT_EQ(editor.app.doc.project.blocks.size(), 1u) << where << ": the block under it was deleted";
      EXPECT_EQ(editor.app.selection, 0u) << where;
      ASSERT_TRUE(row.close(editor)) << where;
      editor.key(key);
      EXPECT_TRUE(editor.app.doc.project.blocks.empty())
          << where << ": once it is closed the key does not delete the block";
    }
  }
}

const std::string& block_text(const Editor& editor) { return editor.app.doc.project.blocks.at(0).text; }

// Everything the in-place editor would take but Escape, which answers the
// window on top.
void press_the_blocks_keys(Editor& editor) {
  editor.host.type(U"x");
  editor.frames();
  for (const int key : {GLFW_KEY_ENTER, GLFW_KEY_BACKSPACE, GLFW_KEY_DELETE}) editor.key(key);
}

// "Choose a file" over the edit, from Ctrl+S on a project never saved: a
// path typed and confirmed with Enter saves the project there. Escape is the
// field's, and drops what was typed.
bool show_save_as(Editor& editor) {
  editor.key(GLFW_KEY_S, platform::ModCommand);
  return editor.app.typed_path && editor.app.typed_path->kind == DialogKind::SaveProjectAs;
}

bool save_as_typed(Editor& editor, const TempDir& dir) {
  editor.host.type(U"x");
  editor.key(GLFW_KEY_ESCAPE);
  if (!editor.app.typed_path) return false;
  editor.key(GLFW_KEY_A, platform::ModCommand);
  editor.host.type(std::u32string(dir.path.u32string()) + U"/typed.corv.json");
  editor.key(GLFW_KEY_ENTER);
  return !editor.app.typed_path && editor.app.doc.path == Path(dir / "typed.corv.json") &&
         fs::exists(dir / "typed.corv.json");
}

// The keys of the block pressed over a window without a text field, which
// Escape then closes.
std::function<bool(Editor&, const TempDir&)> keys_then_escape(bool (*closed)(Editor&)) {
  return [closed](Editor& e, const TempDir&) {
    press_the_blocks_keys(e);
    e.key(GLFW_KEY_ESCAPE);
    return closed(e);
  };
}

bool prompt_gone(Editor& editor) { return !editor.app.prompt && !editor.host.closed(); }

bool export_gone(Editor& editor) {
  return editor.app.export_state.is<ExportState::Idle>() && !editor.host.items().find("Close");
}

// A floating window over a block edited in place has the keys: the block
// takes none of them, and once the window closes the edit, still open, takes
// the typing again.
TEST(KeysOnTop, GoToTheFloatingWindowThenBackToTheEditedBlock) {
  struct Window {
    std::string_view name;
    std::function<bool(Editor&)> show;
    std::function<bool(Editor&, const TempDir&)> answer;  // uses it and closes it
  };
  const Window windows[] = {
      {"Choose a file", show_save_as, save_as_typed},
      {"Unsaved changes", ask_before_closing, keys_then_escape(prompt_gone)},
      {"Export", show_export_done, keys_then_escape(export_gone)},
  };
  for (const Window& window : windows) {
    TempDir dir;
    Editor editor;
    editor.app.data_preview = false;
    editor.app.selection = 0;
    editor.app.inline_edit = InlineSession{0};
    editor.frames();
    editor.host.type(U"Q");
    editor.frames();
    const std::string typed = block_text(editor);
    ASSERT_EQ(typed.front(), 'Q') << window.name << ": the block does not take the typing to begin with";
    ASSERT_TRUE(window.show(editor)) << window.name;
    ASSERT_TRUE(window.answer(editor, dir)) << window.name;
    EXPECT_EQ(block_text(editor), typed) << window.name << ": keys meant for the window went into the block";
    EXPECT_EQ(editor.app.doc.project.blocks.size(), 1u) << window.name;
    if (!editor.app.inline_edit) {
      ADD_FAILURE() << window.name << ": the edit ended under the window";
      continue;
    }
    editor.host.type(U"Z");
    editor.frames();
    EXPECT_EQ(block_text(editor), "QZ" + typed.substr(1)) << window.name << ": the edit does not take the typing back";
  }
}

// The colour picker left open while its owner, the Block tab, is no longer
// drawn: the toolkit keeps it open, unseen, until its next frame begins.
bool leave_the_picker_undrawn(Editor& editor) {
  if (!open(editor, popups[4])) return false;
  editor.app.inspector_tab = InspectorTab::Barcode;
  editor.frame();
  return popups_open() == 1 && !popup_shown();
}

// A popup open but no longer drawn takes no key: the user cannot see it, so
// the keys go to what shows.
TEST(KeysOnTop, APopupNoLongerDrawnTakesNone) {
  {
    Editor editor;
    ASSERT_TRUE(leave_the_picker_undrawn(editor));
    editor.key(GLFW_KEY_DELETE);
    EXPECT_TRUE(editor.app.doc.project.blocks.empty()) << "Delete did not delete the selected block";
  }
  {
    Editor editor;
    ASSERT_TRUE(ask_before_closing(editor));
    ASSERT_TRUE(leave_the_picker_undrawn(editor));
    ASSERT_TRUE(editor.app.prompt);
    editor.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(editor.app.prompt) << "Escape did not answer \"Unsaved changes\"";
  }
}

// An export whose worker the test plays: it runs until the test answers.
struct HeldExport {
  platform::Sender<ExportMessage> worker;
  std::shared_ptr<ExportProgress> progress = std::make_shared<ExportProgress>();

  bool start(Editor& editor) {
    auto [sender, receiver] = platform::make_channel<ExportMessage>();
    worker = std::move(sender);
    editor.app.export_state.kind = ExportState::Running{std::move(receiver), progress};
    editor.frames();
    return editor.host.items().find("Cancel").has_value();
  }
  void finish(Editor& editor) {
    worker.send(RenderReport{});
    worker = {};
    editor.frames();
  }
};

// Escape over the editor's own windows does what the window's cancelling
// button does, and never what would lose work or stop an export that runs.
TEST(EscapeOverWindows, DoesWhatTheCancellingButtonDoes) {
  HeldExport held;
  TempDir dir;
  const std::string there = dir / "old.corv.json";
  std::ofstream(there) << "the file that was there";
  struct Row {
    std::string_view window;
    std::string_view state;
    std::function<bool(Editor&)> show;
    std::function<::testing::AssertionResult(Editor&)> escape_and_check;
  };
  const auto escape = [](Editor& e) { e.key(GLFW_KEY_ESCAPE); };
  const auto failure = [] { return ::testing::AssertionFailure(); };
  // As "Cancel": the prompt goes, and the window, the project and its changes
  // stay, unsaved.
  const auto as_cancel_in_prompt = [&](Editor& e) -> ::testing::AssertionResult {
    const Project edited = e.app.doc.project;
    escape(e);
    if (e.app.prompt) return failure() << "the prompt is still open";
    if (e.host.closed()) return failure() << "the window closed";
    if (e.app.doc.project != edited || !e.app.doc.modified()) return failure() << "the changes are lost";
    if (e.app.doc.path) return failure() << "the project was saved";
    return ::testing::AssertionSuccess();
  };
  const auto as_close = [&](Editor& e) -> ::testing::AssertionResult {
    escape(e);
    if (!export_gone(e)) return failure() << "the window stays";
    return ::testing::AssertionSuccess();
  };
  const Row rows[] = {
      {"Unsaved changes", "before the window closes", ask_before_closing, as_cancel_in_prompt},
      {"Unsaved changes", "before New",
       [](Editor& e) {
         e.edit_project();
         e.app.prompt = PendingAction::New;
         e.frames();
         return e.host.items().find("Discard").has_value();
       },
       as_cancel_in_prompt},
      {"Export", "running then finished", [&](Editor& e) { return held.start(e); },
       [&](Editor& e) -> ::testing::AssertionResult {
         escape(e);
         if (!e.app.exporting()) return failure() << "the running export stopped";
         if (held.progress->cancel.load()) return failure() << "the running export was asked to stop";
         if (!e.host.items().find("Cancel")) return failure() << "the running export's window is gone";
         held.finish(e);
         if (!e.app.export_state.is<ExportState::Done>()) return failure() << "the finished report is not shown";
         return as_close(e);
       }},
      {"Export", "done", show_export_done, as_close},
      {"Export", "failed",
       [](Editor& e) {
         e.app.export_state.kind = ExportState::Failed{"the data file cannot be read"};
         e.frames();
         return e.host.items().find("Close").has_value();
       },
       as_close},
      {"Export", "cancelled",
       [](Editor& e) {
         e.app.export_state.kind = ExportState::Cancelled{};
         e.frames();
         return e.host.items().find("Close").has_value();
       },
       as_close},
      {"Choose a file", "holding a typed path", show_save_as,
       [&](Editor& e) -> ::testing::AssertionResult {
         const std::string prefill = e.app.typed_path->path;
         e.host.type(U"/somewhere/else.corv.json");
         e.frames();
         if (e.app.typed_path->path == prefill) return failure() << "the field took no typing";
         escape(e);
         if (!e.app.typed_path) return failure() << "the first Escape closed the window";
         if (e.app.typed_path->path != prefill) return failure() << "the first Escape left " << e.app.typed_path->path;
         escape(e);
         if (e.app.typed_path) return failure() << "the second Escape left the window open";
         if (e.app.doc.path) return failure() << "the project was saved";
         return ::testing::AssertionSuccess();
       }},
      {"Choose a file", "asking whether to replace a file",
       [&](Editor& e) {
         if (!show_save_as(e)) return false;
         e.host.type(std::u32string(fs::path(there).u32string()));
         e.key(GLFW_KEY_ENTER);
         return e.drew("old.corv.json already exists. Do you want to replace it?");
       },
       [&](Editor& e) -> ::testing::AssertionResult {
         escape(e);
         if (!e.app.typed_path) return failure() << "the first Escape closed the window";
         if (e.app.typed_path->replacing) return failure() << "the question is still asked";
         if (e.app.typed_path->path != there) return failure() << "the text is " << e.app.typed_path->path;
         if (std::ifstream in(there); std::string(std::istreambuf_iterator<char>(in), {}) != "the file that was there")
           return failure() << "the file was replaced";
         if (e.app.doc.path) return failure() << "the project was saved";
         escape(e);
         if (e.app.typed_path) return failure() << "the next Escape left the window open";
         return ::testing::AssertionSuccess();
       }},
      {"Choose a file", "saving before the window closes, untouched",
       [](Editor& e) {
         return ask_before_closing(e) && e.click("Save") && e.app.typed_path && e.app.resume_after_save_as;
       },
       [&](Editor& e) -> ::testing::AssertionResult {
         escape(e);
         if (e.app.typed_path) return failure() << "the window is still open";
         if (e.app.resume_after_save_as) return failure() << "the close waits for a later save";
         if (e.host.closed() || !e.app.doc.modified()) return failure() << "the changes are lost";
         return ::testing::AssertionSuccess();
       }},
  };
  for (const Row& row : rows) {
    const std::string where = std::string(row.window) + ", " + std::string(row.state);
    Editor editor;
    ASSERT_TRUE(row.show(editor)) << where;
    EXPECT_TRUE(row.escape_and_check(editor)) << where;
    if (editor.app.exporting()) held.finish(editor);
  }
}

}  // namespace
}  // namespace corvane
