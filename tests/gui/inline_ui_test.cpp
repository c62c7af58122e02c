#include "gui/inline_ui.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <memory>
#include <set>

#include "editor_support.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/canvas/live_layout.hpp"
#include "gui/doc.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/input.hpp"
#include "gui/theme.hpp"

namespace corvane {
namespace {

// The editor on a saved project whose one text block is edited in place.
struct InlineEditor {
  TempDir dir;
  std::unique_ptr<Editor> editor;
  platform::HeadlessHost& host;
  App& app;

  explicit InlineEditor(const std::string& text)
      : editor(open(dir, text)), host(editor->host), app(editor->app) {
    app.data_preview = false;
    app.selection = 0;
    app.inline_edit = InlineSession{0};
    frames();
  }
  static std::unique_ptr<Editor> open(const TempDir& dir, const std::string& text) {
    Project p = app::starter_project();
    Block block = canvas::new_text_block("block1", Rect{20, 20, 200, 80});
    block.text = text;
    p.blocks = {block};
    EXPECT_TRUE(model::save_project(p, dir / "job.corv.json"));
    return std::make_unique<Editor>(dir / "job.corv.json");
  }
  const std::string& text() const { return app.doc.project.blocks.at(0).text; }
  void frames() { editor->frames(); }
  void key(int key, int mods = 0) { editor->key(key, mods); }
  void type(std::u32string_view typed) {
    host.type(typed);
    frames();
  }
};

TEST(InlineUiTest, KeysEditThePiecesAndKeepTheMarkup) {
  {
    InlineEditor e("Hello");
    e.key(GLFW_KEY_HOME);
    e.key(GLFW_KEY_RIGHT);
    e.key(GLFW_KEY_RIGHT);
    e.type(U"X");
    EXPECT_EQ(e.text(), "HeXllo");
    ASSERT_TRUE(e.app.inline_edit);
    EXPECT_EQ(e.app.inline_edit->caret, 3u);
    EXPECT_EQ(e.app.inline_edit->anchor, 3u);
  }
  {
    InlineEditor e("[b]Hi[/b]");
    e.key(GLFW_KEY_END);
    e.type(U"!");
    EXPECT_EQ(e.text(), "[b]Hi![/b]");
  }
  {
    InlineEditor e("Dear {{Name}}");
    e.key(GLFW_KEY_END);
    e.key(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(e.text(), "Dear ");
  }
  {
    InlineEditor e("ab");
    e.key(GLFW_KEY_END);
    e.type(U"[x");
    EXPECT_EQ(e.text(), "ab\\[x");
    EXPECT_EQ(inline_edit::pieces(e.text()).size(), 4u);
  }
  {
    InlineEditor e("[b]Hi[/b]");
    e.key(GLFW_KEY_A, platform::ModCommand);
    e.type(U"Z");
    EXPECT_EQ(e.text(), "[b]Z[/b]");
  }
}

// Typed text means the same however the frames split it: braces typed in one
// burst open a placeholder as they do typed a key a frame; a pasted "{{"
// stays text.
TEST(InlineUiTest, TypedBracesMakeAPlaceholderInOneFrameOrMany) {
  for (const bool burst : {true, false}) {
    SCOPED_TRACE(burst ? "one burst" : "a key a frame");
    InlineEditor e("Hi ");
    e.key(GLFW_KEY_END);
    if (burst) {
      e.host.type_keys(U"{{name}}!");
      e.editor->frame();
      e.editor->frame();
    } else {
      for (const char32_t c : std::u32string_view(U"{{name}}!")) e.type(std::u32string(1, c));
    }
    EXPECT_EQ(e.text(), "Hi {{name}}!");
  }
  InlineEditor e("Hi ");
  e.key(GLFW_KEY_END);
  e.host.set_clipboard("{{name}}");
  e.key(GLFW_KEY_V, platform::ModCommand);
  EXPECT_EQ(e.text(), "Hi \\{{name}}");
}

TEST(InlineUiTest, ShiftSelectsAndAPlainArrowCollapsesFromTheCaret) {
  InlineEditor e("Hello");
  e.key(GLFW_KEY_END);
  e.key(GLFW_KEY_LEFT, platform::ModShift);
  e.key(GLFW_KEY_LEFT, platform::ModShift);
  ASSERT_TRUE(e.app.inline_edit);
  EXPECT_EQ(e.app.inline_edit->caret, 3u);
  EXPECT_EQ(e.app.inline_edit->anchor, 5u);
  EXPECT_EQ(e.app.text_selection, (std::pair<std::size_t, std::size_t>{3, 5}));
  e.key(GLFW_KEY_LEFT);
  EXPECT_EQ(e.app.inline_edit->caret, 2u);
  EXPECT_EQ(e.app.inline_edit->anchor, 2u);
}

TEST(InlineUiTest, UpAndDownMoveBetweenRows) {
  InlineEditor e("Ab\nCd");
  e.key(GLFW_KEY_END);
  e.key(GLFW_KEY_UP);
  e.type(U"X");
  EXPECT_EQ(e.text(), "AbX\nCd");
  e.key(GLFW_KEY_HOME);
  e.key(GLFW_KEY_DOWN);
  e.type(U"Y");
  EXPECT_EQ(e.text(), "AbX\nYCd");
}

TEST(InlineUiTest, TypingThatGoesOnIsOneUndoStep) {
  InlineEditor e("");
  e.type(U"ab");  // both characters arrive in one frame
  e.type(U"c");
  e.key(GLFW_KEY_BACKSPACE);
  e.type(U"d");
  EXPECT_EQ(e.text(), "abd");
  for (int i = 0; i < 70; ++i) e.editor->frame();  // a pause of more than a second
  e.type(U"e");
  e.key(GLFW_KEY_HOME);  // a caret jump
  e.type(U"f");
  EXPECT_EQ(e.text(), "fabde");
  e.app.undo();
  EXPECT_EQ(e.text(), "abde");
  e.app.undo();
  EXPECT_EQ(e.text(), "abd");
  e.app.undo();
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.app.doc.undo_stack.empty());
}

TEST(InlineUiTest, DeleteAndBackspaceNeverDeleteTheEditedBlock) {
  InlineEditor e("ab");
  e.key(GLFW_KEY_HOME);
  e.key(GLFW_KEY_DELETE);
  e.key(GLFW_KEY_DELETE);
  e.key(GLFW_KEY_DELETE);
  e.key(GLFW_KEY_BACKSPACE);
  ASSERT_EQ(e.app.doc.project.blocks.size(), 1u);
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.app.inline_edit);
}

TEST(InlineUiTest, ClipboardCopiesCutsAndPastesShownText) {
  InlineEditor e("[b]Hi[/b] {{Name}}");
  e.key(GLFW_KEY_A, platform::ModCommand);
  e.key(GLFW_KEY_C, platform::ModCommand);
  EXPECT_EQ(e.host.clipboard(), "Hi {{Name}}");
  EXPECT_EQ(e.text(), "[b]Hi[/b] {{Name}}");

  e.key(GLFW_KEY_END);
  e.key(GLFW_KEY_LEFT, platform::ModShift);
  e.key(GLFW_KEY_X, platform::ModCommand);
  EXPECT_EQ(e.host.clipboard(), "{{Name}}");
  EXPECT_EQ(e.text(), "[b]Hi[/b] ");

  e.host.set_clipboard("[c]");
  e.key(GLFW_KEY_V, platform::ModCommand);
  EXPECT_EQ(e.text(), "[b]Hi[/b] \\[c]");

  // Without a selection a cut copies nothing and takes the piece before the caret.
  e.key(GLFW_KEY_X, platform::ModCommand);
  EXPECT_EQ(e.host.clipboard(), "[c]");
  EXPECT_EQ(e.text(), "[b]Hi[/b] \\[c");
}

TEST(InlineUiTest, EscapeTheDataPreviewOrAMissingBlockEndTheEdit) {
  {
    InlineEditor e("Hi");
    e.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(e.app.inline_edit);
  }
  {
    InlineEditor e("Hi");
    e.app.data_preview = true;
    e.frames();
    EXPECT_FALSE(e.app.inline_edit);
  }
  {
    InlineEditor e("Hi");
    e.app.inline_edit = InlineSession{4};
    e.frames();
    EXPECT_FALSE(e.app.inline_edit);
  }
}

// The double click that opens the editor leaves the caret at the start and
// selects nothing, so a key typed at once never replaces the whole text; a
// double click inside the open editor selects all.
TEST(InlineUiTest, OpeningDoubleClickSelectsNothingAndASecondOneSelectsAll) {
  InlineEditor e("Hello");
  e.app.inline_edit.reset();
  e.frames();
  const float z = e.app.instance_zoom;
  const float x = e.app.instance_pan.x + 60 * z, y = e.app.instance_pan.y + 40 * z;
  e.host.click(x, y);
  e.host.click(x, y);
  e.frames();
  ASSERT_TRUE(e.app.inline_edit);
  EXPECT_EQ(e.app.inline_edit->caret, e.app.inline_edit->anchor);
  e.host.click(x, y);
  e.host.click(x, y);
  e.frames();
  ASSERT_TRUE(e.app.inline_edit);
  EXPECT_EQ(e.app.inline_edit->anchor, 0u);
  EXPECT_EQ(e.app.inline_edit->caret, 5u);
}

// The edited text's sizes follow the zoom, its fonts must not: a font built
// per zoom step rebuilt the font atlas at every step and grew it until the
// toolkit's packer failed.
TEST(InlineUiTest, ZoomingAsksForNoNewFonts) {
  InlineEditor e("[b]Bold[/b], [i]italic[/i] and [size=20]larger[/size] text");
  ASSERT_TRUE(e.editor->settle_fonts());
  for (int step = 0; step < 12; ++step) {
    e.app.zoom_by(step < 6 ? 1.1f : 1 / 1.3f);
    e.editor->frame();
    EXPECT_FALSE(e.host.fonts().dirty() || e.host.fonts().building()) << "at zoom " << e.app.instance_zoom;
  }
  EXPECT_TRUE(e.app.inline_edit);
}

// A text block two rows of 11-point text high above a barcode block, the text
// block open for editing.
struct OverflowCase {
  std::string_view name;
  Overflow overflow;
  double rotation;  // the editor shows the block upright whatever its turn
};

constexpr Rect words_rect{20, 20, 200, 30};
constexpr Rect code_rect{10, 56, 220, 80};
const Color words_colour{Color::Rgb{0.8, 0.1, 0.1}};

std::unique_ptr<Editor> open_above_barcode(const TempDir& dir, const OverflowCase& c) {
  Project p = app::starter_project();
  Block words = canvas::new_text_block("words", words_rect);
  words.overflow = c.overflow;
  words.rotation_deg = c.rotation;
  words.color = words_colour;
  Block code = canvas::new_text_block("code", code_rect);
  code.text = "CV-20481";
  code.barcode = Barcode{Symbology::Code128};
  p.blocks = {words, code};
  EXPECT_TRUE(model::save_project(p, dir / "job.corv.json"));
  auto editor = std::make_unique<Editor>(dir / "job.corv.json");
  editor->app.data_preview = false;
  editor->app.selection = 0;
  editor->app.inline_edit = InlineSession{0};
  editor->frames();
  return editor;
}

platform::ItemRect on_screen(const App& app, const Rect& r) {
  const float z = app.instance_zoom;
  const float x = app.instance_pan.x + float(r.x) * z, y = app.instance_pan.y + float(r.y) * z;
  return {x, y, x + float(r.width) * z, y + float(r.height) * z};
}

constexpr float slack = 1;  // the toolkit rounds a text's position to whole points

bool within(const platform::ItemRect& inner, const platform::ItemRect& outer) {
  return inner.x0 >= outer.x0 - slack && inner.x1 <= outer.x1 + slack && inner.y0 >= outer.y0 - slack &&
         inner.y1 <= outer.y1 + slack;
}

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Whether the last frame drew anything in one of `colours` over `area`, as far
// as the rectangles that clip it let it show.
bool drawn_over(const platform::ItemRect& area, std::initializer_list<ImU32> colours) {
  const ImDrawData& data = *ImGui::GetDrawData();
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        float x0 = cmd.ClipRect.x, y0 = cmd.ClipRect.y, x1 = cmd.ClipRect.z, y1 = cmd.ClipRect.w;
        float min_x = FLT_MAX, min_y = FLT_MAX, max_x = -FLT_MAX, max_y = -FLT_MAX;
        bool coloured = false;
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& v = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i + k)])];
          coloured = coloured || std::find(colours.begin(), colours.end(), v.col) != colours.end();
          min_x = std::min(min_x, v.pos.x), max_x = std::max(max_x, v.pos.x);
          min_y = std::min(min_y, v.pos.y), max_y = std::max(max_y, v.pos.y);
        }
        x0 = std::max({x0, min_x, area.x0 + slack}), x1 = std::min({x1, max_x, area.x1 - slack});
        y0 = std::max({y0, min_y, area.y0 + slack}), y1 = std::min({y1, max_y, area.y1 - slack});
        if (coloured && x0 < x1 && y0 < y1) return true;
      }
    }
  }
  return false;
}

// Typing past the bottom of a block that cannot grow: the editor keeps the
// caret and the row being typed inside the block, scrolling the text up
// within it, and draws nothing of its own over the barcode below.
TEST(InlineUiTest, TheCaretAndItsRowStayInsideAnOverflowingBlock) {
  const OverflowCase cases[] = {
      {"shrinking to its minimum", Overflow{Overflow::Shrink{11}}, 0},
      {"clipping", Overflow{Overflow::Clip{}}, 0},
      {"clipping, turned a quarter", Overflow{Overflow::Clip{}}, 90},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto editor = open_above_barcode(dir, c);
    App& app = editor->app;
    for (const std::u32string_view line : {U"one", U"two", U"three", U"four"}) {
      editor->host.type(line);
      editor->frames();
      editor->key(GLFW_KEY_ENTER);
    }
    editor->host.type(U"Q");
    editor->frames();
    ASSERT_EQ(app.doc.project.blocks[0].text, "one\ntwo\nthree\nfour\nQ");
    ASSERT_TRUE(app.inline_edit);

    const platform::ItemRect block = on_screen(app, words_rect);
    const auto caret = editor->host.items().find("inline-caret");
    ASSERT_TRUE(caret);
    EXPECT_TRUE(within(*caret, block)) << "caret at y " << caret->y0 << ".." << caret->y1 << ", block "
                                       << block.y0 << ".." << block.y1;

    // The row being typed, "Q", is drawn whole inside the block, beside the caret.
    const ImGuiWindow* canvas = ImGui::FindWindowByName("##canvas");
    ASSERT_TRUE(canvas);
    int typed_row = 0;
    for (const platform::DrawnText& text : editor->host.items().texts) {
      if (text.text != "Q" || text.draw_list != canvas->DrawList) continue;
      ++typed_row;
      EXPECT_TRUE(within(text.bounds, text.clip)) << "Q at y " << text.bounds.y0 << ", clipped at " << text.clip.y1;
      EXPECT_TRUE(within(text.clip, block)) << "the editor's text is clipped at y " << text.clip.y1 << ", below "
                                            << block.y1;
      EXPECT_LT(caret->y0, text.bounds.cy());
      EXPECT_GT(caret->y1, text.bounds.cy());
    }
    EXPECT_EQ(typed_row, 1);

    const Palette palette = Palette::make(theme::current_dark());
    EXPECT_FALSE(drawn_over(on_screen(app, code_rect), {u32(palette.accent), u32(canvas::live_colour(words_colour))}));
  }
}

// The pointer meets the text where it is shown, scrolled; ending the edit
// gives the block back to the live layout, which shows what prints.
TEST(InlineUiTest, ScrolledTextIsClickedWhereItShowsAndEndingTheEditShowsItAsItPrints) {
  TempDir dir;
  const auto editor = open_above_barcode(dir, {"clipping", Overflow{Overflow::Clip{}}, 0});
  editor->host.type(U"one\ntwo\nthree\nfour\nQ");
  editor->frames();
  const platform::ItemRect block = on_screen(editor->app, words_rect);
  editor->host.click(block.x0 + 1, block.y1 - 2);  // left of the Q, on the block's last shown row
  editor->frames();
  ASSERT_TRUE(editor->app.inline_edit);
  EXPECT_EQ(editor->app.inline_edit->caret, 19u);

  editor->key(GLFW_KEY_ESCAPE);
  ASSERT_FALSE(editor->app.inline_edit);
  const ImGuiWindow* canvas = ImGui::FindWindowByName("##canvas");
  ASSERT_TRUE(canvas);
  std::set<std::string> live;
  for (const platform::DrawnText& text : editor->host.items().texts)
    if (text.draw_list == canvas->DrawList) live.insert(text.text);
  EXPECT_TRUE(live.contains("one")) << "the first line, as it prints";
  EXPECT_FALSE(live.contains("Q")) << "a line the block clips";
  EXPECT_FALSE(editor->host.items().find("inline-caret"));
}

// Where the row of the edited text that holds `glyph` stands below the
// block's top, in instance points (the editor draws its text a glyph at a
// time); none when the last frame did not draw it whole inside the block.
std::optional<float> row_in_block(const Editor& editor, std::string_view glyph) {
  const ImGuiWindow* canvas = ImGui::FindWindowByName("##canvas");
  const platform::ItemRect block = on_screen(editor.app, words_rect);
  for (const platform::DrawnText& text : editor.host.items().texts) {
    if (text.text != glyph || !canvas || text.draw_list != canvas->DrawList) continue;
    if (!within(text.bounds, block) || !within(text.bounds, text.clip)) return std::nullopt;
    return (text.bounds.y0 - block.y0) / editor.app.instance_zoom;
  }
  return std::nullopt;
}

// Scrolled text keeps its place in the block from frame to frame and from
// zoom to zoom above actual size: moving the caret to a row already shown
// moves no row, and zooming keeps each row where it stood in the instance.
TEST(InlineUiTest, ScrolledRowsStayPutAcrossFramesAndZooms) {
  TempDir dir;
  const auto editor = open_above_barcode(dir, {"clipping", Overflow{Overflow::Clip{}}, 0});
  App& app = editor->app;
  app.zoom_by(2 / app.instance_zoom);
  editor->frames();
  editor->host.type(U"one\ntwo\nthree\nfour\nQ");
  editor->frames();
  editor->key(GLFW_KEY_UP);
  editor->key(GLFW_KEY_UP);  // the caret on "three", scrolled to the block's top
  const auto three = row_in_block(*editor, "h");
  const auto four = row_in_block(*editor, "f");
  ASSERT_TRUE(three && four) << "the two rows about the caret are not both shown at zoom 2";
  editor->key(GLFW_KEY_DOWN);  // to "four", already shown
  editor->frames();
  EXPECT_EQ(row_in_block(*editor, "h"), three) << "a caret moved to a row already shown scrolled the text";
  EXPECT_EQ(row_in_block(*editor, "f"), four);
  app.zoom_by(1.5f);
  editor->frames();
  ASSERT_FLOAT_EQ(app.instance_zoom, 3);
  const auto three_at_3 = row_in_block(*editor, "h");
  const auto four_at_3 = row_in_block(*editor, "f");
  ASSERT_TRUE(three_at_3 && four_at_3) << "zooming to 3 scrolled the caret's rows out of the block";
  EXPECT_NEAR(*three_at_3, *three, slack) << "zooming moved the rows within the block";
  EXPECT_NEAR(*four_at_3, *four, slack);
}

// Spaces do not wrap a row, so typed past the block's right edge they would
// carry the caret out of it.
TEST(InlineUiTest, SpacesPastTheRightEdgeKeepTheCaretInside) {
  TempDir dir;
  const auto editor = open_above_barcode(dir, {"clipping", Overflow{Overflow::Clip{}}, 0});
  editor->host.type(U"word" + std::u32string(120, U' '));
  editor->frames();
  ASSERT_EQ(editor->app.doc.project.blocks[0].text, "word" + std::string(120, ' '));
  const auto caret = editor->host.items().find("inline-caret");
  ASSERT_TRUE(caret);
  const platform::ItemRect block = on_screen(editor->app, words_rect);
  EXPECT_TRUE(within(*caret, block)) << "caret at x " << caret->x0 << ", block to " << block.x1;
  EXPECT_GT(caret->x0, block.cx());
}

TEST(InlineUiTest, TheTextScrollsJustEnoughToShowTheCaretsRow) {
  struct Case {
    std::string_view what;
    float scroll, row_top, row_bottom, height, text_height, expected;
  };
  const Case cases[] = {
      {"text that fits", 0, 20, 30, 40, 30, 0},
      {"a row below the block", 0, 40, 50, 30, 50, 20},
      {"a row already shown", 20, 20, 30, 30, 50, 20},
      {"a row above the shown part", 20, 10, 20, 30, 50, 10},
      {"a row taller than the block", 0, 20, 60, 30, 60, 20},
      {"text shortened since", 40, 30, 40, 30, 50, 20},
      {"text that fits again", 40, 0, 10, 30, 20, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(inline_ui::scroll_to_row(c.scroll, c.row_top, c.row_bottom, c.height, c.text_height), c.expected)
        << c.what;
}

TEST(InlineUiTest, TheCaretLineIsDrawnWithinTheBlock) {
  const rich_text::Rect box{100, 50, 200, 30};
  struct Case {
    std::string_view what;
    rich_text::Rect caret, drawn;
  };
  const Case cases[] = {
      {"inside", {150, 55, 0, 20}, {149, 55, 2, 20}},
      {"on the left edge", {100, 55, 0, 20}, {100, 55, 2, 20}},
      {"past the right edge", {340, 55, 0, 20}, {298, 55, 2, 20}},
      {"a row taller than the block", {150, 40, 0, 60}, {149, 50, 2, 30}},
      {"below the block", {150, 90, 0, 20}, {149, 80, 2, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_ui::caret_within(c.caret, box, 2), c.drawn) << c.what;
  EXPECT_EQ(inline_ui::caret_within({150, 55, 0, 20}, {100, 50, 1, 30}, 2), (rich_text::Rect{100, 55, 1, 20}))
      << "a block narrower than the caret";
}

TEST(InlineUiTest, PiecePositionsAndSelectionsInTheBlockText) {
  const std::vector<std::size_t> bounds{0, 5, 9};
  struct Case {
    std::size_t shown, position;
  };
  for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{7, 1}, Case{8, 2}, Case{20, 2}})
    EXPECT_EQ(inline_ui::nearest_position(bounds, c.shown), c.position) << c.shown;

  const auto pieces = inline_edit::pieces("a[b]bc[/b]");
  EXPECT_EQ(inline_ui::position_of_source(pieces, 1), 1u);
  EXPECT_EQ(inline_ui::position_of_source(pieces, 10), 3u);
  EXPECT_EQ(inline_ui::source_selection(pieces, 1, 3), (std::pair<std::size_t, std::size_t>{4, 6}));
  EXPECT_EQ(inline_ui::source_selection(pieces, 3, 3), (std::pair<std::size_t, std::size_t>{6, 6}));
  EXPECT_EQ(inline_ui::source_selection({}, 0, 0), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(InlineUiTest, PieceFormatsFollowTheBlockAndTheirOwnStyle) {
  Block block = canvas::new_text_block("b", Rect{0, 0, 100, 50});
  block.size_pt = 10;
  block.color = Color{Color::Cmyk{0, 1, 1, 0.5}};
  block.letter_spacing = 1;
  const Rgba field{1, 2, 3, 4};
  const auto format = [&](std::string_view text, float zoom) {
    return inline_ui::piece_format(inline_edit::pieces(text).at(0), block, zoom, {"face-1", 1}, field);
  };

  const rich_text::Format plain = format("a", 2);
  EXPECT_FLOAT_EQ(plain.size, 20);
  EXPECT_EQ(plain.colour, (Rgba{140, 24, 25, 255}));  // C0 M100 Y100 K50 through the press profile
  EXPECT_FLOAT_EQ(plain.letter_spacing, 2);
  EXPECT_FLOAT_EQ(plain.line_height, 24);
  EXPECT_EQ(plain.family, "face-1");
  EXPECT_EQ(plain.underline, 0);
  EXPECT_EQ(plain.background, (Rgba{0, 0, 0, 0}));

  EXPECT_FLOAT_EQ(format("[size=150%]a[/size]", 1).size, 15);
  EXPECT_FLOAT_EQ(format("[size=8]a[/size]", 1).size, 8);
  EXPECT_EQ(format("[color=#ff0000]a[/color]", 1).colour, (Rgba{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(format("[u]a[/u]", 1).underline, 0.7f);
  EXPECT_FLOAT_EQ(format("[u]a[/u]", 4).underline, 2.4f);
  EXPECT_EQ(format("{{Name}}", 1).background, field);

  block.line_height = LineHeight{LineHeight::Absolute{14}};
  EXPECT_FLOAT_EQ(format("a", 2).line_height, 28);

  // The toolkit sizes a face from descender to ascender: a face 1.25 em high
  // is asked for at 1.25 times its em, its lines and underline unchanged.
  const auto tall = inline_ui::piece_format(inline_edit::pieces("[u]a[/u]").at(0), block, 2, {"face-1", 1.25}, field);
  EXPECT_FLOAT_EQ(tall.size, 25);
  EXPECT_FLOAT_EQ(tall.line_height, 28);
  EXPECT_FLOAT_EQ(tall.underline, 1.2f);
}

TEST(InlineUiTest, TallTextStartsAtTheBlockTop) {
  EXPECT_FLOAT_EQ(inline_ui::text_top(VAlign::Middle, 100, 20, 30), 100);
  EXPECT_FLOAT_EQ(inline_ui::text_top(VAlign::Middle, 100, 20, 10), 105);
  EXPECT_FLOAT_EQ(inline_ui::text_top(VAlign::Bottom, 100, 20, 10), 110);
}

}  // namespace
}  // namespace corvane
