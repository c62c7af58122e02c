// Number fields: lengths shown with the decimals their unit needs, typed
// values stored as typed, and a plain click that starts typing.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "editor_support.hpp"
#include "gui/app/length_field.hpp"

namespace corvane {
namespace {

using app::length_text;
using app::shown_length;
using app::stored_length;

TEST(LengthText, DecimalsByUnitTrailingZerosDropped) {
  struct Case {
    double shown;
    Unit unit;
    std::string_view text;
  };
  const Case cases[] = {
      {85, Unit::Mm, "85"},
      {84.99999999999999, Unit::Mm, "85"},
      {85.5, Unit::Mm, "85.5"},
      {12.345678, Unit::Mm, "12.35"},
      {0.004, Unit::Mm, "0"},
      {-0.004, Unit::Mm, "0"},  // never "-0"
      {-3.25, Unit::Mm, "-3.25"},
      {1.2345, Unit::Cm, "1.235"},
      {8.5, Unit::In, "8.5"},
      {0.125, Unit::In, "0.125"},
      {0.0625, Unit::In, "0.063"},
      {595.28, Unit::Pt, "595.28"},
      {240.944881, Unit::Pt, "240.94"},
  };
  for (const auto& c : cases) EXPECT_EQ(length_text(c.shown, c.unit), c.text) << c.shown;
}

// Whatever is typed in a unit is stored so that it shows again as typed.
TEST(LengthText, TypedValuesShowAgainAsTyped) {
  const Unit all[] = {Unit::Pt, Unit::Mm, Unit::Cm, Unit::In};
  const double typed[] = {0, 0.01, 3, 10, 55, 85, 210, 297, 0.125, 1999.99};
  for (const Unit unit : all) {
    for (const double value : typed) {
      const std::string expected = length_text(value, unit);
      EXPECT_EQ(length_text(shown_length(stored_length(value, unit), unit), unit), expected) << value;
    }
  }
}

// The example projects are drawn in millimetres and store the exact points.
TEST(LengthText, ExampleCardReadsInWholeMillimetres) {
  for (const char* name : {"examples/cards/cards.corv.json", "examples/badges/badges.corv.json"}) {
    const auto project = model::open_project(std::string(CORVANE_SOURCE_DIR) + "/" + name);
    ASSERT_TRUE(project) << name;
    ASSERT_TRUE(project->instance) << name;
    const auto mm = [](double points) { return length_text(shown_length(points, Unit::Mm), Unit::Mm); };
    EXPECT_EQ(mm(project->instance->width), "85") << name;
    EXPECT_EQ(mm(project->instance->height), "55") << name;
    EXPECT_EQ(mm(project->layout.margins.top), "10") << name;
    EXPECT_EQ(project->instance->width, stored_length(85, Unit::Mm)) << name;
    EXPECT_EQ(project->layout.margins.left, stored_length(10, Unit::Mm)) << name;
  }
}

struct LengthFieldInput : ::testing::Test {
  Editor editor{std::nullopt, 1400};
  void SetUp() override {
    editor.app.sidebar_tab = SidebarTab::Layout;
    editor.app.display_unit = Unit::Mm;
    editor.app.doc.project.layout.margins.top = stored_length(10, Unit::Mm);
    editor.frames();
  }
  double top() const { return editor.app.doc.project.layout.margins.top; }
};

TEST_F(LengthFieldInput, AClickStartsTypingAndTheTypedValueIsStoredAsTyped) {
  ASSERT_TRUE(editor.click("T"));
  editor.host.type(U"12.3456");  // the field opens with its text selected
  editor.key(GLFW_KEY_ENTER);
  EXPECT_EQ(top(), stored_length(12.3456, Unit::Mm));
  EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "Enter ends the typing";
}

// A number typed a digit a frame is one undo step, as any typing is; a pause
// of a second begins the next.
TEST_F(LengthFieldInput, ANumberTypedIsOneUndoStep) {
  const std::size_t before = editor.app.doc.undo_stack.size();
  ASSERT_TRUE(editor.click("T"));
  for (char32_t c : std::u32string(U"12.5")) {
    editor.host.type(std::u32string(1, c));
    editor.frames();
  }
  EXPECT_EQ(top(), stored_length(12.5, Unit::Mm));
  EXPECT_EQ(editor.app.doc.undo_stack.size(), before + 1);
  for (int i = 0; i < 70; ++i) editor.frame();  // more than a second
  editor.host.type(U"5");
  editor.frames();
  EXPECT_EQ(top(), stored_length(12.55, Unit::Mm));
  EXPECT_EQ(editor.app.doc.undo_stack.size(), before + 2);
  editor.key(GLFW_KEY_ENTER);
  editor.app.undo();
  EXPECT_EQ(top(), stored_length(12.5, Unit::Mm));
  editor.app.undo();
  EXPECT_EQ(top(), stored_length(10, Unit::Mm));
}

TEST_F(LengthFieldInput, ADragMovesOffAWholeNumberInTheUnitsSteps) {
  const auto field = editor.host.items().find("T");
  ASSERT_TRUE(field);
  // One pointer event a frame, as a hand gives them.
  editor.host.mouse_move(field->cx(), field->cy());
  editor.host.mouse_button(0, true);
  editor.frame();
  for (int step = 1; step <= 5; ++step) {
    editor.host.mouse_move(field->cx() + 4.0f * step, field->cy());
    editor.frame();
  }
  editor.host.mouse_button(0, false);
  editor.frames();
  const double shown = shown_length(top(), Unit::Mm);
  EXPECT_GT(shown, 10.5) << "a drag from a whole number does not stick to whole numbers";
  EXPECT_EQ(stored_length(app::rounded_length(shown, Unit::Mm), Unit::Mm), top()) << "dragged to a hundredth";
  EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "a drag does not start typing";
  EXPECT_GT(editor.app.doc.undo_stack.size(), 1u) << "a drag is no typing: a step per frame it moved";
}

}  // namespace
}  // namespace corvane
