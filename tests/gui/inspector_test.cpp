// The inspector: restyling a selection, the commit rule (one undo step per
// frame of change, none for a deleted block), out-of-range values corrected
// once, the disabled span-size field, the Block tab's rows.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

#include "core/units.hpp"
#include "editor_support.hpp"
#include "gui/app/block_rows_model.hpp"
#include "gui/app/block_text_job.hpp"
#include "gui/app/images_model.hpp"
#include "gui/app/number_field.hpp"
#include "gui/app/restyle.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/rich_text_field.hpp"

namespace corvane {
namespace {

struct RestyleCase {
  std::string_view name;
  std::string_view text;
  // a and b are byte offsets into the marked-up text, tags and braces included; 5 in "Hi
  // {{Name}}!" falls inside the opening braces.
  std::size_t a, b;
  StyleEdit edit;
  std::string_view expected;
  std::size_t start, end;  // the selection afterwards
};

// For "ab[i]cd[/i]" with 2 to 6, offset 2 lies before the tag and lands on c, and 6 lies between c
// and d, so only c is underlined and the italic span is split around it, with c at 8 to 9
// afterwards.
TEST(Restyle, SelectionsOverShownCharacters) {
  const RestyleCase cases[] = {
      {"ends inside a placeholder: it is taken whole", "Hi {{Name}}!", 0, 5, restyle::toggle('b', false),
       "[b]Hi {{Name}}[/b]!", 3, 14},
      {"starts inside a placeholder: it is left", "Hi {{Name}}!", 5, 12, restyle::toggle('b', false),
       "Hi {{Name}}[b]![/b]", 14, 15},
      {"edge before a tag falls on the next character", "ab[i]cd[/i]", 2, 6, restyle::toggle('u', false),
       "ab[i][u]c[/u][/i][i]d[/i]", 8, 9},
      {"a bold selection loses its bold", "[b]Hi[/b] you", 3, 5, restyle::toggle('b', true), "Hi you", 0, 2},
      {"clear removes all six", "[b][i][u][size=20][color=#FF0000][font=Georgia]Hi", 0, 50, restyle::clear(), "Hi",
       0, 2},
      {"reset keeps bold and font", "[b][font=Georgia][size=20][color=#FF0000]Hi", 0, 45,
       restyle::reset_size_and_colour(), "[font=Georgia][b]Hi[/b][/font]", 17, 19},
      {"a font for the selection", "Hi you", 3, 6, restyle::set_family("Georgia"), "Hi [font=Georgia]you[/font]",
       17, 20},
      {"(block font) removes the span's font", "[font=Georgia]Hi[/font]", 0, 23, restyle::set_family(std::nullopt),
       "Hi", 0, 2},
      {"a size in points", "Hi", 0, 1, restyle::set_size(20), "[size=20]H[/size]i", 9, 10},
  };
  for (const RestyleCase& c : cases) {
    const auto restyled = restyle::apply(c.text, c.a, c.b, c.edit);
    // The case name goes with every message so a failure names its row.
    ASSERT_TRUE(restyled) << c.name;
    EXPECT_EQ(restyled->text, c.expected) << c.name;
    EXPECT_EQ(restyled->start, c.start) << c.name;
    EXPECT_EQ(restyled->end, c.end) << c.name;
  }
}

TEST(Restyle, SelectionOfTagCharactersOnlyChangesNothing) {
  // A selection over tag characters only, or an empty one, gives no result at all rather than
  // unchanged text.
  EXPECT_FALSE(restyle::apply("[b]Hi[/b]", 0, 3, restyle::toggle('b', false)));
  EXPECT_FALSE(restyle::apply("[b]Hi[/b]", 5, 9, restyle::clear()));
  EXPECT_FALSE(restyle::apply("Hi", 1, 1, restyle::clear()));
}

TEST(Restyle, ShownSpanSize) {
  // No span size gives the block's 12; a relative 1.5 gives 12 × 1.5 = 18; points are taken as
  // they are.
  EXPECT_EQ(restyle::shown_size(std::nullopt, 12), 12);
  EXPECT_EQ(restyle::shown_size(SpanSize{SpanSize::Relative{1.5}}, 12), 18);
  EXPECT_EQ(restyle::shown_size(SpanSize{SpanSize::Points{20}}, 12), 20);
}

TEST(NumberField, RangeCorrectionOnlyWhileEnabled) {
  // A correction is returned only for an out-of-range value in an enabled field: 500 clamps to
  // 400, 0.5 to 1, 12 needs none, and a disabled field reports none even at 500.
  EXPECT_EQ(app::range_correction(500, 1, 400, true), 400);
  EXPECT_EQ(app::range_correction(0.5, 1, 400, true), 1);
  EXPECT_EQ(app::range_correction(12, 1, 400, true), std::nullopt);
  EXPECT_EQ(app::range_correction(500, 1, 400, false), std::nullopt);
}

TEST(BlockRows, ShownAndStoredValues) {
  // An absolute leading is shown as a factor of the size: 18 on 12 gives 1.5; on size 0 the factor
  // is 100.
  EXPECT_EQ(app::leading_factor(LineHeight{LineHeight::Absolute{18}}, 12), 1.5);
  EXPECT_EQ(app::leading_factor(LineHeight{LineHeight::Multiple{1.2}}, 12), 1.2);
  EXPECT_EQ(app::leading_factor(LineHeight{LineHeight::Absolute{1}}, 0), 100);

  EXPECT_EQ(app::font_field_text(FontRef{FontRef::Family{"Georgia"}}), "Georgia");
  EXPECT_EQ(app::font_field_text(FontRef{FontRef::File{"/fonts/a.ttf", 2}}), "/fonts/a.ttf");

  const Overflow shrink{Overflow::Shrink{9}};
  // Choice 0 is Shrink and keeps an existing shrink's minimum of 9, while coming from Clip it
  // starts at 6; choices 1 to 3 are Clip, Visible and Error.
  EXPECT_EQ(app::chosen_overflow(shrink, 0), shrink);
  EXPECT_EQ(app::chosen_overflow(shrink, 1), Overflow{Overflow::Clip{}});
  EXPECT_EQ(app::chosen_overflow(Overflow{Overflow::Clip{}}, 0), Overflow{Overflow::Shrink{6}});
  EXPECT_EQ(app::chosen_overflow(shrink, 2), Overflow{Overflow::Visible{}});
  EXPECT_EQ(app::chosen_overflow(shrink, 3), Overflow{Overflow::Error{}});

  EXPECT_TRUE(app::at_angle(90, 90));
  EXPECT_FALSE(app::at_angle(90.001, 90));

  // Pages are stored from 0 and shown from 1: shown 3 is stored 2, and 0.2 stores 0.
  EXPECT_EQ(app::shown_page(0), 1);
  EXPECT_EQ(app::stored_page(3), 2u);
  EXPECT_EQ(app::stored_page(0.2), 0u);
}

TEST(BlockTextJob, PlaceholdersTagsAndText) {
  const Palette palette = Palette::make(true);
  // The sections follow the byte ranges of the text: "[b]" 0 to 3, "Hi" 3 to 5, "[/b]" 5 to 9, the
  // space 9 to 10 and "{{Name}}" 10 to 18.
  const rich_text::Job job = app::block_text_job("[b]Hi[/b] {{Name}}", 200, 12, 13, palette);
  EXPECT_EQ(job.wrap_width, 200);
  struct Expected {
    std::size_t start, end;
    std::string_view family;
    float size;
    Rgba colour, background;
  };
  const Expected expected[] = {
      {0, 3, "monospace", 13 * 0.78f, palette.faint_text, {0, 0, 0, 0}},
      {3, 5, "preview-bold", 13, palette.text, {0, 0, 0, 0}},
      {5, 9, "monospace", 13 * 0.78f, palette.faint_text, {0, 0, 0, 0}},
      {9, 10, "", 13, palette.text, {0, 0, 0, 0}},
      {10, 18, "", 13, palette.accent, {10, 132, 255, 26}},
  };
  ASSERT_EQ(job.sections.size(), std::size(expected));
  for (std::size_t i = 0; i < job.sections.size(); ++i) {
    const rich_text::Section& s = job.sections[i];
    EXPECT_EQ(s.start, expected[i].start) << i;
    EXPECT_EQ(s.end, expected[i].end) << i;
    EXPECT_EQ(s.format.family, expected[i].family) << i;
    EXPECT_FLOAT_EQ(s.format.size, expected[i].size) << i;
    EXPECT_EQ(s.format.colour, expected[i].colour) << i;
    EXPECT_EQ(s.format.background, expected[i].background) << i;
  }
}

TEST(BlockTextJob, EmptyTextTakesTheBodySize) {
  // Empty text has no sections; the base format still carries the 13-point body size and the
  // palette's text colour.
  const rich_text::Job job = app::block_text_job("", 100, 12, 13, Palette::make(false));
  EXPECT_TRUE(job.sections.empty());
  EXPECT_EQ(job.base.size, 13);
  EXPECT_EQ(job.base.colour, Palette::make(false).text);
}

// The editor with one block selected whose text and fields the test sets.
struct Inspecting : Editor {
  // Selects block 0 and draws frames so the Block tab is on screen before the test acts.
  Inspecting() {
    app.selection = 0;
    frames();
  }
  Block& block() { return app.doc.project.blocks[0]; }
  std::size_t steps() const { return app.doc.undo_stack.size(); }
  // The Block tab is taller than the window: its last rows are reached by
  // scrolling the inspector to its end.
  void scroll_to_end() {
    host.mouse_move(1300, 500);
    host.wheel(-100);
    frames();
  }
  // Changes the live block as a file would have it, outside the history.
  void load(auto&& change) {
    // Edits the block in place without commit, so any undo step seen afterwards comes from the
    // frame's own corrections.
    change(block());
    frames();
  }
};

TEST(Inspector, EmptyStateHasNoTabStrip) {
  Editor editor;
  // With no selection the inspector draws no tab strip; selecting block 0 brings it back.
  editor.app.selection.reset();
  editor.frames();
  EXPECT_FALSE(editor.host.items().find("inspector/Block"));
  editor.app.selection = 0;
  editor.frames();
  EXPECT_TRUE(editor.host.items().find("inspector/Block"));
}

TEST(Inspector, TabsSwitchOnClick) {
  Inspecting editor;
  ASSERT_TRUE(editor.click("inspector/Barcode"));
  EXPECT_EQ(editor.app.inspector_tab, InspectorTab::Barcode);
  // Clicking the tab that is already open keeps it open.
  ASSERT_TRUE(editor.click("inspector/Barcode"));
  EXPECT_EQ(editor.app.inspector_tab, InspectorTab::Barcode);
  ASSERT_TRUE(editor.click("inspector/Block"));
  EXPECT_EQ(editor.app.inspector_tab, InspectorTab::Block);
}

TEST(Inspector, UnchangedFramesTouchNothing) {
  Inspecting editor;
  const auto revision = editor.app.doc.revision;
  // A frame without input changes neither the revision nor the history.
  editor.frames();
  EXPECT_EQ(editor.app.doc.revision, revision);
  EXPECT_EQ(editor.steps(), 0u);
}

TEST(StepSizes, FewSizesCoverEverySpan) {
  struct Case {
    float size, base, built;
  };
  // A size maps to the nearest step at or above it, the steps being 13 multiplied or divided by
  // 1.25: 12 goes to 13, 10 to 10.4, 28.6 past 25.39 to 31.74, and 0 stays 0.
  const Case cases[] = {
      {13, 13, 13},         {13.5f, 13, 16.25f},  {16.25f, 13, 16.25f},     {12, 13, 13},
      {10.4f, 13, 10.4f},   {10, 13, 10.4f},      {28.6f, 13, 31.738281f},  {0, 13, 0},
      {13 * 1.25f * 1.25f * 1.0000001f, 13, 13 * 1.25f * 1.25f},
  };
  for (const Case& c : cases) EXPECT_NEAR(rich_text::stepped_size(c.size, c.base), c.built, 1e-3) << c.size;
}

// Every new font size builds an atlas: spans in twenty sizes must not bring
// twenty of them. Sizes 8 to 27 step from the body's 13 by 1.25 to six sizes
// beside it, each built at most once.
TEST(Inspector, SpanSizesShareAFewFonts) {
  Inspecting editor;
  editor.app.commit([](Project& p) { p.blocks[0].size_pt = 12; });
  // settle_fonts has to succeed once before the count is read, so the block's own font is not
  // counted among the span sizes.
  ASSERT_TRUE(editor.settle_fonts());
  const int before = editor.host.fonts().generation();
  // Size 8 rises to 8.32 and size 27 to 31.74, the lowest and highest of the six steps.
  for (int size = 8; size < 28; ++size) {
    editor.load([&](Block& b) { b.text = "[size=" + std::to_string(size) + "]word[/size] body"; });
    ASSERT_TRUE(editor.settle_fonts());
  }
  EXPECT_LE(editor.host.fonts().generation() - before, 6);
}

TEST(Inspector, OutOfRangeValuesCorrectedOnceAsOneStep) {
  Inspecting editor;
  // All four values are out of range when loaded; one frame corrects them together as a single
  // undo step.
  editor.load([](Block& b) {
    b.rotation_deg = 400;
    b.size_pt = 0.5;
    b.line_height = LineHeight{LineHeight::Multiple{9}};
    b.overflow = Overflow{Overflow::Shrink{0}};
  });
  EXPECT_EQ(editor.steps(), 1u);
  EXPECT_EQ(editor.block().rotation_deg, 360);
  EXPECT_EQ(editor.block().size_pt, 1);
  EXPECT_EQ(editor.block().line_height, LineHeight{LineHeight::Multiple{4}});
  EXPECT_EQ(editor.block().overflow, Overflow{Overflow::Shrink{1}});
  // A further frame finds nothing left to correct and adds no step.
  editor.frames();
  EXPECT_EQ(editor.steps(), 1u);
}

TEST(Inspector, AbsoluteLeadingOutOfRangeBecomesAMultiple) {
  Inspecting editor;
  editor.load([](Block& b) {
    b.size_pt = 12;
    // 60 points of leading on 12-point text is a factor of 5, above the limit of 4, so it is
    // stored as the multiple 4.
    b.line_height = LineHeight{LineHeight::Absolute{60}};
  });
  EXPECT_EQ(editor.block().line_height, LineHeight{LineHeight::Multiple{4}});
  EXPECT_EQ(editor.steps(), 1u);
}

TEST(Inspector, DeleteBlockCommitsNothingElseOfItsFrame) {
  Inspecting editor;
  // "Delete block" is among the Block tab's last rows and is found only after scrolling.
  editor.scroll_to_end();
  const auto at = editor.host.items().find("Delete block");
  ASSERT_TRUE(at);
  editor.host.mouse_move(at->cx(), at->cy());
  editor.host.mouse_button(0, true);
  editor.frames();
  // The row correction and the click land in the same frame.
  editor.block().rotation_deg = 400;
  editor.host.mouse_button(0, false);
  // A single frame, so the release and the correction of 400 fall in the same frame.
  editor.frame();
  EXPECT_TRUE(editor.app.doc.project.blocks.empty());
  EXPECT_FALSE(editor.app.selection);
  ASSERT_EQ(editor.steps(), 1u);
  editor.app.undo();
  // Undo brings the block back with its uncorrected 400, showing the correction was never
  // committed.
  EXPECT_EQ(editor.block().rotation_deg, 400);
}

TEST(Inspector, StyleButtonsRestyleTheSelectionOneStepEach) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = "[b]Hi[/b] you"; });
  // The selection 3 to 13 covers "Hi" inside the bold tags and the plain " you", so B makes the
  // whole of it bold.
  editor.app.text_selection = std::pair<std::size_t, std::size_t>{3, 13};
  ASSERT_TRUE(editor.click("B"));
  EXPECT_EQ(editor.block().text, "[b]Hi you[/b]");
  EXPECT_EQ(editor.steps(), 1u);
  // The new selection spans "Hi you" inside the new tags, 3 to 9, with the caret at its end.
  EXPECT_EQ(editor.app.text_selection, (std::pair<std::size_t, std::size_t>{3, 9}));
  EXPECT_EQ(editor.app.text_cursor, 9u);

  // The selection is now wholly bold, so the second click removes the bold.
  ASSERT_TRUE(editor.click("B"));
  EXPECT_EQ(editor.block().text, "Hi you");
  EXPECT_EQ(editor.steps(), 2u);
}

TEST(Inspector, StyleWithoutSelectionAsksForOne) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = "Hi"; });
  // An empty selection, 1 to 1, makes the button set the status message and change nothing.
  editor.app.text_selection = std::pair<std::size_t, std::size_t>{1, 1};
  ASSERT_TRUE(editor.click("I"));
  EXPECT_EQ(editor.app.status, "select some text first");
  EXPECT_EQ(editor.block().text, "Hi");
  EXPECT_EQ(editor.steps(), 0u);
}

// A disabled field reporting its correction would restyle in every frame and
// keep "select some text first" on the status line.
TEST(Inspector, CaretInAnOversizedSpanChangesNothing) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = "[size=500]Big[/size]"; });
  editor.app.status = "saved";
  // The caret rests inside the 500-point span with nothing selected, so the size field is disabled
  // and reports no correction.
  editor.app.text_selection = std::pair<std::size_t, std::size_t>{11, 11};
  editor.frames();
  EXPECT_EQ(editor.app.status, "saved");
  EXPECT_EQ(editor.steps(), 0u);

  // Selecting "Big", bytes 10 to 13 after the 10-byte opening tag, enables the field, which brings
  // 500 down to 400 in one step.
  editor.app.text_selection = std::pair<std::size_t, std::size_t>{10, 13};
  editor.frames();
  EXPECT_EQ(editor.block().text, "[size=400]Big[/size]");
  EXPECT_EQ(editor.steps(), 1u);
}

TEST(Inspector, ChoicesAndTurnButtonsMakeOneStepEach) {
  Inspecting editor;
  editor.load([](Block& b) {
    b.rotation_deg = 90;
    b.overflow = Overflow{Overflow::Clip{}};
  });
  // Clicking the angle the block already has still counts as one step.
  ASSERT_TRUE(editor.click("90\xC2\xB0"));
  EXPECT_EQ(editor.steps(), 1u);
  ASSERT_TRUE(editor.click("0\xC2\xB0"));
  EXPECT_EQ(editor.block().rotation_deg, 0);
  EXPECT_EQ(editor.steps(), 2u);

  // The minimum-size row appears only once the overflow is Shrink.
  EXPECT_FALSE(editor.host.items().find("min size"));
  ASSERT_TRUE(editor.click("overflow/Shrink"));
  EXPECT_EQ(editor.block().overflow, Overflow{Overflow::Shrink{6}});
  EXPECT_TRUE(editor.host.items().find("min size"));
  ASSERT_TRUE(editor.click("block-align-h/Centre"));
  EXPECT_EQ(editor.block().align_h, HAlign::Center);
  // Four clicks, four steps, counting the click on the angle already set.
  EXPECT_EQ(editor.steps(), 4u);
}

TEST(Inspector, SideRowOnlyForTwoSidedOutput) {
  Inspecting editor;
  EXPECT_FALSE(editor.host.items().find("side/Back"));
  // The block is left unchanged; only the output's duplex setting, set next, makes the side row
  // appear.
  editor.load([](Block&) {});
  editor.app.doc.project.output.duplex = Duplex::LongEdge;
  editor.frames();
  editor.scroll_to_end();
  ASSERT_TRUE(editor.click("side/Back"));
  EXPECT_EQ(editor.block().side, Side::Back);
}

TEST(Inspector, TypedTextIsOneStepAndHandsOverTheCaretInCharacters) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = "H\xC3\xA9llo"; });
  ASSERT_TRUE(editor.click("block-text"));
  editor.host.type(U"x");
  editor.frames();
  EXPECT_EQ(editor.block().text, "H\xC3\xA9llox");
  EXPECT_EQ(editor.steps(), 1u);
  // The caret is counted in characters, not bytes: the text is now seven bytes long but the caret
  // sits at 6.
  EXPECT_EQ(editor.app.text_cursor, 6u);
  EXPECT_EQ(editor.app.text_selection, (std::pair<std::size_t, std::size_t>{6, 6}));
}

// Typing that goes on in one field is one undo step, however many frames it
// takes; a pause of a second, a caret moved by hand or another edit begins
// the next. The pause is timed by the toolkit's clock, which the headless
// host advances by a sixtieth of a second per frame.
// Types `text` a key a frame, as a user does.
void type_a_key_a_frame(Inspecting& editor, std::u32string_view text) {
  for (char32_t c : text) {
    editor.host.type(std::u32string(1, c));
    editor.frames();
  }
}

// Frames without input for more than a second of the toolkit's clock.
void pause_over_a_second(Inspecting& editor) {
  // 70 frames at a sixtieth of a second each come to about 1.17 seconds, past the one-second
  // pause.
  for (int i = 0; i < 70; ++i) editor.frame();
}

// Types "abc" into the focused field, one step; "d" after a pause, a second
// step; "e" after Home moved the caret, a third. `value` reads the field's
// text off the block; it held `start`.
template <class Value>
void type_through_a_pause_and_a_caret_jump(Inspecting& editor, const std::string& start, Value value) {
  type_a_key_a_frame(editor, U"abc");
  EXPECT_EQ(value(editor.block()), start + "abc");
  EXPECT_EQ(editor.steps(), 1u);

  pause_over_a_second(editor);
  editor.host.type(U"d");
  editor.frames();
  EXPECT_EQ(editor.steps(), 2u);

  editor.key(GLFW_KEY_HOME);  // the caret jumps
  editor.host.type(U"e");
  editor.frames();
  // Home put the caret at the start, so "e" lands before the earlier text.
  EXPECT_EQ(value(editor.block()), "e" + start + "abcd");
  EXPECT_EQ(editor.steps(), 3u);
}

TEST(Inspector, TypingThatGoesOnIsOneStep) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = "Hi"; });
  ASSERT_TRUE(editor.click("block-text"));
  type_through_a_pause_and_a_caret_jump(editor, "Hi", [](const Block& b) { return b.text; });

  // The commit is step 4 and the "f" typed after it is step 5, although no pause came between.
  editor.app.commit([](Project& p) { p.bleed += 1; });  // another edit
  editor.host.type(U"f");
  editor.frames();
  EXPECT_EQ(editor.steps(), 5u);

  // The first three undos remove "f", the bleed change and the "e" step, leaving the text from
  // before the jump.
  editor.app.undo();
  editor.app.undo();
  editor.app.undo();
  EXPECT_EQ(editor.block().text, "Hiabcd");
  editor.app.undo();
  EXPECT_EQ(editor.block().text, "Hiabc");
  editor.app.undo();
  EXPECT_EQ(editor.block().text, "Hi");
}

// The one-line text fields of the Block and Images tabs, each typed into as
// a user would: a word is one undo step, a pause of a second or a caret moved
// by hand begins the next, and an undo while the field has the keyboard
// stays undone.
struct TypedField {
  std::string_view label;
  InspectorTab tab;
  std::string (*value)(const Block&);
};

TEST(Inspector, TypingInEveryOneLineFieldIsOneStepUntilAPauseOrACaretJump) {
  const TypedField fields[] = {
      {"id", InspectorTab::Block, [](const Block& b) { return b.id; }},
      {"font", InspectorTab::Block,
       [](const Block& b) { return std::get<FontRef::Family>(b.font.kind).name; }},
      {"rules/1/value", InspectorTab::Images,
       [](const Block& b) { return std::string(b.image->rules[0].test.first_operand()); }},
      {"rules/1/picture", InspectorTab::Images, [](const Block& b) { return b.image->rules[0].image; }},
      {"rules/2/from", InspectorTab::Images,
       [](const Block& b) { return std::string(b.image->rules[1].test.first_operand()); }},
      {"rules/2/to", InspectorTab::Images,
       [](const Block& b) { return std::string(app::second_operand(b.image->rules[1].test)); }},
      {"otherwise", InspectorTab::Images, [](const Block& b) { return b.image->fallback; }},
  };
  // Each field gets a fresh editor, so its step counts start from zero.
  for (const TypedField& field : fields) {
    SCOPED_TRACE(field.label);
    Inspecting editor;
    editor.app.inspector_tab = field.tab;
    editor.load([](Block& b) {
      b.id = "n";
      b.font = FontRef{FontRef::Family{"Sans"}};
      b.image = app::fresh_picture();
      b.image->column = "Tier";
      // Rule 2's range 1 to 9 gives the "from" and "to" fields a value to type after.
      b.image->rules = {ImageRule{Comparison{Comparison::Equals{"g"}}, "p"},
                        ImageRule{Comparison{Comparison::Between{"1", "9"}}, "q"}};
      b.image->fallback = "o";
    });
    const std::string start = field.value(editor.block());
    ASSERT_TRUE(editor.click(field.label));
    type_through_a_pause_and_a_caret_jump(editor, start, field.value);

    // The first Ctrl+Z, made while the field still has the keyboard, undoes the "e" step; the
    // frames after it check that the field does not restore it.
    editor.key(GLFW_KEY_Z, platform::ModCtrl);
    editor.frames();
    EXPECT_EQ(field.value(editor.block()), start + "abcd") << "the field wrote its text back over the undo";
    editor.key(GLFW_KEY_Z, platform::ModCtrl);
    editor.key(GLFW_KEY_Z, platform::ModCtrl);
    EXPECT_EQ(field.value(editor.block()), start);
    // Three undos in all empty the history back to the loaded values.
    EXPECT_EQ(editor.steps(), 0u);
  }
}

// A paragraph typed into the field takes one step of the history, so the
// layout steps before it stay within reach.
TEST(Inspector, AParagraphKeepsTheEarlierStepsInTheHistory) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = ""; });
  editor.app.commit([](Project& p) { p.layout.gap.x = 40; });
  ASSERT_TRUE(editor.click("block-text"));
  // 200 characters at one frame each take about 3.3 seconds with no pause of a second between
  // keys.
  const std::u32string paragraph(200, U'w');
  for (char32_t c : paragraph) {
    editor.host.type(std::u32string(1, c));
    editor.frame();
  }
  editor.frames();
  ASSERT_EQ(editor.block().text, std::string(200, 'w'));
  editor.app.undo();
  EXPECT_EQ(editor.block().text, "");
  // The second undo reaches the gap commit made before the typing, restoring 18.
  editor.app.undo();
  EXPECT_EQ(editor.app.doc.project.layout.gap.x, 18);
}

// Restyling writes the live block while the field may hold the old text;
// the field must not write that back.
TEST(Inspector, FocusedFieldKeepsARestyleOfTheLiveText) {
  Inspecting editor;
  editor.load([](Block& b) { b.text = "Hi"; });
  ASSERT_TRUE(editor.click("block-text"));
  app::restyle_selection(editor.app, 0, restyle::toggle('b', false));  // no selection: nothing
  editor.app.text_selection = std::pair<std::size_t, std::size_t>{0, 2};
  // With 0 to 2 selected the restyle writes "[b]Hi[/b]" straight to the block while the focused
  // field still holds "Hi".
  app::restyle_selection(editor.app, 0, restyle::toggle('b', false));
  editor.frames();
  EXPECT_EQ(editor.block().text, "[b]Hi[/b]");
  EXPECT_EQ(editor.steps(), 1u);
}

TEST(Inspector, UndoWhileTypingInAFieldStaysUndone) {
  Inspecting editor;
  editor.load([](Block& b) { b.id = "name"; });
  ASSERT_TRUE(editor.click("id"));
  editor.host.type(U"x");
  editor.frames();
  ASSERT_EQ(editor.block().id, "namex");
  editor.key(GLFW_KEY_Z, platform::ModCtrl);
  EXPECT_EQ(editor.block().id, "name");
  EXPECT_EQ(editor.steps(), 0u);
  // The undone typing moves to the redo stack.
  EXPECT_EQ(editor.app.doc.redo_stack.size(), 1u);
}

TEST(Inspector, TypingIntoTheFontFieldOfAFileFontNamesAFamily) {
  Inspecting editor;
  editor.load([](Block& b) { b.font = FontRef{FontRef::File{"/f.ttf", 0}}; });
  ASSERT_TRUE(editor.click("font"));
  editor.host.type(U"x");
  editor.frames();
  const auto* family = std::get_if<FontRef::Family>(&editor.block().font.kind);
  ASSERT_TRUE(family);
  // The field shows the file's path, so typing "x" names the family "/f.ttfx", seven bytes long.
  EXPECT_EQ(family->name.size(), 7u);
  EXPECT_EQ(editor.steps(), 1u);
}

TEST(Inspector, PageBindingUnderAThreePageTemplate) {
  Inspecting editor;
  editor.app.template_pages = 3;
  editor.load([](Block& b) { b.page = 5; });
  // Page 5 lies beyond a three-page template, so the first frame moves it to the last page, 2, as
  // one step.
  EXPECT_EQ(editor.block().page, 2u);
  EXPECT_EQ(editor.steps(), 1u);
  editor.scroll_to_end();
  ASSERT_TRUE(editor.click("every page"));
  EXPECT_FALSE(editor.block().page);
  ASSERT_TRUE(editor.click("every page"));
  // Ticking "every page" again binds the block to template_page_for_record(), making three steps
  // with the correction.
  EXPECT_EQ(editor.block().page, editor.app.template_page_for_record());
  EXPECT_EQ(editor.steps(), 3u);
}

TEST(Inspector, NoVersionRowUnderAOnePageTemplate) {
  Inspecting editor;
  editor.app.template_pages = 1;
  editor.load([](Block& b) { b.page = 5; });
  // With one page there is no row and nothing to correct, so page 5 stays.
  EXPECT_FALSE(editor.host.items().find("every page"));
  EXPECT_EQ(editor.block().page, 5u);
  EXPECT_EQ(editor.steps(), 0u);
}

TEST(Inspector, GeometryIsEditedInTheDisplayUnit) {
  Inspecting editor;
  editor.app.display_unit = Unit::Mm;
  // x is stored in points; this sets it to 10 millimetres.
  editor.load([](Block& b) { b.rect.x = units::points_per_unit(Unit::Mm) * 10; });
  const auto at = editor.host.items().find("x");
  ASSERT_TRUE(at);
  editor.host.mouse_move(at->cx(), at->cy());
  editor.host.mouse_button(0, true);
  editor.frames();
  // 40 points of pointer travel at 0.25 mm each add 10 mm, taking x from 10 to 20.
  editor.host.mouse_move(at->cx() + 40, at->cy());
  editor.frames();
  editor.host.mouse_button(0, false);
  editor.frames();
  // 0.25 mm per point of pointer travel.
  EXPECT_NEAR(editor.block().rect.x / units::points_per_unit(Unit::Mm), 20, 1e-9);
}

}  // namespace
}  // namespace corvane
