// Values a project file can hold however far they are from a real job: a
// font name, font path or block text tens of thousands of characters long,
// a coordinate past what 32 bits count, sizes of 1.8e19 points. Each project
// is opened in the editor and shown in every view, tab, proof and hover it
// has; then the window is closed through the unsaved-changes prompt with
// Save. Nothing aborts, the close is answered, and the saved file keeps every
// value of the block as the file gave it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/files.hpp"
#include "editor_support.hpp"
#include "gui/canvas/blocks.hpp"

namespace corvane {
namespace {

// Frames until the sheet preview asked for has come back.
::testing::AssertionResult sheet_preview_settled(Editor& editor, std::chrono::seconds bound) {
  return editor.frames_until(
      "the sheet preview",
      [&] {
        editor.frames();
        return !editor.app.sheet_preview.pending;
      },
      bound);
}

// One frame with the pointer over each item the last frame drew, so that
// every hover text shows once.
void hover_everything(Editor& editor) {
  const platform::ItemLog items = editor.host.items();
  for (const auto& [label, rect] : items.items) {
    editor.host.mouse_move(rect.cx(), rect.cy());
    editor.frame();
  }
}

// The block shown wherever the editor shows a block: selected under each
// inspector tab beside each sidebar tab, with its proof and every hover text
// of the instance view, edited in place, and on the sheet of either side with
// its preview. `bound` bounds the wait for each preview.
void show_everywhere(Editor& editor, std::chrono::seconds bound) {
  App& app = editor.app;
  app.view = ViewMode::Instance;
  app.selection = 0;
  for (const InspectorTab inspector : {InspectorTab::Block, InspectorTab::Barcode, InspectorTab::Images}) {
    for (const SidebarTab sidebar : {SidebarTab::Template, SidebarTab::Data, SidebarTab::Layout, SidebarTab::Snap}) {
      app.inspector_tab = inspector;
      app.sidebar_tab = sidebar;
      editor.frames();
    }
  }
  app.inspector_tab = InspectorTab::Block;
  app.sidebar_tab = SidebarTab::Template;
  ASSERT_TRUE(editor.proof_settled(bound));
  hover_everything(editor);
  app.inline_edit = InlineSession{0};
  editor.frames();
  app.inline_edit.reset();
  for (const int side : {0, 1}) {
    app.side = side;
    app.view = ViewMode::Sheet;
    ASSERT_TRUE(sheet_preview_settled(editor, bound));
  }
  app.side = 0;
  app.view = ViewMode::Instance;
  editor.frames();
}

struct Case {
  const char* name;
  std::function<void(Block&)> set;
  // The inspector's size field brings a size outside 1..400 to the nearer end
  // when it shows it, as an edit of its own: the value saved then.
  std::optional<double> corrected_size = std::nullopt;
  // Its previews are heavy work: each draws tens of thousands of glyphs.
  bool heavy = false;
};

const Case cases[] = {
    {"font name of 17,000 characters", [](Block& b) { b.font.kind = FontRef::Family{std::string(17'000, 'F')}; }},
    {"font name of 100,000 characters", [](Block& b) { b.font.kind = FontRef::Family{std::string(100'000, 'F')}; }},
    {"font path of 17,000 characters",
     [](Block& b) { b.font.kind = FontRef::File{"/fonts/" + std::string(17'000, 'p') + ".ttf", 0}; }},
    {"block text of 17,000 characters", [](Block& b) { b.text = std::string(17'000, 'W'); }},
    // A longer one is refused as the file is opened (HostileProject).
    {"block text of 65,536 characters, the most a block holds",
     [](Block& b) { b.text = std::string(model::max_block_text, 'W'); }, std::nullopt, true},
    {"block text of 17,000 combining accents",
     [](Block& b) {
       b.text = "e";
       for (int i = 0; i < 17'000; ++i) b.text += "\u0301";
     }},
    {"block id of 17,000 characters", [](Block& b) { b.id = std::string(17'000, 'i'); }},
    {"rect.y of 2147483648", [](Block& b) { b.rect.y = 2147483648.0; }},
    {"rect.x and rect.y of 1.8e19",
     [](Block& b) {
       b.rect.x = 1.8e19;
       b.rect.y = 1.8e19;
     }},
    {"width and height of 1.8e19",
     [](Block& b) {
       b.rect.width = 1.8e19;
       b.rect.height = 1.8e19;
     }},
    {"font size of 1.8e19", [](Block& b) { b.size_pt = 1.8e19; }, 400},
};

TEST(HostileValues, ShownEverywhereThenClosedThroughThePromptAndSavedAsTheyWere) {
  TempDir dir;
  const std::string path = dir / "job.corv.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project = app::starter_project();
    project.output.duplex = Duplex::LongEdge;  // the sheet has a back to show
    Block block = canvas::new_text_block("hostile", Rect{18, 18, 252, 108});
    block.text = "Hostile";
    block.side = Side::Both;
    c.set(block);
    project.blocks = {block};
    ASSERT_TRUE(model::save_project(project, path));
    const std::vector<Block> opened = model::open_project(path)->blocks;

    Editor editor(path);
    ASSERT_EQ(editor.app.doc.project.blocks, opened);
    const std::chrono::seconds bound = c.heavy ? patience_for_heavy_work : patience;
    show_everywhere(editor, bound);
    if (HasFatalFailure()) return;
    // Showing a value changes it only where the size field corrects it.
    std::vector<Block> kept = opened;
    if (c.corrected_size) kept.front().size_pt = *c.corrected_size;
    EXPECT_EQ(editor.app.doc.modified(), c.corrected_size.has_value());
    EXPECT_EQ(editor.app.doc.project.blocks, kept);

    editor.edit_project();
    editor.host.request_close();
    editor.frames();
    ASSERT_EQ(editor.app.prompt, PendingAction::Close);
    ASSERT_TRUE(editor.click("Save", bound));
    EXPECT_TRUE(editor.host.closed()) << editor.app.status;
    const auto saved = model::open_project(path);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(saved->blocks, kept);
    EXPECT_EQ(saved->bleed, project.bleed + 1);
  }
}

}  // namespace
}  // namespace corvane
