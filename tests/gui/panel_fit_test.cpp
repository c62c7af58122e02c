// Every panel whole, at the window's default size and at its minimum size:
// every control of every tab of the side panels inside its panel, scrolled
// through from top to bottom, with the rows that made the panels widest shown
// (two-sided output, crop marks, batches, a template's page boxes, a selected
// block with a barcode and a picture), and every text of every panel, tab and
// window shown whole.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "editor_support.hpp"
#include "gui/app/panels.hpp"
#include "tests/pdf_builder.hpp"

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

// The window that scrolls a side panel's rows: the panel itself or its
// scroll area, whichever has room to scroll.
const ImGuiWindow* scrolled_window(const ImGuiWindow* panel) {
  const ImGuiWindow* scrolled = panel;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (window->Active && window->RootWindow == panel && window->ScrollMax.y > scrolled->ScrollMax.y) scrolled = window;
  return scrolled;
}

// Every item of the side panel `name` lies across within what the window
// holding it (the panel, its scroll area) shows: its clip rectangle, which a
// vertical scroll bar narrows. The panel is scrolled from top to bottom with
// the wheel, as a user reaches its lower rows, since an item below what a
// window shows is not laid out. An item that begins past the edge counts:
// it is not drawn, and the user cannot reach it. Returns the labels seen.
std::set<std::string> expect_inside_panel(Editor& editor, const char* name, const std::string& where) {
  std::set<std::string> seen, faults;
  const ImGuiWindow* panel = ImGui::FindWindowByName(name);
  if (!panel) {
    ADD_FAILURE() << where << ": no panel " << name;
    return seen;
  }
  const ImGuiWindow* scrolled = scrolled_window(panel);
  editor.host.mouse_move(scrolled->Pos.x + 8, scrolled->Pos.y + scrolled->Size.y / 2);
  editor.frames();
  // Each way at most as many steps as it may take: a wheel step scrolls
  // several rows.
  constexpr int most_steps = 200;
  for (int step = 0; scrolled->Scroll.y > 0; ++step) {
    if (step == most_steps) {
      ADD_FAILURE() << where << ": " << name << " never scrolled to its top";
      return seen;
    }
    editor.host.wheel(+1);
    editor.frames();
  }
  // A list entry's rectangle takes in half the item spacing either side of
  // its text, which at the panel's left edge reaches into the margin; its
  // text, like every other control, starts at the edge.
  const float selectable_reach = std::floor(ImGui::GetStyle().ItemSpacing.x / 2);
  for (int step = 0;; ++step) {
    const platform::ItemLog& log = editor.host.items();
    for (const auto& [label, rect] : log.items) {
      const auto* window = static_cast<const ImGuiWindow*>(log.windows.at(label));
      if (!window || window->RootWindow != panel) continue;
      seen.insert(label);
      const ImRect shown = window->InnerClipRect;
      if (rect.x0 < shown.Min.x - selectable_reach - 0.5f || rect.x1 > shown.Max.x + 0.5f)
        faults.insert(label + " spans x " + std::to_string(rect.x0) + ".." + std::to_string(rect.x1) + ", shown " +
                      std::to_string(shown.Min.x) + ".." + std::to_string(shown.Max.x));
    }
    if (scrolled->Scroll.y >= scrolled->ScrollMax.y) break;
    if (step == most_steps) {
      ADD_FAILURE() << where << ": " << name << " never scrolled to its end";
      break;
    }
    editor.host.wheel(-1);
    editor.frames();
  }
  for (const std::string& fault : faults) ADD_FAILURE() << where << ": " << fault;
  return seen;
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

// A template of three pages whose trim box lies inside its media box, its
// page boxes shown and the trim box's overridden: every row of the Template
// tab shows.
void show_template_boxes(Editor& editor, const TempDir& dir) {
  testing::PdfBuilder builder;
  for (int i = 0; i < 3; ++i) {
    pdf::Dict entries;
    entries.set("TrimBox", pdf::reals({20, 10, 180, 90}));
    builder.add_page("0 0 1 rg 0 0 200 100 re f", std::move(entries));
  }
  const std::string path = dir / "template.pdf";
  std::ofstream(path, std::ios::binary) << builder.bytes();
  editor.app.apply_dialog_result(editor.host, DialogKind::TemplatePdf, 0, path);
  editor.app.doc.project.template_->boxes.trim = Rect{30, 15, 100, 50};
  editor.app.sidebar_tab = SidebarTab::Template;
  editor.app.show_page_boxes = true;
  editor.app.page_box_kind = PageBoxKind::Trim;
}

TEST(PanelFit, EveryControlStaysInsideItsPanel) {
  struct Tab {
    std::string_view name;
    std::function<void(Editor&, const TempDir&)> show;
    const char* panel;
    std::string_view lowest;  // a control at the tab's foot, which only scrolling may reach
  };
  const auto sidebar_tab = [](SidebarTab tab) { return [tab](Editor& e, const TempDir&) { e.app.sidebar_tab = tab; }; };
  const auto inspector_tab = [](InspectorTab tab, std::string_view switch_on) {
    return [tab, switch_on](Editor& e, const TempDir&) {
      e.app.inspector_tab = tab;
      if (!switch_on.empty()) {
        ASSERT_TRUE(e.click(switch_on));
      }
    };
  };
  const Tab tabs[] = {
      {"the Template tab", sidebar_tab(SidebarTab::Template), "##sidebar", "bleed"},
      {"the Template tab with a template's page boxes, one overridden", show_template_boxes, "##sidebar", "Reset all"},
      {"the Data tab", sidebar_tab(SidebarTab::Data), "##sidebar", "preview"},
      {"the Layout tab", sidebar_tab(SidebarTab::Layout), "##sidebar", "batch-by/sheets"},
      {"the Snap tab", sidebar_tab(SidebarTab::Snap), "##sidebar", "grid-step"},
      {"the Block tab", inspector_tab(InspectorTab::Block, ""), "##inspector", "Delete block"},
      {"the Barcode tab", inspector_tab(InspectorTab::Barcode, "barcode"), "##inspector", "quiet"},
      {"the Images tab", inspector_tab(InspectorTab::Images, "image"), "##inspector", "image/record"},
  };
  TempDir dir;
  for (const WindowSize size : window_sizes) {
    Editor editor(std::nullopt, screen(size));
    load_two_sided_job(editor, dir);
    show_widest_rows(editor.app);
    for (const Tab& tab : tabs) {
      const std::string where = std::string(tab.name) + " at " + named(size);
      tab.show(editor, dir);
      ASSERT_TRUE(editor.settle()) << where;
      editor.frames();
      const std::set<std::string> seen = expect_inside_panel(editor, tab.panel, where);
      EXPECT_TRUE(seen.contains(std::string(tab.lowest))) << where << ": " << tab.lowest << " was never laid out";
    }
  }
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
    {"choose a file", [](Editor& e) { e.app.typed_path = TypedPath{.kind = DialogKind::DataFile, .path = long_error}; }},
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
