// The application shell driven frame by frame through the headless host: the
// start-up view, shortcuts, the close guard and its prompt, the typed-path
// window and the issues list.
#include "gui/app/app.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui/imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/files.hpp"
#include "editor_support.hpp"

namespace corvane {
namespace {

using platform::ModCtrl;
using platform::ModShift;

TEST(AppStart, WithoutPathShowsTheStarterProject) {
  Editor editor;
  EXPECT_EQ(editor.app.status, "drag a rectangle on the canvas to place a text block");
  EXPECT_EQ(editor.app.doc.project, app::starter_project());
  EXPECT_FALSE(editor.app.doc.path);
}

TEST(AppStart, MissingProjectShowsTheErrorOverTheStarterProject) {
  TempDir dir;
  Editor editor(dir / "missing.corv.json");
  EXPECT_TRUE(editor.app.status.starts_with("error: ")) << editor.app.status;
  EXPECT_EQ(editor.app.doc.project, app::starter_project());
}

TEST(AppStart, OpenedProjectNamesItsPath) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  EXPECT_EQ(editor.app.status, "opened " + (dir / "job.corv.json"));
}

// Tokens are split on commas and trimmed, and matching is case-sensitive, so "Sheet" leaves the
// instance view. A later token overrides an earlier one. An empty token is skipped. A bad select
// or record value clears an earlier good one: "select=3,select=x" ends with no selection, and
// "record=4,record=-1" ends at 0. A bad or non-finite zoom is ignored instead: "zoom=2,zoom=-inf"
// keeps 2.
TEST(ViewTokens, EachTokenAndItsValue) {
  struct Case {
    std::string_view tokens;
    // Captureless lambdas convert to plain function pointers, so the whole table can be a const
    // array.
    void (*check)(const App&);
  };
  const Case cases[] = {
      {" sheet ,back,images,zoom=2.5",
       [](const App& a) {
         EXPECT_EQ(a.view, ViewMode::Sheet);
         EXPECT_EQ(a.side, 1);
         EXPECT_EQ(a.inspector_tab, InspectorTab::Images);
         EXPECT_EQ(a.start_zoom, 2.5f);
       }},
      {"Sheet", [](const App& a) { EXPECT_EQ(a.view, ViewMode::Instance); }},
      {"data,layout", [](const App& a) { EXPECT_EQ(a.sidebar_tab, SidebarTab::Layout); }},
      {"snap,barcode,boxes",
       [](const App& a) {
         EXPECT_EQ(a.sidebar_tab, SidebarTab::Snap);
         EXPECT_EQ(a.inspector_tab, InspectorTab::Barcode);
         EXPECT_TRUE(a.show_page_boxes);
       }},
      {"select=abc", [](const App& a) { EXPECT_FALSE(a.selection); }},
      {"select=3,select=x", [](const App& a) { EXPECT_FALSE(a.selection); }},
      {"select=+7", [](const App& a) { EXPECT_EQ(a.selection, 7u); }},
      {"record=4,record=-1", [](const App& a) { EXPECT_EQ(a.record, 0u); }},
      {"record=99999999999999999999", [](const App& a) { EXPECT_EQ(a.record, 0u); }},
      {"edit=2",
       [](const App& a) {
         EXPECT_EQ(a.selection, 2u);
         ASSERT_TRUE(a.inline_edit);
         EXPECT_EQ(a.inline_edit->block, 2u);
         EXPECT_FALSE(a.data_preview);
       }},
      {"edit=",
       [](const App& a) {
         EXPECT_FALSE(a.inline_edit);
         EXPECT_TRUE(a.data_preview);
       }},
      {"zoom=abc,,instance", [](const App& a) { EXPECT_FALSE(a.start_zoom); }},
      {"zoom=nan", [](const App& a) { EXPECT_FALSE(a.start_zoom); }},
      {"zoom=2,zoom=-inf", [](const App& a) { EXPECT_EQ(a.start_zoom, 2.0f); }},
      {"zoom=inf,zoom=1e99,zoom=NAN(1)", [](const App& a) { EXPECT_FALSE(a.start_zoom); }},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh App, so no token state carries over from the case before it.
    App app;
    app::apply_view_tokens(app, c.tokens);
    // SCOPED_TRACE adds the token string to any failure message raised by the check that follows.
    SCOPED_TRACE(std::string(c.tokens));
    c.check(app);
  }
}

// whole_number accepts only digits with an optional leading '+', up to UINT64_MAX. It rejects an
// empty string, a lone '+', '-', a decimal point and a leading space. A value one past the maximum
// returns no number instead of wrapping.
TEST(ViewTokens, WholeNumbers) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {{"0", 0},       {"+12", 12},   {"18446744073709551615", UINT64_MAX},
                        {"", {}},       {"+", {}},     {"-1", {}},
                        {"1.0", {}},    {" 1", {}},    {"18446744073709551616", {}}};
  for (const auto& c : cases) EXPECT_EQ(app::whole_number(c.text), c.value) << c.text;
}

// At the limits the factor has no effect: at 16, multiplying by 1.25 stays 16, and at 0.05,
// multiplying by 0.8 stays 0.05.
TEST(Zoom, ClampsAndKeepsTheCentrePoint) {
  App app;
  app.instance_zoom = 16;
  app.zoom_by(1.25f);
  EXPECT_EQ(app.instance_zoom, 16);
  app.instance_zoom = 0.05f;
  app.zoom_by(0.8f);
  EXPECT_EQ(app.instance_zoom, 0.05f);

  app.canvas_rect = ScreenRect{{100, 50}, {500, 450}};  // centre (300, 250)
  app.instance_zoom = 2;
  app.instance_pan = {20, 10};
  // With centre (300, 250), pan (20, 10) and zoom 2, the document point under the centre is
  // ((300−20)/2, (250−10)/2) = (140, 120).
  const float doc_x = (300 - app.instance_pan.x) / app.instance_zoom;
  const float doc_y = (250 - app.instance_pan.y) / app.instance_zoom;
  // A factor of 1/2 takes the zoom to exactly 1. The pan must then become (300−140, 250−130)… that
  // is (160, 130), so that (140, 120) still lands on the centre.
  app.zoom_by(1 / app.instance_zoom);
  EXPECT_FLOAT_EQ(app.instance_zoom, 1);
  EXPECT_FLOAT_EQ(app.instance_pan.x + doc_x * app.instance_zoom, 300);
  EXPECT_FLOAT_EQ(app.instance_pan.y + doc_y * app.instance_zoom, 250);
}

// With no canvas_rect, the pivot is the origin, so the pan scales with the zoom: 40 becomes 80.
// Only the sheet view's zoom moves, because each view keeps its own zoom and pan.
TEST(Zoom, BeforeTheCanvasIsDrawnZoomsAboutTheOrigin) {
  App app;
  app.view = ViewMode::Sheet;
  app.sheet_pan = {40, 40};
  app.zoom_by(2);
  EXPECT_EQ(app.sheet_zoom, 2);
  EXPECT_FLOAT_EQ(app.sheet_pan.x, 80);
  EXPECT_EQ(app.instance_zoom, 1);
}

TEST(Shortcuts, ZoomKeysActOnTheCurrentView) {
  Editor editor;
  editor.app.fit_countdown = {0, 0};  // the canvas's fit would set its own zoom
  editor.app.instance_zoom = 1;
  editor.key(GLFW_KEY_EQUAL, ModCtrl);
  // Ctrl+= raises the zoom from 1 to 1.25. Ctrl+- then brings it back to 1, and Ctrl+1 sets it to
  // 1 outright.
  EXPECT_FLOAT_EQ(editor.app.instance_zoom, 1.25f);
  editor.key(GLFW_KEY_MINUS, ModCtrl);
  EXPECT_FLOAT_EQ(editor.app.instance_zoom, 1.0f);
  editor.key(GLFW_KEY_1, ModCtrl);
  EXPECT_FLOAT_EQ(editor.app.instance_zoom, 1.0f);
  editor.app.fit_countdown = {0, 0};
  editor.app.view = ViewMode::Sheet;
  editor.app.sheet_zoom = 1;
  editor.key(GLFW_KEY_0, ModCtrl);
  // The sheet view runs its fit over the frames that follow.
  EXPECT_EQ(editor.app.fit_countdown[1], 0u);
  EXPECT_NE(editor.app.sheet_zoom, 1.0f);
  // The instance view's countdown stays at 0, so Ctrl+0 fits only the view that is showing.
  EXPECT_EQ(editor.app.fit_countdown[0], 0u);
}

TEST(Shortcuts, UndoRedoAndDelete) {
  Editor editor;
  App& app = editor.app;
  app.selection = 0;
  // Deleting selected block 0 empties the starter's block list. It pushes one undo entry and
  // clears the selection, so no stale index survives.
  editor.key(GLFW_KEY_DELETE);
  EXPECT_TRUE(app.doc.project.blocks.empty());
  EXPECT_EQ(app.doc.undo_stack.size(), 1u);
  EXPECT_FALSE(app.selection);

  editor.key(GLFW_KEY_Z, ModCtrl);
  EXPECT_EQ(app.doc.project.blocks.size(), 1u);
  editor.key(GLFW_KEY_Z, ModCtrl | ModShift);
  EXPECT_TRUE(app.doc.project.blocks.empty());
  // Delete, undo and redo are three changes, and together they bring the revision to 3.
  EXPECT_EQ(app.doc.revision, 3u);

  // With an empty stack nothing changes but the derived state is recomputed.
  editor.key(GLFW_KEY_Z, ModCtrl | ModShift);
  EXPECT_EQ(app.doc.revision, 3u);
}

#ifndef __APPLE__
// This test is compiled only on builds other than macOS, the only builds that have the Ctrl+Y
// binding.
TEST(Shortcuts, CtrlYRedoes) {
  Editor editor;
  App& app = editor.app;
  app.selection = 0;
  editor.key(GLFW_KEY_DELETE);
  editor.key(GLFW_KEY_Z, ModCtrl);
  ASSERT_EQ(app.doc.project.blocks.size(), 1u);
  editor.key(GLFW_KEY_Y, ModCtrl);
  EXPECT_TRUE(app.doc.project.blocks.empty());
}
#endif

TEST(Shortcuts, BackspaceInATextFieldDoesNotDeleteTheBlock) {
  Editor editor;
  App& app = editor.app;
  app.selection = 0;
  app.typed_path = TypedPath{.kind = DialogKind::DataFile, .path = "ab"};
  // One frame lets the path field take keyboard focus. Backspace then goes to the field instead of
  // deleting selected block 0.
  editor.frames();
  editor.key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(app.doc.project.blocks.size(), 1u);
  ASSERT_TRUE(app.typed_path);
  EXPECT_EQ(app.typed_path->path, "") << "the field takes the focus with its text selected";
}

TEST(Shortcuts, SaveWritesTheProjectFile) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  editor.app.selection = 0;
  editor.key(GLFW_KEY_DELETE);
  // The delete marks the document modified. Ctrl+S writes it back to its opened path and clears
  // the flag, and reopening the file confirms the empty block list reached disk.
  editor.key(GLFW_KEY_S, ModCtrl);
  EXPECT_EQ(editor.app.status, "saved " + (dir / "job.corv.json"));
  EXPECT_FALSE(editor.app.doc.modified());
  auto saved = model::open_project(dir / "job.corv.json");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->blocks.empty());
}

// The issues are rebuilt only when the document changes. A hand-set list survives plain frames,
// and it is replaced after an edit.
TEST(DerivedState, RecomputedOnlyWhenTheDocumentChanges) {
  Editor editor;
  App& app = editor.app;
  ASSERT_FALSE(app.issues.empty());  // the starter project has no data file
  // The first field is the finding's optional block. An empty one ties the finding to no block.
  app.issues = {Issue{std::nullopt, "kept", true}};
  editor.frames();
  EXPECT_EQ(app.issues.size(), 1u) << "recomputed without an edit";
  editor.edit_project();
  editor.frames();
  EXPECT_NE(app.issues.front().message, "kept");
}

TEST(DerivedState, PlanOnlyWithAnInstanceSize) {
  Editor editor;
  App& app = editor.app;
  EXPECT_TRUE(app.plan);
  // Removing the instance size leaves no plan, and plan_error stays empty as well, so a missing
  // size is not treated as an error.
  app.commit([](Project& p) { p.instance.reset(); });
  editor.frames();
  EXPECT_FALSE(app.plan);
  EXPECT_FALSE(app.plan_error);
}

TEST(IssuesList, ClickSelectsTheBlockOfAFinding) {
  Editor editor;
  App& app = editor.app;
  // Moving block 0 to x = −20 produces a finding tied to that block, listed alongside the
  // starter's missing-CSV finding.
  app.commit([](Project& p) { p.blocks[0].rect.x = -20; });
  app.view = ViewMode::Sheet;
  // A finding with no block changes neither the view nor the selection. A block finding switches
  // to the instance view and selects that block.
  ASSERT_TRUE(editor.click("• no CSV loaded"));
  EXPECT_EQ(app.view, ViewMode::Sheet);
  EXPECT_FALSE(app.selection);
  ASSERT_TRUE(editor.click("• block address starts outside the instance"));
  EXPECT_EQ(app.view, ViewMode::Instance);
  EXPECT_EQ(app.selection, 0u);
}

// An unmodified document closes at once, with no prompt.
TEST(CloseGuard, WithoutChangesTheWindowCloses) {
  Editor editor;
  editor.host.request_close();
  editor.frames();
  EXPECT_TRUE(editor.host.closed());
  EXPECT_FALSE(editor.app.prompt);
}

TEST(CloseGuard, DiscardClosesCancelKeepsEverything) {
  Editor editor;
  editor.edit_project();
  editor.host.request_close();
  editor.frames();
  // A modified document turns the close request into the Close prompt and keeps the window open.
  EXPECT_FALSE(editor.host.closed());
  EXPECT_EQ(editor.app.prompt, PendingAction::Close);

  // Cancel dismisses the prompt but keeps the edits.
  ASSERT_TRUE(editor.click("Cancel"));
  EXPECT_FALSE(editor.app.prompt);
  EXPECT_TRUE(editor.app.doc.modified());

  editor.host.request_close();
  editor.frames();
  ASSERT_TRUE(editor.click("Discard"));
  EXPECT_TRUE(editor.host.closed());
  // Discard closes the window and reports "closing".
  EXPECT_EQ(editor.app.status, "closing");
}

// The prompt asks about the changes; a close while it shows must not lose
// them, whichever action it holds.
TEST(CloseGuard, ACloseWhileThePromptShowsKeepsTheWindowAndThePrompt) {
  for (const PendingAction held : {PendingAction::Close, PendingAction::New, PendingAction::Open}) {
    // Casting the enum to int labels each loop pass in failure messages.
    SCOPED_TRACE(int(held));
    Editor editor;
    editor.edit_project();
    const Project edited = editor.app.doc.project;
    editor.app.prompt = held;
    // One frame shows the held prompt before any close request arrives.
    editor.frames();
    for (int close = 0; close < 2; ++close) {
      editor.host.request_close();
      editor.frames();
      EXPECT_FALSE(editor.host.closed());
      EXPECT_EQ(editor.app.prompt, held);
    }
    EXPECT_TRUE(editor.app.doc.modified());
    EXPECT_EQ(editor.app.doc.project, edited);
    ASSERT_TRUE(editor.click("Discard"));
    // Discard closes the window only when the held action is Close. For New or Open the window
    // stays open.
    EXPECT_EQ(editor.host.closed(), held == PendingAction::Close);
  }
}

TEST(CloseGuard, SaveWritesThenCloses) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  editor.edit_project();
  editor.host.request_close();
  editor.frames();
  ASSERT_TRUE(editor.click("Save"));
  EXPECT_TRUE(editor.host.closed());
  // Saving from the prompt writes to the opened path before closing, and reading the file back
  // checks the saved bleed.
  EXPECT_EQ(model::open_project(dir / "job.corv.json")->bleed, 10);
}

TEST(CloseGuard, FailedSaveKeepsTheWindowAndTheChanges) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  editor.edit_project();
  // Pointing the path into a folder that does not exist makes the save fail.
  editor.app.doc.path = dir / "gone/job.corv.json";  // a folder that is not there
  editor.host.request_close();
  editor.frames();
  ASSERT_TRUE(editor.click("Save"));
  // A failed save leaves the window open, drops the prompt and keeps the edits. It also reports
  // the failure in the status line.
  EXPECT_FALSE(editor.host.closed());
  EXPECT_FALSE(editor.app.prompt);
  EXPECT_TRUE(editor.app.doc.modified());
  EXPECT_TRUE(editor.app.status.starts_with("error: ")) << editor.app.status;
}

TEST(CloseGuard, SaveOfANewProjectAsksForAPathThenCloses) {
  TempDir dir;
  Editor editor;
  editor.edit_project();
  editor.host.request_close();
  editor.frames();
  // A project with no path turns Save into save-as. The headless host has no system panel, so the
  // typed-path window opens with a prefill. The Close is held in resume_after_save_as until the
  // new path is confirmed.
  ASSERT_TRUE(editor.click("Save"));
  ASSERT_TRUE(editor.app.typed_path);
  EXPECT_EQ(editor.app.status, "the system file panel is unavailable; type a path");
  EXPECT_EQ(editor.app.typed_path->path, "job.corv.json");
  EXPECT_EQ(editor.app.resume_after_save_as, PendingAction::Close);

  // Clearing the prefill first means the typed characters make up the whole path.
  editor.app.typed_path->path.clear();
  // type feeds the path as text input, in UTF-32 characters.
  editor.host.type(std::u32string(dir.path.u32string()) + U"/new.corv.json");
  // Enter confirms the path. The file is written, the window goes and the held Close goes ahead.
  editor.key(GLFW_KEY_ENTER);
  EXPECT_FALSE(editor.app.typed_path);
  EXPECT_TRUE(fs::exists(dir / "new.corv.json"));
  EXPECT_EQ(editor.app.status, "closing");
  EXPECT_TRUE(editor.host.closed());
}

TEST(TypedPath, BlanksCloseTheWindowAndDoNothingElse) {
  Editor editor;
  const Project before = editor.app.doc.project;
  // A path made only of spaces counts as empty. OK just closes the window and leaves the project
  // untouched.
  editor.app.typed_path = TypedPath{.kind = DialogKind::DataFile, .path = "   "};
  ASSERT_TRUE(editor.click("OK"));
  EXPECT_FALSE(editor.app.typed_path);
  EXPECT_EQ(editor.app.doc.project, before);
}

TEST(TypedPath, EveryOpeningSelectsThePrefill) {
  Editor editor;
  App& app = editor.app;
  // Every opening selects its prefill, so the first Backspace empties the field whatever it held.
  for (const char* prefill : {"template.pdf", "data.csv", "job.corv.json"}) {
    app.typed_path = TypedPath{.kind = DialogKind::DataFile, .path = prefill};
    editor.frames();
    editor.key(GLFW_KEY_BACKSPACE);
    ASSERT_TRUE(app.typed_path);
    EXPECT_EQ(app.typed_path->path, "") << "typing after " << prefill << " would not replace it";
    // Cancel closes the window, so the next pass opens a fresh one.
    ASSERT_TRUE(editor.click("Cancel"));
  }
}

TEST(TypedPath, CancelDropsAHeldAction) {
  Editor editor;
  editor.app.typed_path = TypedPath{.kind = DialogKind::SaveProjectAs, .path = "x.corv.json"};
  editor.app.resume_after_save_as = PendingAction::New;
  // Cancelling a save-as also drops the held New, so no action runs later unasked.
  ASSERT_TRUE(editor.click("Cancel"));
  EXPECT_FALSE(editor.app.typed_path);
  EXPECT_FALSE(editor.app.resume_after_save_as);
}

TEST(TypedPath, ConfirmedDataFileLoadsIt) {
  TempDir dir;
  // The file has a header row and two data rows.
  std::ofstream(dir / "people.csv") << "Name,City\nAda,London\nAlan,Wilmslow\n";
  Editor editor;
  // Without a system panel the data-file dialog falls back to the typed-path window, prefilled
  // with "data.csv".
  editor.app.open_file_dialog(editor.host, DialogKind::DataFile);
  ASSERT_TRUE(editor.app.typed_path);
  EXPECT_EQ(editor.app.typed_path->path, "data.csv");
  editor.app.typed_path->path = dir / "people.csv";
  ASSERT_TRUE(editor.click("OK"));
  ASSERT_TRUE(editor.app.dataset);
  // Loading the CSV yields two records, because the header row is not a record. The load also
  // counts as one undo step.
  EXPECT_EQ(editor.app.dataset->records.size(), 2u);
  EXPECT_EQ(editor.app.doc.undo_stack.size(), 1u);
}

}  // namespace
}  // namespace corvane
