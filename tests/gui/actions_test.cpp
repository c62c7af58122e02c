// The file actions: one dialog at a time, what New and Open forget, and a
// held action that a Save As which cannot start must not keep.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "editor_support.hpp"

namespace corvane {
namespace {

using platform::ModCtrl;

TEST(FileDialog, OneAtATimeAndSaysWhetherItStarted) {
  Editor editor;
  EXPECT_TRUE(editor.app.open_file_dialog(editor.host, DialogKind::DataFile));
  EXPECT_FALSE(editor.app.open_file_dialog(editor.host, DialogKind::OpenProject));
  ASSERT_TRUE(editor.app.typed_path);
  EXPECT_EQ(editor.app.typed_path->kind, DialogKind::DataFile);
}

TEST(NewAndOpen, ForgetTheSelectionAndAllTextEditing) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "other.corv.json"));
  struct Case {
    const char* name;
    void (*act)(Editor&, const std::string& path);
  };
  const Case cases[] = {
      {"new", [](Editor& e, const std::string&) { e.app.run_pending_action(e.host, PendingAction::New); }},
      {"open",
       [](Editor& e, const std::string& path) {
         e.app.apply_dialog_result(e.host, DialogKind::OpenProject, 0, path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor;
    App& app = editor.app;
    app.selection = 0;
    app.inline_edit = InlineSession{0};
    app.text_cursor = 4;
    app.text_selection = std::pair<std::size_t, std::size_t>{1, 3};
    c.act(editor, dir / "other.corv.json");
    EXPECT_FALSE(app.selection);
    EXPECT_FALSE(app.inline_edit);
    EXPECT_FALSE(app.text_cursor);
    EXPECT_FALSE(app.text_selection);
  }
}

TEST(HeldAction, DroppedWhenTheSaveAsCannotStart) {
  TempDir dir;
  Editor editor;
  App& app = editor.app;
  editor.edit_project();
  // A system file panel for a data file is showing.
  auto [panel, answer] = platform::make_channel<std::optional<Path>>();
  app.dialog = PendingDialog{std::move(answer), DialogKind::DataFile, 0};
  editor.host.request_close();
  editor.frames();
  ASSERT_EQ(app.prompt, PendingAction::Close);

  ASSERT_TRUE(editor.click("Save"));
  EXPECT_FALSE(app.prompt);
  EXPECT_FALSE(app.resume_after_save_as);
  EXPECT_FALSE(editor.host.closed());
  EXPECT_EQ(app.save(editor.host), SaveOutcome::Failed);

  // The panel answers, then a Save As of its own saves and leaves the window open.
  panel.send(Path(dir / "people.csv"));
  editor.frames();
  EXPECT_FALSE(app.dialog);
  editor.key(GLFW_KEY_S, ModCtrl);
  ASSERT_TRUE(app.typed_path);
  ASSERT_EQ(app.typed_path->kind, DialogKind::SaveProjectAs);
  editor.host.type(std::u32string(dir.path.u32string()) + U"/job.corv.json");
  editor.key(GLFW_KEY_ENTER);
  EXPECT_EQ(app.status, "saved " + (dir / "job.corv.json"));
  EXPECT_FALSE(editor.host.closed());
}

}  // namespace
}  // namespace corvane
