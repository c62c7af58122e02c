// Every panel whole, at the window's default size and at its minimum size:
// every control of the side panels inside its panel with the rows that made
// the panels widest shown (two-sided output, crop marks, batches, a selected
// block), and every text of every panel, tab and window shown whole.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <set>

#include "editor_support.hpp"
#include "gui/app/panels.hpp"

namespace corvane {
namespace {

struct WindowSize {
  float width, height;
  float scale = 1;  // the screen's content scale
};

// The window's default size and its minimum size, on a screen of one and of
// two pixels per point.
constexpr WindowSize window_sizes[] = {{1440, 900}, {980, 640}, {1440, 900, 2}, {980, 640, 2}};

platform::HeadlessOptions screen(WindowSize size) {
  return {.width = size.width, .height = size.height, .content_scale = size.scale};
}

std::string named(WindowSize size) {
  return std::to_string(int(size.width)) + " x " + std::to_string(int(size.height)) + " at scale " +
         std::to_string(size.scale).substr(0, 3);
}

void show_widest_rows(App& app) {
  Project& project = app.doc.project;
  project.output.duplex = Duplex::ShortEdge;
  project.output.crop_marks = CropMarks{8, 3, 0.25};
  project.output.batch = Batch{500, BatchBy::Records};
  app.selection = 0;
}

// Inside means within what the panel shows: its clip rectangle, which a
// vertical scroll bar narrows.
void expect_inside_the_side_panels(const Editor& editor, WindowSize size, std::string_view tab) {
  for (const char* name : {"##sidebar", "##inspector"}) {
    const ImGuiWindow* panel = ImGui::FindWindowByName(name);
    ASSERT_TRUE(panel) << name;
    const ImRect shown = panel->InnerClipRect;
    for (const auto& [label, rect] : editor.host.items().items) {
      if (rect.x0 < shown.Min.x || rect.x0 >= shown.Max.x || rect.y0 < shown.Min.y || rect.y0 >= shown.Max.y) continue;
      EXPECT_LE(rect.x1, shown.Max.x + 0.5f) << tab << ": " << label << " at " << named(size);
    }
  }
}

TEST(PanelFit, EveryControlStaysInsideItsPanel) {
  for (const WindowSize size : window_sizes) {
    Editor editor(std::nullopt, screen(size));
    ASSERT_FALSE(editor.app.doc.project.blocks.empty());
    show_widest_rows(editor.app);
    for (const SidebarTab tab : {SidebarTab::Template, SidebarTab::Data, SidebarTab::Layout, SidebarTab::Snap}) {
      editor.app.sidebar_tab = tab;
      editor.frames();
      expect_inside_the_side_panels(editor, size, "sidebar tab " + std::to_string(int(tab)));
    }
    for (const InspectorTab tab : {InspectorTab::Block, InspectorTab::Barcode, InspectorTab::Images}) {
      editor.app.inspector_tab = tab;
      editor.frames();
      expect_inside_the_side_panels(editor, size, "inspector tab " + std::to_string(int(tab)));
    }
  }
}

// The display-unit list opens whole under its box: every unit's name inside
// the list's own clip rectangle and on screen, wide enough for its text.
TEST(PanelFit, TheUnitListShowsEveryUnitWhole) {
  for (const WindowSize size : window_sizes) {
    Editor editor(std::nullopt, screen(size));
    ASSERT_TRUE(editor.click("unit"));
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty()) << "the list did not open at " << named(size);
    const ImGuiWindow* list = g.OpenPopupStack.back().Window;
    ASSERT_TRUE(list);
    const ImRect shown = list->InnerClipRect;
    for (const char* unit : {"pt", "mm", "cm", "in"}) {
      const auto item = editor.host.items().find(unit);
      ASSERT_TRUE(item) << unit << " at " << named(size);
      const float text = ImGui::CalcTextSize(unit).x;
      EXPECT_GE(item->x0, shown.Min.x - 0.5f) << unit << " at " << named(size);
      EXPECT_LE(item->x0 + text, shown.Max.x + 0.5f) << unit << " at " << named(size);
      EXPECT_GE(item->y0, shown.Min.y - 0.5f) << unit << " at " << named(size);
      EXPECT_LE(item->y1, shown.Max.y + 0.5f) << unit << " at " << named(size);
      EXPECT_LE(item->x0 + text, size.width) << unit << " off the window at " << named(size);
      EXPECT_LE(item->y1, size.height) << unit << " off the window at " << named(size);
    }
    // The panels' edges lie under the list: the top bar's edge once struck
    // through "pt".
    const ImDrawData* drawn = ImGui::GetDrawData();
    const ImU32 edge = ImGui::GetColorU32(ImGuiCol_Border);
    std::optional<int> list_at, edge_at;
    for (int l = 0; l < drawn->CmdListsCount; ++l) {
      const ImDrawList* commands = drawn->CmdLists[l];
      if (commands == list->DrawList) list_at = l;
      for (const ImDrawVert& v : commands->VtxBuffer)
        if (v.col == edge && std::abs(v.pos.y - app::top_bar_height) <= 2 && v.pos.x >= size.width - 1) edge_at = l;
    }
    ASSERT_TRUE(list_at && edge_at);
    EXPECT_LT(*edge_at, *list_at) << "the top bar's edge is drawn over the open list";
  }
}

// With "auto" on and no plan nothing follows the checkbox, and the next row
// starts on a line of its own.
TEST(PanelFit, AutoGridWithoutAPlanLeavesTheNextRowBelow) {
  Editor editor(std::nullopt, 1400);
  editor.app.sidebar_tab = SidebarTab::Layout;
  editor.app.doc.project.instance.reset();
  editor.app.derived_revision.reset();
  editor.frames();
  ASSERT_FALSE(editor.app.plan);
  const auto automatic = editor.host.items().find("auto");
  const auto next_row = editor.host.items().find("align-across/Start");
  ASSERT_TRUE(automatic && next_row);
  EXPECT_GE(next_row->y0, automatic->y1);
}

// A job that fills the panels: 68 records loaded (17 letter sheets of four),
// two-sided output, the first block selected, in a CMYK colour at 100 in
// every channel.
void load_two_sided_job(Editor& editor, const TempDir& dir) {
  {
    std::ofstream csv(dir / "people.csv", std::ios::binary);
    csv << "Name,Address1,Address2,City,State,Zip\n";
    for (int i = 1; i <= 68; ++i)
      csv << "Person " << i << ",1 High Street,Flat " << i << ",Springfield,IL,6270" << i % 10 << '\n';
  }
  editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "people.csv");
  ASSERT_TRUE(editor.data_read());
  Project& project = editor.app.doc.project;
  project.output.duplex = Duplex::LongEdge;
  project.blocks.at(0).color = Color{Color::Cmyk{1, 1, 1, 1}};
  editor.app.derived_revision.reset();
  editor.app.selection = 0;
}

const std::string long_error =
    "error: could not write /home/someone/Documents/Print jobs/Conference 2026/badges/front-and-back/"
    "attendee-badges-final-version-3.corv.json: No space left on device (os error 28)";

// Frames until the preview asked for has come back, so that the error set
// next stays until the check.
template <class Preview>
::testing::AssertionResult settled(Editor& editor, const Preview& preview) {
  editor.frames();
  return editor.frames_until("the preview", [&] {
    if (!preview.pending) return true;
    editor.frame();
    return false;
  });
}

struct PanelView {
  std::string_view name;
  std::function<void(Editor&)> show;
};

const PanelView panel_views[] = {
    {"template tab", [](Editor& e) { e.app.sidebar_tab = SidebarTab::Template; }},
    {"data tab", [](Editor& e) { e.app.sidebar_tab = SidebarTab::Data; }},
    {"layout tab", [](Editor& e) { e.app.sidebar_tab = SidebarTab::Layout; }},
    {"snap tab", [](Editor& e) { e.app.sidebar_tab = SidebarTab::Snap; }},
    {"block tab with its colour editor", [](Editor& e) { e.app.inspector_tab = InspectorTab::Block; }},
    {"block tab with selected text",
     [](Editor& e) {
       e.app.inspector_tab = InspectorTab::Block;
       e.app.text_selection = {0, 8};
       e.app.text_cursor = 8;
     }},
    {"barcode tab", [](Editor& e) { e.app.inspector_tab = InspectorTab::Barcode; }},
    {"images tab", [](Editor& e) { e.app.inspector_tab = InspectorTab::Images; }},
    {"sheet view", [](Editor& e) { e.app.view = ViewMode::Sheet; }},
    {"sheet view with a preview error",
     [](Editor& e) {
       e.app.view = ViewMode::Sheet;
       e.app.show_render = true;
       ASSERT_TRUE(settled(e, e.app.sheet_preview));
       e.app.sheet_preview.error = long_error;
     }},
    {"status line with a long error", [](Editor& e) { e.app.status = long_error; }},
    {"instance proof with an error",
     [](Editor& e) {
       ASSERT_TRUE(settled(e, e.app.proof));
       e.app.proof.error = long_error;
     }},
    {"export window with warnings",
     [](Editor& e) {
       RenderReport report;
       report.records = 68;
       report.sheets = 17;
       report.columns = 1;
       report.rows = 4;
       report.outputs = {"/home/someone/Documents/Print jobs/Conference 2026/badges/attendee-badges-final.pdf"};
       report.warnings = {"record 12: the text of block `address` does not fit even at its smallest size (7 pt)",
                          long_error};
       e.app.export_state.kind = ExportState::Done{report};
     }},
    {"export window after a failure", [](Editor& e) { e.app.export_state.kind = ExportState::Failed{long_error}; }},
    {"unsaved changes prompt",
     [](Editor& e) {
       e.edit_project();
       e.app.prompt = PendingAction::Close;
     }},
    {"choose a file", [](Editor& e) { e.app.typed_path = TypedPath{DialogKind::DataFile, 0, long_error}; }},
    {"long findings and data warnings",
     [](Editor& e) {
       e.frames();
       e.app.issues = {Issue{0, "block `address` " + long_error, false}, Issue{std::nullopt, long_error, true}};
       e.app.data_warnings = {"row 12: " + long_error};
     }},
    {"a full swatch library",
     [](Editor& e) {
       for (int i = 0; i < 40; ++i)
         e.app.swatches.push_back(Swatch{Color{Color::Gray{i / 40.0}}, "grey " + std::to_string(i)});
     }},
};

// The toolkit window whose commands `list` holds, among those drawn.
const ImGuiWindow* window_of(const void* list) {
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (window->Active && !window->Hidden && window->DrawList == list) return window;
  return nullptr;
}

constexpr float slack = 1;  // the toolkit rounds a text's position to whole points

bool overlap(const platform::ItemRect& a, const platform::ItemRect& b) {
  return a.x0 < b.x1 - slack && b.x0 < a.x1 - slack && a.y0 < b.y1 - slack && b.y0 < a.y1 - slack;
}

// Whole means inside the rectangle that clips it and on the screen; a text
// may leave its clip only across the edge that a scroll bar moves. Over the
// canvas's rulers only their own numbers are drawn.
std::set<std::string> texts_not_whole(const Editor& editor) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImGuiWindow* canvas = ImGui::FindWindowByName("##canvas");
  std::set<std::string> faults;
  for (const platform::DrawnText& text : editor.host.items().texts) {
    const ImGuiWindow* window = window_of(text.draw_list);
    if (!window || text.scrolls) continue;
    const platform::ItemRect& b = text.bounds;
    const float left = std::max(text.clip.x0, 0.0f), right = std::min(text.clip.x1, display.x);
    const float top = std::max(text.clip.y0, 0.0f), bottom = std::min(text.clip.y1, display.y);
    const std::string what = "\"" + text.text + "\" in " + window->Name;
    if (b.x0 < left - slack || b.x1 > right + slack)
      faults.insert(what + " spans x " + std::to_string(b.x0) + ".." + std::to_string(b.x1) + ", shown " +
                    std::to_string(left) + ".." + std::to_string(right));
    if (!window->ScrollbarY && (b.y0 < top - slack || b.y1 > bottom + slack))
      faults.insert(what + " spans y " + std::to_string(b.y0) + ".." + std::to_string(b.y1) + ", shown " +
                    std::to_string(top) + ".." + std::to_string(bottom));
    if (window != canvas) continue;
    for (const char* ruler : {"ruler-top", "ruler-left"})
      if (const auto band = editor.host.items().find(ruler); band && overlap(b, *band))
        faults.insert(what + " lies over " + ruler);
  }
  return faults;
}

// An item laid out past a window's right edge is not drawn at all: no window
// without a horizontal scroll bar reaches past what it shows.
std::set<std::string> windows_past_their_edge() {
  std::set<std::string> faults;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (!window->Active || window->Hidden || window->ScrollbarX) continue;
    if (window->DC.CursorMaxPos.x > window->InnerClipRect.Max.x + slack)
      faults.insert(std::string("the items of ") + window->Name + " reach x " +
                    std::to_string(window->DC.CursorMaxPos.x) + ", past its edge at " +
                    std::to_string(window->InnerClipRect.Max.x));
  }
  return faults;
}

TEST(PanelFit, EveryTextShowsWhole) {
  TempDir dir;
  for (const WindowSize size : window_sizes) {
    for (const PanelView& view : panel_views) {
      const std::string where =
          std::string(view.name) + " at " + named(size);
      Editor editor(std::nullopt, screen(size));
      load_two_sided_job(editor, dir);
      ASSERT_TRUE(editor.settle_fonts()) << where;
      editor.frames();
      ASSERT_TRUE(editor.app.plan) << where;
      ASSERT_EQ(editor.app.plan->sheets, 17u) << where;
      view.show(editor);
      editor.frames();
      for (const std::string& fault : texts_not_whole(editor)) ADD_FAILURE() << where << ": " << fault;
      for (const std::string& fault : windows_past_their_edge()) ADD_FAILURE() << where << ": " << fault;
    }
  }
}

}  // namespace
}  // namespace corvane
