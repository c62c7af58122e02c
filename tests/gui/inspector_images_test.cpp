// The Images tab driven through clicks in the headless editor.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "gui/app/images_model.hpp"
#include "editor_support.hpp"

namespace corvane {
namespace {

// Builds a rule that tests for equality with `image` and picks that same image; rule("gold")
// matches "gold" and shows "gold".
ImageRule rule(std::string image) { return {Comparison{Comparison::Equals{image}}, image}; }

// Lists the rules' images in order, so a test checks both membership and order with one vector.
std::vector<std::string> names(const std::vector<ImageRule>& rules) {
  std::vector<std::string> out;
  for (const ImageRule& r : rules) out.push_back(r.image);
  return out;
}

// Each test starts with block 0 selected and the Images tab open, drawn once in SetUp so its items
// can be found.
struct ImagesTab : ::testing::Test {
  Editor editor;
  void SetUp() override {
    editor.app.selection = 0;
    editor.app.inspector_tab = InspectorTab::Images;
    editor.frames();
  }
  const Block& block() const { return editor.app.doc.project.blocks.at(0); }
  std::size_t steps() const { return editor.app.doc.undo_stack.size(); }
  bool shown(std::string_view label) const { return editor.host.items().find(label).has_value(); }
  // Replaces the block's image with the defaults, reading the Tier column with `rules`, all in one
  // commit, then draws a frame so the rule rows exist.
  void rules_on_tier(std::vector<ImageRule> rules) {
    editor.app.commit([&](Project& p) {
      p.blocks[0].image = app::fresh_picture();
      p.blocks[0].image->column = "Tier";
      p.blocks[0].image->rules = std::move(rules);
    });
    editor.frames();
  }
};

TEST_F(ImagesTab, TickingGivesTheDefaultsAndUntickingRemovesThemAll) {
  ASSERT_TRUE(editor.click("image"));
  ASSERT_TRUE(block().image);
  EXPECT_EQ(*block().image, app::fresh_picture());
  // Rules are added before unticking so the check shows that the whole picture, rules included, is
  // dropped.
  rules_on_tier({rule("gold")});
  ASSERT_TRUE(editor.click("image"));
  EXPECT_FALSE(block().image);
}

// Rule rows are labelled from 1, and "match case" is drawn only while there is at least one rule.
TEST_F(ImagesTab, RulesMoveUpAndAreRemovedThroughTheirButtons) {
  rules_on_tier({rule("a"), rule("b"), rule("c")});
  EXPECT_FALSE(shown("rules/1/↑")) << "the first rule cannot move up";
  EXPECT_TRUE(shown("match case"));

  std::size_t before = steps();
  // Moving rule 3 up swaps it with rule 2: a, b, c becomes a, c, b, in one undo step.
  ASSERT_TRUE(editor.click("rules/3/↑"));
  EXPECT_EQ(names(block().image->rules), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(steps(), before + 1);

  before = steps();
  // Removing rule 1 of a, c, b leaves c, b.
  ASSERT_TRUE(editor.click("rules/1/×"));
  EXPECT_EQ(names(block().image->rules), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(steps(), before + 1);

  // Rule 2 is removed before rule 1, so the second label still names an existing row.
  ASSERT_TRUE(editor.click("rules/2/×"));
  ASSERT_TRUE(editor.click("rules/1/×"));
  EXPECT_TRUE(block().image->rules.empty());
  // "match case" is decided when the frame begins, so a frame starting with no rules is needed
  // before it disappears.
  editor.frames();
  EXPECT_FALSE(shown("match case")) << "no rules at the start of the frame";

  // With the rule list empty, "Add rule" appends one rule equal to fresh_rule().
  ASSERT_TRUE(editor.click("Add rule"));
  ASSERT_EQ(block().image->rules.size(), 1u);
  EXPECT_EQ(block().image->rules[0], app::fresh_rule());
}

TEST_F(ImagesTab, KindListSwitchesTheTestAndKeepsTheOperand) {
  // Switching from "is" to "is between" moves the operand "10" into the lower bound and leaves the
  // upper bound empty.
  rules_on_tier({ImageRule{Comparison{Comparison::Equals{"10"}}, "ten"}});
  ASSERT_TRUE(editor.click("rules/1/kind"));
  ASSERT_TRUE(editor.click("rules/1/kind/is between"));
  EXPECT_EQ(block().image->rules[0].test, (Comparison{Comparison::Between{"10", ""}}));
  editor.frames();
  EXPECT_TRUE(shown("rules/1/from"));
  EXPECT_TRUE(shown("rules/1/to"));
  ASSERT_TRUE(editor.click("rules/1/kind"));
  // "is empty" takes no operand, so neither the range fields nor the value field is drawn, and
  // switching back to "is" starts from an empty operand.
  ASSERT_TRUE(editor.click("rules/1/kind/is empty"));
  editor.frames();
  EXPECT_FALSE(shown("rules/1/from"));
  EXPECT_FALSE(shown("rules/1/value"));
  ASSERT_TRUE(editor.click("rules/1/kind"));
  ASSERT_TRUE(editor.click("rules/1/kind/is"));
  EXPECT_EQ(block().image->rules[0].test, (Comparison{Comparison::Equals{""}}));
}

TEST_F(ImagesTab, StretchHidesTheAlignmentAndKeepsIt) {
  ASSERT_TRUE(editor.click("image"));
  ASSERT_TRUE(editor.click("image-h/Right"));
  // Stretch hides both alignment rows, yet align_h keeps the Right chosen before it.
  ASSERT_TRUE(editor.click("image-fit/Stretch"));
  editor.frames();
  EXPECT_FALSE(shown("image-h/Left"));
  EXPECT_FALSE(shown("image-v/Top"));
  EXPECT_EQ(block().image->align_h, HAlign::Right);
  EXPECT_EQ(block().image->fit, ImageFit::Stretch);
}

TEST_F(ImagesTab, ChooseAsksTheFrameUpdateForTheBlocksFolder) {
  ASSERT_TRUE(editor.click("image"));
  const std::size_t before = steps();
  // The click only sets image_folder_request; the frame update clears it and opens the typed-path
  // window, whose argument 0 matches the selected block's index.
  ASSERT_TRUE(editor.click("image/Choose…"));
  EXPECT_FALSE(editor.app.image_folder_request) << "carried out by the frame update";
  ASSERT_TRUE(editor.app.typed_path) << "no file panel here, so the typed-path window";
  EXPECT_EQ(editor.app.typed_path->kind, DialogKind::ImageFolder);
  EXPECT_EQ(editor.app.typed_path->argument, 0u);
  EXPECT_EQ(steps(), before) << "asking is no edit";
}

TEST_F(ImagesTab, FieldButtonReplacesTheWholeTextByThePlaceholder) {
  Warnings warnings;
  auto data = data::load_bytes("Name,Photo\nAda,ada\n", "data.csv", DataConfig{}, warnings);
  ASSERT_TRUE(data);
  editor.app.dataset = std::move(*data);
  ASSERT_TRUE(editor.click("image"));
  // The field button sets the block's text to just the placeholder, whatever it held before.
  ASSERT_TRUE(editor.click("fields/Photo"));
  EXPECT_EQ(block().text, "{{Photo}}");
}

TEST_F(ImagesTab, UnclosedGroupIsReportedUnderItsRuleUntilFixed) {
  // Rule 1's pattern has an unclosed group, so its pattern problem is shown; rule 2 tests equality
  // and has no pattern to check.
  rules_on_tier({ImageRule{Comparison{Comparison::Matches{"^(gold"}}, "gold"}, rule("plain")});
  EXPECT_TRUE(shown("rules/1/pattern"));
  EXPECT_FALSE(shown("rules/2/pattern"));
  ASSERT_TRUE(editor.click("match case"));
  EXPECT_TRUE(shown("rules/1/pattern")) << "checked again with the case rule";
  // Closing the group through a commit makes the next frame drop the report.
  editor.app.commit([](Project& p) { p.blocks[0].image->rules[0].test = {Comparison::Matches{"^(gold)"}}; });
  editor.frames();
  EXPECT_FALSE(shown("rules/1/pattern"));
}

TEST_F(ImagesTab, FromListOffersTheDataColumnsAndEveryChoiceIsAnEdit) {
  ASSERT_TRUE(editor.click("image"));
  ASSERT_TRUE(editor.click("from"));
  EXPECT_TRUE(shown("from/the block's text"));
  EXPECT_FALSE(shown("from/rules on Tier")) << "no data loaded";
  // Clicks "from" once more before the data loads, so the list is built afresh once the columns
  // exist.
  ASSERT_TRUE(editor.click("from"));

  Warnings warnings;
  auto data = data::load_bytes("Name,Tier\nAda,Gold\n", "data.csv", DataConfig{}, warnings);
  ASSERT_TRUE(data);
  editor.app.dataset = std::move(*data);
  ASSERT_TRUE(editor.click("from"));
  ASSERT_TRUE(editor.click("from/rules on Tier"));
  EXPECT_EQ(block().image->column, "Tier");
  EXPECT_TRUE(shown("Add rule"));

  const std::size_t before = steps();
  ASSERT_TRUE(editor.click("from"));
  ASSERT_TRUE(editor.click("from/rules on Tier"));
  // Choosing the column the block already reads still makes one undo step.
  EXPECT_EQ(steps(), before + 1) << "the same column again still counts";

  ASSERT_TRUE(editor.click("from"));
  ASSERT_TRUE(editor.click("from/the block's text"));
  // Choosing the block's text stores an empty column name.
  EXPECT_EQ(block().image->column, "");
}

TEST_F(ImagesTab, UndoWhileTypingARuleFieldStaysUndone) {
  rules_on_tier({rule("gold")});
  const std::size_t before = steps();
  ASSERT_TRUE(editor.click("rules/1/picture"));
  // Typed text goes to the block during the frame, so Ctrl+Z can undo it while the field still has
  // the keyboard.
  editor.host.type(U"x");
  editor.frames();
  ASSERT_EQ(block().image->rules[0].image, "goldx");
  editor.key(GLFW_KEY_Z, platform::ModCtrl);
  EXPECT_EQ(block().image->rules[0].image, "gold");
  EXPECT_EQ(steps(), before);
  // Moving the keyboard to "otherwise" must not write the field's old "goldx" back over the undone
  // rule.
  ASSERT_TRUE(editor.click("otherwise"));
  editor.host.type(U"y");
  editor.frames();
  EXPECT_EQ(block().image->fallback, "y");
  EXPECT_EQ(block().image->rules[0].image, "gold") << "the undone text was not written back";
}

}  // namespace
}  // namespace corvane
