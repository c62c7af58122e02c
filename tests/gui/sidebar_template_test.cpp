// The Template tab: its page and page-source arithmetic, the page-box fields
// and their way back to page space, and its commits driven through the
// headless host.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "editor_support.hpp"
#include "gui/app/sidebar_model.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/canvas/page_boxes.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

TEST(TemplateTabModel, PageShownStaysWithinTheTemplate) {
  struct Case {
    std::uint64_t template_pages, page_index, count, page;
  };
  // page_count_shown never goes below 1, and page_shown clamps the index to the last page: 7 among
  // 3 pages gives 2.
  const Case cases[] = {{0, 0, 1, 0}, {0, 5, 1, 0}, {1, 0, 1, 0}, {3, 7, 3, 2}, {3, 1, 3, 1}};
  for (const Case& c : cases) {
    const std::uint64_t count = app::page_count_shown(c.template_pages);
    EXPECT_EQ(count, c.count) << c.template_pages;
    EXPECT_EQ(app::page_shown(c.page_index, count), c.page) << c.page_index;
  }
}

TEST(TemplateTabModel, PageSourceChoicesAndNotes) {
  const PageSource fixed{PageSource::Fixed{}};
  const PageSource named{PageSource::Column{"Sheet no"}};
  // The choice index picks Fixed (0), Cycle (1) or Column (2); Column chosen from a source without
  // a column name starts as "Page".
  EXPECT_EQ(app::chosen_page_source(fixed, 2), (PageSource{PageSource::Column{"Page"}}));
  // A source that already names a column keeps that name when Column is chosen again.
  EXPECT_EQ(app::chosen_page_source(named, 2), named);
  const PageSource cycled = app::chosen_page_source(named, 1);
  EXPECT_EQ(cycled, (PageSource{PageSource::Cycle{}}));
  EXPECT_EQ(app::chosen_page_source(cycled, 2), (PageSource{PageSource::Column{"Page"}}));
  EXPECT_EQ(app::chosen_page_source(named, 0), fixed);

  // The arguments are the source, the page count and the page index; a column note shows index 1
  // as page 2.
  EXPECT_EQ(app::page_source_note(fixed, 3, 1), "every instance uses this page");
  EXPECT_EQ(app::page_source_note(cycled, 3, 1), "the 3 pages in turn, one per record");
  EXPECT_EQ(app::page_source_note(named, 3, 1), "showing page 2 of this record");
}

TEST(TemplateTabModel, TextsAndTheClearedSize) {
  // file_name keeps the last path part; an invalid byte is replaced, and a trailing slash leaves
  // nothing.
  EXPECT_EQ(app::file_name("/a/b/card.pdf"), "card.pdf");
  EXPECT_EQ(app::file_name("/a/b/\xff.pdf"), "\xEF\xBF\xBD.pdf");
  EXPECT_EQ(app::file_name("/a/b/"), "");
  // The flag appends a bullet; without it two spaces pad the label to the same length.
  EXPECT_EQ(app::page_box_button(PageBoxKind::Trim, true), "Trim \u2022");
  EXPECT_EQ(app::page_box_button(PageBoxKind::Art, false), "Art  ");
  // Clearing keeps the template's page size for the instance, or 288 × 144 when there was none.
  EXPECT_EQ(app::size_after_clear(Size{595.28, 841.89}), (Size{595.28, 841.89}));
  EXPECT_EQ(app::size_after_clear(std::nullopt), (Size{288, 144}));
}

// Page 1 (and 2, 3): 200 × 100 with its media box at (10, 5) and the trim box
// at (30, 15)–(190, 95) in page space.
std::string three_pages(const TempDir& dir) {
  testing::PdfBuilder builder;
  for (int i = 0; i < 3; ++i) {
    pdf::Dict entries;
    entries.set("MediaBox", pdf::reals({10, 5, 210, 105}));
    // The trim box is 160 × 80 and sits 20 in and 10 down from the media box's top-left corner,
    // which the size and field tests rely on.
    entries.set("TrimBox", pdf::reals({30, 15, 190, 95}));
    builder.add_page("0 0 1 rg 10 5 200 100 re f", std::move(entries));
  }
  const std::string path = dir / "template.pdf";
  std::ofstream(path, std::ios::binary) << builder.bytes();
  return path;
}

// Opens an editor on a saved project whose template is the three-page PDF, with no instance size,
// on the Template tab.
struct TemplateTab {
  TempDir dir;
  std::unique_ptr<Editor> editor;

  // adjust edits the TemplateRef before the save, so the project file already holds each test's
  // overrides.
  explicit TemplateTab(void (*adjust)(TemplateRef&) = nullptr) {
    Project project = app::starter_project();
    project.instance.reset();
    project.template_ = TemplateRef{};
    project.template_->path = three_pages(dir);
    if (adjust) adjust(*project.template_);
    const std::string file = dir / "job.corv.json";
    EXPECT_TRUE(model::save_project(project, file));
    editor = std::make_unique<Editor>(file);
    app().sidebar_tab = SidebarTab::Template;
    editor->frames();
  }
  App& app() { return editor->app; }
  // Reads the live project's template, so it needs one to be present.
  const TemplateRef& ref() { return *app().doc.project.template_; }
};

TEST(TemplateTabFrames, ATurnIsOneStepThatReloadsTheTemplate) {
  TemplateTab t;
  ASSERT_EQ(t.app().template_pages, 3u);
  // The page size is the trim box, 160 × 80, not the 200 × 100 media box.
  ASSERT_EQ(t.app().template_page_size, (Size{160, 80}));
  // A quarter turn commits and reloads at once, so the size is already 80 × 160.
  ASSERT_TRUE(t.editor->click("template-turn/90\u00b0"));
  EXPECT_EQ(t.ref().rotate, Rotation::R90);
  EXPECT_EQ(t.app().template_page_size, (Size{80, 160}));
  EXPECT_EQ(t.app().doc.undo_stack.size(), 1u);
  EXPECT_EQ(t.app().doc.revision, 1u);
  t.editor->frames();  // frames without a change add nothing
  EXPECT_EQ(t.app().doc.undo_stack.size(), 1u);
}

TEST(TemplateTabFrames, AnyChangeStoresThePageWithinTheTemplate) {
  // The stored index 7 lies past the 3 pages; the first change writes it back as 2.
  TemplateTab t([](TemplateRef& ref) { ref.page_index = 7; });
  ASSERT_TRUE(t.editor->click("page-source/Column"));
  EXPECT_EQ(t.ref().page_index, 2u);
  EXPECT_EQ(t.ref().pages, (PageSource{PageSource::Column{"Page"}}));
  ASSERT_TRUE(t.editor->click("page-source/Cycle"));
  // Cycle then Column returns to the column "Page"; each choice is its own step, three in all.
  ASSERT_TRUE(t.editor->click("page-source/Column"));
  EXPECT_EQ(t.ref().pages, (PageSource{PageSource::Column{"Page"}}));
  EXPECT_EQ(t.app().doc.undo_stack.size(), 3u);
}

TEST(TemplateTabFrames, ClearKeepsThePageSizeAsTheInstance) {
  TemplateTab t;
  // Clear drops the template and keeps its 160 × 80 as the instance in one step; undo brings both
  // back as they were.
  ASSERT_TRUE(t.editor->click("Clear"));
  EXPECT_FALSE(t.app().doc.project.template_);
  EXPECT_EQ(t.app().doc.project.instance, (Size{160, 80}));
  EXPECT_EQ(t.app().template_pages, 0u);
  EXPECT_EQ(t.app().doc.undo_stack.size(), 1u);
  t.app().undo();
  EXPECT_TRUE(t.app().doc.project.template_);
  EXPECT_FALSE(t.app().doc.project.instance);
}

TEST(TemplateTabFrames, ResetDropsTheChosenOverrideAndResetAllEveryOne) {
  TemplateTab t([](TemplateRef& ref) {
    // Two overrides, so Reset can be seen to remove only the chosen Trim.
    ref.boxes.trim = Rect{40, 20, 100, 50};
    ref.boxes.crop = Rect{10, 5, 150, 80};
  });
  t.app().show_page_boxes = true;
  t.app().page_box_kind = PageBoxKind::Trim;
  ASSERT_TRUE(t.editor->click("Reset"));
  EXPECT_FALSE(t.ref().boxes.trim);
  EXPECT_TRUE(t.ref().boxes.crop);
  EXPECT_EQ(t.app().template_page_size, (Size{160, 80}));  // reloaded: the PDF's own trim box
  // Reset all clears every override as a second step, after which its button is no longer drawn.
  ASSERT_TRUE(t.editor->click("Reset all"));
  EXPECT_EQ(t.ref().boxes, PageBoxes{});
  EXPECT_EQ(t.app().doc.undo_stack.size(), 2u);
  t.editor->frames();
  EXPECT_FALSE(t.editor->host.items().find("Reset all"));
}

TEST(TemplateTabFrames, ChoosingABoxIsEditorState) {
  TemplateTab t([](TemplateRef& ref) { ref.boxes.art = Rect{40, 20, 100, 50}; });
  t.app().show_page_boxes = true;
  t.editor->frames();
  EXPECT_EQ(t.app().page_box_kind, PageBoxKind::Trim);  // none is read as Trim
  // Choosing a box moves neither the revision nor the undo stack.
  ASSERT_TRUE(t.editor->click("box/Art"));
  EXPECT_EQ(t.app().page_box_kind, PageBoxKind::Art);
  EXPECT_EQ(t.app().doc.revision, 0u);
  EXPECT_TRUE(t.app().doc.undo_stack.empty());
}

// The fields show a box from the media box's corner, y down; written back
// unchanged they give the page-space box the page had, for every turn.
TEST(TemplateTabFrames, PageBoxFieldsGoBackToTheSamePageBox) {
  for (const Rotation turn : {Rotation::R0, Rotation::R90, Rotation::R180, Rotation::R270}) {
    TemplateTab t;
    // The turn is set directly on the project and the template loaded by hand, outside any commit.
    t.app().doc.project.template_->rotate = turn;
    t.app().load_template();
    ASSERT_TRUE(t.app().template_embedding);
    const auto& listed = t.app().page_boxes;
    const auto fields = app::page_box_fields(listed, PageBoxKind::Trim);
    ASSERT_TRUE(fields);
    if (turn == Rotation::R0) {
      // Unturned, the fields measure from the media box's top-left, y down: x = 30 − 10 = 20, y =
      // 105 − 95 = 10.
      EXPECT_EQ(*fields, (Rect{20, 10, 160, 80}));
    }
    // Fields back to a box, then onto the page through the embedding, must land on the PDF's trim
    // box for every turn.
    const Rect page = canvas::box_on_page(*t.app().template_embedding, app::page_box_from_fields(listed, *fields));
    EXPECT_NEAR(page.x, 30, 1e-9) << int(turn);
    EXPECT_NEAR(page.y, 15, 1e-9) << int(turn);
    EXPECT_NEAR(page.width, 160, 1e-9) << int(turn);
    EXPECT_NEAR(page.height, 80, 1e-9) << int(turn);
  }
}

// What the template load leaves in the editor.
using Loaded = std::tuple<std::uint64_t, std::optional<Size>, std::vector<std::pair<PageBoxKind, Rect>>>;
// Gathers what a template load sets, so two loads compare with one equality.
Loaded loaded(const App& app) { return {app.template_pages, app.template_page_size, app.page_boxes}; }

// Undo and redo load the template the restored project refers to, as the
// commit did: its page count, page size and page boxes (which a page-box drag
// measures against) are those of a fresh load.
TEST(TemplateTabFrames, UndoAndRedoReloadTheTemplate) {
  struct Case {
    const char* name;
    void (*change)(TemplateTab&);
  };
  // Three changes to what the template loads: a turn, a trim override written with a template
  // reload, and another PDF taken from the dialog.
  const Case cases[] = {
      {"turn", [](TemplateTab& t) { ASSERT_TRUE(t.editor->click("template-turn/90\u00b0")); }},
      {"page box",
       [](TemplateTab& t) {
         app::rows::write_now(t.app(), app::rows::Reload::Template,
                         [](Project& p) { p.template_->boxes.trim = Rect{40, 20, 100, 50}; });
       }},
      {"template file",
       [](TemplateTab& t) {
         testing::PdfBuilder builder;
         // One 300 × 150 page without boxes, so its page count and size both differ from the
         // three-page template.
         builder.add_page("0 0 1 rg 0 0 300 150 re f");
         const std::string other = t.dir / "other.pdf";
         std::ofstream(other, std::ios::binary) << builder.bytes();
         t.app().apply_dialog_result(t.editor->host, DialogKind::TemplatePdf, 0, other);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateTab t;
    const Loaded before = loaded(t.app());
    c.change(t);
    const Loaded after = loaded(t.app());
    // The change must alter the loaded state, or undo and redo would prove nothing.
    ASSERT_NE(after, before);
    // Ctrl+Z must give the load from before the change, and Ctrl+Shift+Z below the load after it.
    t.editor->key(GLFW_KEY_Z, platform::ModCtrl);
    EXPECT_EQ(loaded(t.app()), before);
    t.editor->key(GLFW_KEY_Z, platform::ModCtrl | platform::ModShift);
    EXPECT_EQ(loaded(t.app()), after);
  }
}

// An undo while the column field has the keyboard stays undone: the field
// lets go of its old copy instead of committing it again, and redo still
// has the step.
TEST(TemplateTabFrames, UndoWhileTypingTheColumnStaysUndone) {
  TemplateTab t([](TemplateRef& ref) { ref.pages = PageSource{PageSource::Column{"Page"}}; });
  ASSERT_TRUE(t.editor->click("page-column"));
  // The typed X edits the column name live, before the field lets go.
  t.editor->host.type(U"X");
  t.editor->frames();
  ASSERT_EQ(t.ref().pages, (PageSource{PageSource::Column{"PageX"}}));
  // The undo lands while the field still has focus; the frames after it must not write the old
  // text back.
  t.editor->key(GLFW_KEY_Z, platform::ModCtrl);
  t.editor->frames();
  EXPECT_EQ(t.ref().pages, (PageSource{PageSource::Column{"Page"}}));
  EXPECT_TRUE(t.app().doc.undo_stack.empty());
  ASSERT_EQ(t.app().doc.redo_stack.size(), 1u);
  t.editor->key(GLFW_KEY_Z, platform::ModCtrl | platform::ModShift);
  EXPECT_EQ(t.ref().pages, (PageSource{PageSource::Column{"PageX"}}));
}

TEST(TemplateTabFrames, TypingTheColumnIsOneStep) {
  TemplateTab t([](TemplateRef& ref) { ref.pages = PageSource{PageSource::Column{""}}; });
  ASSERT_TRUE(t.editor->click("page-column"));
  // Each letter is typed in frames of its own, yet the edits made while the field keeps focus
  // gather into one step.
  for (char32_t c : std::u32string(U"Sheet")) {
    t.editor->host.type(std::u32string(1, c));
    t.editor->frames();
  }
  EXPECT_EQ(t.ref().pages, (PageSource{PageSource::Column{"Sheet"}}));
  EXPECT_EQ(t.app().doc.undo_stack.size(), 1u);
}

TEST(TemplateTabFrames, WithoutTemplateOrSizeOnlyTheFileAndTheBleed) {
  Editor editor;
  // With neither template nor instance size, only the file button and the bleed are drawn.
  editor.app.doc.project.instance.reset();
  editor.frames();
  const auto& items = editor.host.items();
  EXPECT_TRUE(items.find("Load PDF\u2026"));
  EXPECT_TRUE(items.find("bleed"));
  EXPECT_FALSE(items.find("Clear"));
  EXPECT_FALSE(items.find("instance-width"));
  EXPECT_FALSE(items.find("page"));
}

}  // namespace
}  // namespace corvane
