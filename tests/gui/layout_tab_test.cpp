// The Layout tab: its rules as tables, then its sections through headless frames.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "editor_support.hpp"
#include "gui/app/layout_model.hpp"
#include "gui/app/length_field.hpp"

namespace corvane {
namespace {

namespace lm = app::layout_model;

TEST(LayoutModel, PaperNameMatchesTheStoredSidesExactly) {
  EXPECT_EQ(lm::paper_name({612, 792}), "letter");
  EXPECT_EQ(lm::paper_name({792, 612}), "custom");
  EXPECT_EQ(lm::paper_name({595.28, 841.89}), "a4");
  EXPECT_EQ(lm::paper_name({595.2800001, 841.89}), "custom");
}

TEST(LayoutModel, SizeRowOrdersTheSidesByOrientation) {
  EXPECT_EQ(lm::shown_size({595.28, 841.89}, Orientation::Landscape), (std::pair{841.89, 595.28}));
  EXPECT_EQ(lm::shown_size({792, 612}, Orientation::Portrait), (std::pair{612.0, 792.0}));
  EXPECT_EQ(lm::typed_size(900, 600).second, Orientation::Landscape);
  EXPECT_EQ(lm::typed_size(600, 600).second, Orientation::Portrait);
  EXPECT_EQ(lm::typed_size(900, 600).first, (Size{900, 600}));
}

TEST(LayoutModel, ShownBatch) {
  OutputConfig output;
  EXPECT_FALSE(lm::shown_batch(output));
  output.split_every = 4;
  output.batch = Batch{0, BatchBy::Records};
  EXPECT_EQ(lm::shown_batch(output), (Batch{4, BatchBy::Sheets}));
  output.batch = Batch{7, BatchBy::Records};
  EXPECT_EQ(lm::shown_batch(output), (Batch{7, BatchBy::Records}));
}

TEST(LayoutModel, BatchSummaries) {
  struct Case {
    Batch batch;
    std::uint64_t records, sheets;
    std::string_view text;
  };
  const Case cases[] = {
      {{500, BatchBy::Records}, 1234, 124, "3 file(s) of 500, the last of 234 · 124 sheet(s)"},
      {{10, BatchBy::Sheets}, 300, 30, "3 file(s) of 10 sheet(s)"},
      {{10, BatchBy::Sheets}, 70, 7, "1 file(s) of 10 sheet(s)"},
      {{0, BatchBy::Sheets}, 30, 3, "3 file(s) of 1 sheet(s)"},
  };
  for (const auto& c : cases) {
    Plan plan;
    plan.records = c.records;
    plan.sheets = c.sheets;
    EXPECT_EQ(lm::batch_summary(c.batch, &plan), c.text);
  }
  EXPECT_EQ(lm::batch_summary({5, BatchBy::Sheets}, nullptr), "load some data to see what this comes to");
}

TEST(LayoutModel, OutputNamesAndFolders) {
  EXPECT_EQ(lm::output_file_name("/tmp/run/cards.pdf"), "cards.pdf");
  EXPECT_EQ(lm::output_file_name("/tmp/run/"), "out.pdf");
  EXPECT_EQ(lm::numbered_names("/tmp/run/"), "written as out_001.pdf, out_002.pdf, \u2026");
  EXPECT_EQ(lm::numbered_names("cards.v2.pdf"), "written as cards.v2_001.pdf, cards.v2_002.pdf, \u2026");
  EXPECT_EQ(lm::output_folder("/home/ada/out.pdf", "/home/ada"), "~");
  EXPECT_EQ(lm::output_folder("/home/ada/print/out.pdf", "/home/ada"), "~/print");
  EXPECT_EQ(lm::output_folder("/home/adam/out.pdf", "/home/ada"), "/home/adam");
  EXPECT_EQ(lm::output_folder("/srv/out.pdf", std::nullopt), "/srv");
  EXPECT_FALSE(lm::output_folder("out.pdf", "/home/ada"));
}

struct LayoutTab : ::testing::Test {
  Editor editor{std::nullopt, 1400};  // tall enough for the whole tab
  void SetUp() override {
    editor.app.sidebar_tab = SidebarTab::Layout;
    editor.frames();
  }
  Project& project() { return editor.app.doc.project; }
};

TEST_F(LayoutTab, ChoosingAPresetKeepsTheOrientation) {
  project().layout.orientation = Orientation::Landscape;
  ASSERT_TRUE(editor.click("paper"));
  ASSERT_TRUE(editor.click("paper/a4"));
  EXPECT_EQ(project().layout.sheet, (Size{595.28, 841.89}));
  EXPECT_EQ(project().layout.orientation, Orientation::Landscape);
  EXPECT_EQ(editor.app.doc.undo_stack.size(), 1u);
  // The preset already shown is one more undo step.
  ASSERT_TRUE(editor.click("paper"));
  ASSERT_TRUE(editor.click("paper/a4"));
  EXPECT_EQ(editor.app.doc.undo_stack.size(), 2u);
}

TEST_F(LayoutTab, CropMarksComeBackWithTheirDefaults) {
  ASSERT_TRUE(editor.click("marks"));
  ASSERT_TRUE(project().output.crop_marks);
  project().output.crop_marks->length = 20;
  ASSERT_TRUE(editor.click("marks"));
  EXPECT_FALSE(project().output.crop_marks);
  ASSERT_TRUE(editor.click("marks"));
  EXPECT_EQ(project().output.crop_marks, (CropMarks{8, 3, 0.25}));
}

TEST_F(LayoutTab, ReproducibleTurnsASplitCountIntoABatchInOneStep) {
  project().output.split_every = 4;
  const auto steps = editor.app.doc.undo_stack.size();
  ASSERT_TRUE(editor.click("reproducible"));
  EXPECT_TRUE(project().output.deterministic);
  EXPECT_EQ(project().output.batch, (Batch{4, BatchBy::Sheets}));
  EXPECT_FALSE(project().output.split_every);
  EXPECT_EQ(editor.app.doc.undo_stack.size(), steps + 1);
}

TEST_F(LayoutTab, PinningWithoutAPlanGivesOneByOne) {
  editor.app.plan.reset();
  project().instance.reset();  // no instance size: no plan in later frames either
  editor.app.derived_revision.reset();
  editor.frames();
  ASSERT_FALSE(editor.app.plan);
  ASSERT_TRUE(editor.click("auto"));
  const auto* pinned = std::get_if<GridMode::Pinned>(&project().layout.grid.kind);
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->cols, 1u);
  EXPECT_EQ(pinned->rows, 1u);
}

TEST_F(LayoutTab, PairedLengthFieldsStayInsideThePanel) {
  ASSERT_TRUE(editor.click("marks"));
  editor.frames();
  for (const char* label : {"T", "R", "B", "L", "X", "Y", "len", "off"}) {
    const auto field = editor.host.items().find(label);
    ASSERT_TRUE(field) << label;
    EXPECT_LE(field->x1, editor.app.panels.left) << label;
    EXPECT_GT(field->x1 - field->x0, 40) << label;
  }
}

TEST_F(LayoutTab, DuplexShowsTheWorkingSide) {
  ASSERT_TRUE(editor.click("duplex/Long edge"));
  EXPECT_EQ(project().output.duplex, Duplex::LongEdge);
  editor.frames();
  EXPECT_TRUE(editor.host.items().find("working-side/Back"));
}

// A margin typed, Tab, and a click on the grid's "auto" checkbox below it:
// the margin keeps what was typed and the click lands, whether the window
// system hands the events over in one go, as on a busy machine, or the click
// reaches the queue after the Tab's frame. The toolkit moves the keyboard to
// the next field at the start of the frame after Tab's, and that field, made
// active then, takes the pointer's press of that frame from the checkbox.
TEST(LayoutTabInput, ATypedMarginAndAClickAfterItBothLand) {
  struct Case {
    const char* what;
    bool field_open;          // the field's click has had its frames before the typing
    bool tab;                 // Tab pressed after the typing
    int frames_before_click;  // frames run between the Tab and the click
  };
  const Case cases[] = {
      {"the field's click, the typing, Tab and the click in one go", false, true, 0},
      {"the typing, Tab and the click in one go", true, true, 0},
      {"the click in the frame after Tab's", true, true, 1},
      {"the field's click, the typing and the click in one go", false, false, 0},
  };
  for (const Case& c : cases) {
    Editor editor{std::nullopt, 1400};
    editor.app.sidebar_tab = SidebarTab::Layout;
    editor.app.display_unit = Unit::Mm;
    ASSERT_TRUE(editor.settle());
    editor.frames();
    const auto field = editor.host.items().find("L");
    const auto checkbox = editor.host.items().find("auto");
    ASSERT_TRUE(field && checkbox);
    ASSERT_TRUE(std::holds_alternative<GridMode::Auto>(editor.app.doc.project.layout.grid.kind));

    editor.host.click(field->cx(), field->cy());
    if (c.field_open) editor.frames();
    editor.host.type_keys(U"12");
    if (c.tab) editor.host.key(GLFW_KEY_TAB);
    for (int i = 0; i < c.frames_before_click; ++i) editor.frame();
    editor.host.click(checkbox->cx(), checkbox->cy());
    editor.frames();

    const LayoutConfig& layout = editor.app.doc.project.layout;
    EXPECT_EQ(layout.margins.left, app::stored_length(12, Unit::Mm)) << c.what;
    EXPECT_TRUE(std::holds_alternative<GridMode::Pinned>(layout.grid.kind)) << c.what << ": the click was lost";
  }
}

}  // namespace
}  // namespace corvane
