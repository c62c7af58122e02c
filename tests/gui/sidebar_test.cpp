// The sidebar's frame driven through the headless host: what a tab switch
// does to the canvas view, and the commit rule that turns a section's edits
// into undo steps.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor_support.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"

namespace corvane {
namespace {

// Frames until the previews that the edits started have reported, so that no
// worker outlives the test.
void settle(Editor& editor) { ASSERT_TRUE(editor.settle()); }

TEST(SidebarTabs, AClickSetsTheTabAndTheViewItEdits) {
  struct Case {
    SidebarTab from;
    ViewMode view;
    std::string_view click;
    SidebarTab tab;
    ViewMode expected_view;
    bool editing_after;  // in-place editing was on before the click
  };
  const Case cases[] = {
      {SidebarTab::Template, ViewMode::Instance, "sidebar/Layout", SidebarTab::Layout, ViewMode::Sheet, false},
      {SidebarTab::Data, ViewMode::Sheet, "sidebar/Layout", SidebarTab::Layout, ViewMode::Sheet, true},
      {SidebarTab::Layout, ViewMode::Sheet, "sidebar/Template", SidebarTab::Template, ViewMode::Instance, true},
      {SidebarTab::Layout, ViewMode::Sheet, "sidebar/Snap", SidebarTab::Snap, ViewMode::Instance, true},
      {SidebarTab::Template, ViewMode::Sheet, "sidebar/Data", SidebarTab::Data, ViewMode::Sheet, true},
      {SidebarTab::Template, ViewMode::Instance, "sidebar/Data", SidebarTab::Data, ViewMode::Instance, true},
      // The current tab: nothing changes, not even a view the user chose.
      {SidebarTab::Template, ViewMode::Sheet, "sidebar/Template", SidebarTab::Template, ViewMode::Sheet, true},
  };
  for (const Case& c : cases) {
    Editor editor;
    editor.app.sidebar_tab = c.from;
    editor.app.view = c.view;
    editor.app.data_preview = false;  // in-place editing happens on the placeholder view only
    editor.app.inline_edit = InlineSession{0};
    editor.app.selection = 0;
    editor.frames();
    ASSERT_TRUE(editor.click(c.click)) << c.click;
    EXPECT_EQ(editor.app.sidebar_tab, c.tab) << c.click;
    EXPECT_EQ(editor.app.view, c.expected_view) << c.click;
    EXPECT_EQ(editor.app.inline_edit.has_value(), c.editing_after) << c.click;
    EXPECT_EQ(editor.app.doc.revision, 0u) << c.click;
  }
}

TEST(SidebarCommit, OneUndoStepPerChangedSectionAndNoneWithoutAChange) {
  Editor editor;
  App& app = editor.app;
  app.derived_revision = app.doc.revision;

  EXPECT_FALSE(app::rows::commit_section(app, false, app::rows::Reload::None, [](Project& p) { p.bleed = 1; }));
  EXPECT_EQ(app.doc.revision, 0u);
  EXPECT_TRUE(app.doc.undo_stack.empty());
  EXPECT_EQ(app.derived_revision, 0u);

  // Two sections changed in one frame are two steps.
  EXPECT_TRUE(app::rows::commit_section(app, true, app::rows::Reload::None, [](Project& p) { p.bleed = 1; }));
  EXPECT_TRUE(app::rows::commit_section(app, true, app::rows::Reload::None, [](Project& p) { p.bleed = 2; }));
  EXPECT_EQ(app.doc.revision, 2u);
  EXPECT_EQ(app.doc.undo_stack.size(), 2u);
  EXPECT_FALSE(app.derived_revision);
  app.undo();
  EXPECT_EQ(app.doc.project.bleed, 1);

  // A canvas drag holds the one snapshot: the value and revision move, the history does not.
  const std::size_t steps = app.doc.undo_stack.size();
  app.doc.checkpointed = true;
  app::rows::commit_section(app, true, app::rows::Reload::None, [](Project& p) { p.bleed = 5; });
  EXPECT_EQ(app.doc.project.bleed, 5);
  EXPECT_EQ(app.doc.undo_stack.size(), steps);
}

TEST(SidebarCommit, AValueDraggedOverTenFramesMakesTenSteps) {
  Editor editor;
  editor.app.sidebar_tab = SidebarTab::Template;
  editor.frames();
  const auto field = editor.host.items().find("bleed");
  ASSERT_TRUE(field);
  const double before = editor.app.doc.project.bleed;
  editor.host.mouse_move(field->cx(), field->cy());
  editor.host.mouse_button(0, true);
  editor.frames();
  for (int i = 1; i <= 10; ++i) {
    editor.host.mouse_move(field->cx() + 10.0f * float(i), field->cy());
    editor.frame();
  }
  editor.host.mouse_button(0, false);
  editor.frames();
  EXPECT_GT(editor.app.doc.project.bleed, before);
  EXPECT_EQ(editor.app.doc.undo_stack.size(), 10u);
  EXPECT_EQ(editor.app.doc.revision, 10u);
  for (int i = 0; i < 10; ++i) editor.app.undo();
  EXPECT_EQ(editor.app.doc.project.bleed, before);
  settle(editor);
}

}  // namespace
}  // namespace corvane
