// Every control of the side panels stays inside its panel, at the window's
// default size and at its minimum size, with the rows that made the panels
// widest shown (two-sided output, crop marks, batches, a selected block).
#include <gtest/gtest.h>

#include "editor_support.hpp"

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

void expect_inside_the_side_panels(const Editor& editor, WindowSize size, std::string_view tab) {
  const float left = editor.app.panels.left, right = size.width - editor.app.panels.right;
  const float top = editor.app.canvas_rect.min.y;  // the side panels start under the top bar
  for (const auto& [label, rect] : editor.host.items().items) {
    if (rect.y0 < top) continue;
    if (rect.x0 < left) {
      EXPECT_LE(rect.x1, left) << tab << ": " << label << " at " << size.width << " wide";
    } else if (rect.x0 >= right) {
      EXPECT_LE(rect.x1, size.width) << tab << ": " << label << " at " << size.width << " wide";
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
