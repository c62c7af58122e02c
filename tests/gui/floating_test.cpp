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
#include <functional>
#include <set>
#include <string>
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
  struct Case {
    const char* what;
    float start_size, start_pointer, pointer, sign, minimum;
    float size;
  };
  const Case cases[] = {
      {"not moved", 268, 268, 268, +1, 96, 268},
      {"right grows a left panel", 268, 268, 400, +1, 96, 400},
      {"left shrinks a left panel", 268, 268, 200, +1, 96, 200},
      {"right shrinks a right panel", 268, 1172, 1200, -1, 96, 240},
      {"up grows a bottom panel", 112, 788, 700, -1, 20, 200},
      {"the press may lie off the line", 268, 270, 402, +1, 96, 400},
      {"past the minimum stops there", 268, 268, -500, +1, 96, 96},
      {"a right panel past it too", 268, 1172, 1600, -1, 96, 96},
      {"a bottom panel past it", 112, 788, 900, -1, 20, 20},
      {"a panel already at its minimum", 96, 96, 96, +1, 96, 96},
      {"no upper limit", 268, 268, 5000, +1, 96, 5000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::dragged_panel_size(c.start_size, c.start_pointer, c.pointer, c.sign, c.minimum), c.size) << c.what;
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
      const float PanelSizes::*size = edge.which == app::PanelEdge::Left    ? &PanelSizes::left
                                      : edge.which == app::PanelEdge::Right ? &PanelSizes::right
                                                                            : &PanelSizes::bottom;
      EXPECT_EQ(editor.app.panels.*size, expected) << where;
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
