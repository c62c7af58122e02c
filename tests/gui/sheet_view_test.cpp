// The sheet view in the headless host: the header's navigation and its
// bounds, and a view without a plan.
#include "gui/app/sheet_view.hpp"

#include <gtest/gtest.h>
#include <imgui/imgui.h>

#include "core/layout.hpp"
#include "editor_support.hpp"

namespace corvane {
namespace {

struct SheetView : ::testing::Test {
  Editor editor;
  platform::HeadlessHost::FrameFn body = [this](platform::Host& host) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1200, 800});
    ImGui::Begin("sheet view");
    app::sheet_view(editor.app, host);
    ImGui::End();
  };

  void plan_records(std::uint64_t records) {
    const Project& project = editor.app.doc.project;
    editor.app.plan = layout::plan(project, records, project.instance->width, project.instance->height).value();
    editor.app.show_render = false;
  }
  void frames() { editor.host.frames(body); }
  bool click(std::string_view label) {
    frames();
    if (!editor.host.click(label)) return false;
    frames();
    return true;
  }
};

TEST_F(SheetView, NavigationStaysWithinTheSheets) {
  plan_records(1);
  plan_records(2 * editor.app.plan->grid.per_sheet + 1);
  ASSERT_EQ(editor.app.plan->sheets, 3u);
  ASSERT_TRUE(click("◀"));
  EXPECT_EQ(editor.app.sheet_index, 0u);
  ASSERT_TRUE(click("▶"));
  ASSERT_TRUE(click("▶"));
  EXPECT_EQ(editor.app.sheet_index, 2u);
  ASSERT_TRUE(click("▶"));
  EXPECT_EQ(editor.app.sheet_index, 2u);
  ASSERT_TRUE(click("◀"));
  EXPECT_EQ(editor.app.sheet_index, 1u);
}

TEST_F(SheetView, OneSheetHasNoNavigation) {
  plan_records(3);
  frames();
  EXPECT_FALSE(editor.host.click("◀"));
  EXPECT_FALSE(editor.host.click("▶"));
  EXPECT_TRUE(editor.host.click("order"));
  frames();
  EXPECT_FALSE(editor.app.show_order);
}

TEST_F(SheetView, WithoutAPlanTheCanvasIsLeftAlone) {
  editor.app.plan.reset();
  editor.app.plan_error = "does not fit";
  const ScreenRect before = editor.app.canvas_rect;
  frames();
  EXPECT_EQ(editor.app.canvas_rect.min.x, before.min.x);
  EXPECT_FALSE(editor.host.click("render"));
}

TEST_F(SheetView, FitCentresTheSheetWithItsMargin) {
  plan_records(3);
  editor.app.fit_countdown[1] = 3;
  frames();
  frames();
  EXPECT_EQ(editor.app.fit_countdown[1], 0u);
  const ScreenRect& c = editor.app.canvas_rect;
  const float expected = std::min((c.width() - 48) / 612, (c.height() - 48) / 792);
  EXPECT_NEAR(editor.app.sheet_zoom, expected, 1e-4);
}

// Zoomed in with the sheet's corner above the canvas, the sheet is drawn only
// below the header: every shape of it is clipped to the canvas.
TEST_F(SheetView, TheSheetStaysBelowTheHeader) {
  plan_records(3);
  frames();
  const ScreenRect canvas = editor.app.canvas_rect;
  ASSERT_GT(canvas.min.y, 10);
  editor.app.sheet_zoom = 4;
  editor.app.sheet_pan = {canvas.min.x - 100, canvas.min.y - 300};
  editor.host.frame(body);
  const ImDrawData* data = ImGui::GetDrawData();
  const ImVec2 corner{editor.app.sheet_pan.x, editor.app.sheet_pan.y};
  bool sheet_found = false;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
        if (v.col != IM_COL32_WHITE || v.pos.x != corner.x || v.pos.y != corner.y) continue;
        sheet_found = true;
        EXPECT_GE(cmd.ClipRect.y, canvas.min.y) << "the white sheet is clipped below the header";
      }
    }
  }
  EXPECT_TRUE(sheet_found);
}

}  // namespace
}  // namespace corvane
