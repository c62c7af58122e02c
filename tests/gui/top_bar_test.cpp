// The top bar's menus and title: entries that cannot act are greyed and inert,
// New behind unsaved changes asks first, the unit picker is one undo step.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "editor_support.hpp"
#include "gui/app/panels.hpp"

namespace corvane {
namespace {

bool shown(const Editor& editor, std::string_view label) { return editor.host.items().find(label).has_value(); }

// Opens the menu and clicks its entry. A greyed entry does nothing and, unlike
// an enabled one, leaves its menu open.
void choose(Editor& editor, std::string_view menu, std::string_view entry) {
  ASSERT_TRUE(editor.click(menu));
  ASSERT_TRUE(editor.click(entry)) << entry << " not in the " << menu << " menu";
}

// A click on the menu's own button closes a menu left open.
void close_menu(Editor& editor, std::string_view menu, std::string_view entry) {
  ASSERT_TRUE(editor.click(menu));
  ASSERT_FALSE(shown(editor, entry));
}

TEST(TopBarTitle, NameAndEditedMark) {
  struct Case {
    std::optional<Path> path;
    bool edited;
    const char* title;
  };
  const Case cases[] = {
      {std::nullopt, false, "untitled"},
      {std::nullopt, true, "untitled \u2014 edited"},
      {Path("/jobs/job.corv.json"), false, "job.corv.json"},
      {Path("/jobs/job.corv.json"), true, "job.corv.json \u2014 edited"},
  };
  for (const auto& c : cases) {
    Doc doc;
    doc.path = c.path;
    if (c.edited) doc.revision = doc.saved_revision + 1;
    EXPECT_EQ(app::document_title(doc), c.title);
  }
}

TEST(EditMenu, UndoAndRedoGreyedWithEmptyStacks) {
  Editor editor;
  App& app = editor.app;
  ASSERT_TRUE(app.doc.undo_stack.empty());
  ASSERT_TRUE(app.doc.redo_stack.empty());
  const auto revision = app.doc.revision;

  for (const char* entry : {"Undo", "Redo"}) {
    SCOPED_TRACE(entry);
    choose(editor, "Edit", entry);
    EXPECT_TRUE(shown(editor, entry)) << "the menu closed: the entry acted";
    EXPECT_EQ(app.doc.revision, revision);
    close_menu(editor, "Edit", entry);
  }

  // One edit: Undo acts, Redo stays greyed until then.
  editor.edit_project();
  choose(editor, "Edit", "Redo");
  EXPECT_TRUE(shown(editor, "Redo"));
  EXPECT_EQ(app.doc.redo_stack.size(), 0u);
  close_menu(editor, "Edit", "Redo");

  choose(editor, "Edit", "Undo");
  EXPECT_FALSE(shown(editor, "Undo"));
  EXPECT_TRUE(app.doc.undo_stack.empty());
  EXPECT_EQ(app.doc.redo_stack.size(), 1u);

  choose(editor, "Edit", "Redo");
  EXPECT_FALSE(shown(editor, "Redo"));
  EXPECT_EQ(app.doc.undo_stack.size(), 1u);
  EXPECT_TRUE(app.doc.redo_stack.empty());
}

TEST(EditMenu, DeleteBlockGreyedWithoutSelection) {
  Editor editor;
  App& app = editor.app;
  app.selection.reset();
  editor.frames();
  const auto blocks = app.doc.project.blocks.size();
  ASSERT_GT(blocks, 0u);

  choose(editor, "Edit", "Delete block");
  EXPECT_TRUE(shown(editor, "Delete block"));
  EXPECT_EQ(app.doc.project.blocks.size(), blocks);
  EXPECT_TRUE(app.doc.undo_stack.empty());
}

TEST(FileMenu, NewAsksFirstOnlyWithUnsavedChanges) {
  {
    Editor editor;
    editor.edit_project();
    choose(editor, "File", "New");
    EXPECT_EQ(editor.app.prompt, PendingAction::New);
    EXPECT_TRUE(editor.app.doc.modified()) << "the edited document was replaced without asking";
  }
  {
    Editor editor;
    choose(editor, "File", "New");
    EXPECT_FALSE(editor.app.prompt);
    EXPECT_FALSE(editor.app.doc.modified());
  }
}

// Ctrl+Q and File > Quit close the window as its close button does: with
// unsaved changes they ask first, and the window stays until answered.
TEST(FileMenu, QuitAndCtrlQCloseThroughTheGuard) {
  struct Case {
    const char* how;
    bool edited;
  };
  const Case cases[] = {{"Ctrl+Q", false}, {"Ctrl+Q", true}, {"Quit", false}, {"Quit", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.how << (c.edited ? ", edited" : ", unchanged"));
    Editor editor;
    if (c.edited) editor.edit_project();
    if (std::string_view(c.how) == "Quit") {
      choose(editor, "File", "Quit");
    } else {
      editor.key(GLFW_KEY_Q, platform::ModCommand);
    }
    EXPECT_EQ(editor.host.closed(), !c.edited);
    if (!c.edited) continue;
    EXPECT_EQ(editor.app.prompt, PendingAction::Close);
    EXPECT_TRUE(shown(editor, "Discard")) << "no \"Unsaved changes\" window";
    ASSERT_TRUE(editor.click("Discard"));
    EXPECT_TRUE(editor.host.closed());
  }
}

TEST(UnitPicker, EveryChoiceIsOneUndoStep) {
  Editor editor;
  App& app = editor.app;
  struct Step {
    const char* label;
    Unit unit;
  };
  // The current unit too: picking it is still a step the user can undo.
  app.display_unit = app.doc.project.display_unit = Unit::Pt;
  const Step steps[] = {{"pt", Unit::Pt}, {"mm", Unit::Mm}, {"in", Unit::In}};
  std::size_t undo_steps = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    const auto revision = app.doc.revision;
    choose(editor, "unit", step.label);
    EXPECT_EQ(app.display_unit, step.unit);
    EXPECT_EQ(app.doc.project.display_unit, step.unit);
    EXPECT_EQ(app.doc.undo_stack.size(), ++undo_steps);
    EXPECT_EQ(app.doc.revision, revision + 1);
  }

  app.undo();
  EXPECT_EQ(app.doc.project.display_unit, Unit::Mm);
}

}  // namespace
}  // namespace corvane
