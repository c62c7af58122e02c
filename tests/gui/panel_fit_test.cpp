// Every control of the side panels stays inside its panel, at the window's
// default size and at its minimum size, with the rows that made the panels
// widest shown (two-sided output, crop marks, batches, a selected block).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "editor_support.hpp"
#include "gui/app/panels.hpp"

namespace corvane {
namespace {

struct WindowSize {
  float width, height;
};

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
      EXPECT_LE(rect.x1, shown.Max.x + 0.5f) << tab << ": " << label << " at " << size.width << " x " << size.height;
    }
  }
}

TEST(PanelFit, EveryControlStaysInsideItsPanel) {
  for (const WindowSize size : {WindowSize{1440, 900}, WindowSize{980, 640}}) {
    Editor editor(std::nullopt, size.height, size.width);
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
  for (const WindowSize size : {WindowSize{1440, 900}, WindowSize{980, 640}}) {
    Editor editor(std::nullopt, size.height, size.width);
    ASSERT_TRUE(editor.click("unit"));
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty()) << "the list did not open at " << size.width << " x " << size.height;
    const ImGuiWindow* list = g.OpenPopupStack.back().Window;
    ASSERT_TRUE(list);
    const ImRect shown = list->InnerClipRect;
    for (const char* unit : {"pt", "mm", "cm", "in"}) {
      const auto item = editor.host.items().find(unit);
      ASSERT_TRUE(item) << unit << " at " << size.width << " x " << size.height;
      const float text = ImGui::CalcTextSize(unit).x;
      EXPECT_GE(item->x0, shown.Min.x - 0.5f) << unit << " at " << size.width << " x " << size.height;
      EXPECT_LE(item->x0 + text, shown.Max.x + 0.5f) << unit << " at " << size.width << " x " << size.height;
      EXPECT_GE(item->y0, shown.Min.y - 0.5f) << unit << " at " << size.width << " x " << size.height;
      EXPECT_LE(item->y1, shown.Max.y + 0.5f) << unit << " at " << size.width << " x " << size.height;
      EXPECT_LE(item->x0 + text, size.width) << unit << " off the window at " << size.width;
      EXPECT_LE(item->y1, size.height) << unit << " off the window at " << size.width;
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

}  // namespace
}  // namespace corvane
