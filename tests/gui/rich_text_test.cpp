#include "gui/rich_text.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/platform/headless.hpp"
#include "gui/platform/input.hpp"
#include "gui/rich_text_field.hpp"
#include "gui/theme.hpp"

namespace corvane::rich_text {
namespace {

// Every character half its size wide; rows as tall as the size, the baseline
// at three quarters.
class FixedWidth final : public Measurer {
public:
  FontMetrics metrics(const Format& format) override { return {format.size, format.size * 0.75f}; }
  float advance(const Format& format, char32_t) override { return format.size / 2; }
};

Format sized(float size) {
  Format format;
  format.size = size;
  return format;
}

Job job_of(std::string text, float wrap = no_wrap, std::vector<Section> sections = {}) {
  Job job;
  job.text = std::move(text);
  job.base = sized(10);
  job.wrap_width = wrap;
  job.sections = std::move(sections);
  return job;
}

Layout lay(const Job& job) {
  FixedWidth measurer;
  return layout(job, measurer);
}

using Span = std::pair<std::size_t, std::size_t>;

std::vector<Span> row_spans(const Layout& layout) {
  std::vector<Span> spans;
  for (const Row& row : layout.rows) spans.emplace_back(row.start, row.end);
  return spans;
}

TEST(RichTextLayout, WrapsAtSpacesLongWordsAndLineFeeds) {
  struct Case {
    std::string text;
    float wrap;
    std::vector<Span> rows;
  };
  const Case cases[] = {
      {"hello world", 30, {{0, 6}, {6, 11}}},
      {"hello world", 60, {{0, 11}}},
      {"abc def", 15, {{0, 4}, {4, 7}}},                // a word that fits exactly stays
      {"a  b", 10, {{0, 3}, {3, 4}}},                   // spaces hang at the row's end
      {"abcdefghij", 20, {{0, 4}, {4, 8}, {8, 10}}},    // a word wider than the row is cut
      {"ab cdefghij", 20, {{0, 3}, {3, 7}, {7, 11}}},
      {"ab\ncd", no_wrap, {{0, 3}, {3, 5}}},
      {"ab\n", no_wrap, {{0, 3}, {3, 3}}},              // the row after a final line feed
      {"\n\n", no_wrap, {{0, 1}, {1, 2}, {2, 2}}},
      {"", no_wrap, {{0, 0}}},
      {"abc", 1, {{0, 1}, {1, 2}, {2, 3}}},             // at least one character per row
      {"ça va", 15, {{0, 3}, {3, 5}}},                  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(row_spans(lay(job_of(c.text, c.wrap))), c.rows) << c.text << " at " << c.wrap;
}

TEST(RichTextLayout, RowHeightIsTheTallestFormatsAndBaselinesLineUp) {
  const Layout mixed = lay(job_of("ab\ncd", no_wrap, {{1, 2, sized(20)}}));
  ASSERT_EQ(mixed.rows.size(), 2u);
  EXPECT_EQ(mixed.rows[0].height, 20);
  EXPECT_EQ(mixed.rows[0].ascent, 15);
  EXPECT_EQ(mixed.glyphs[0].y, 7.5f);  // the small glyph sits on the large one's baseline
  EXPECT_EQ(mixed.glyphs[1].y, 0);
  EXPECT_EQ(mixed.glyphs[1].x, 5);
  EXPECT_EQ(mixed.glyphs[2].x, 15);
  EXPECT_EQ(mixed.rows[1].y, 20);
  EXPECT_EQ(mixed.rows[1].height, 10);
  EXPECT_EQ(mixed.height, 30);
  EXPECT_EQ(mixed.width, 15);

  // Empty rows take the height of the text before them, or the base's.
  EXPECT_EQ(lay(job_of("ab\n", no_wrap, {{0, 3, sized(16)}})).rows[1].height, 16);
  EXPECT_EQ(lay(job_of("", no_wrap)).height, 10);

  Format leading = sized(10);
  leading.line_height = 14;
  const Layout spaced = lay(job_of("a\nb", no_wrap, {{0, 3, leading}}));
  EXPECT_EQ(spaced.rows[1].y, 14);
  EXPECT_EQ(spaced.glyphs[0].y, 2);  // the font centred in its line height
}

TEST(RichTextLayout, LetterSpacingWidensEveryAdvance) {
  Format spaced = sized(10);
  spaced.letter_spacing = 1;
  const Layout laid = lay(job_of("abcd", 18, {{0, 4, spaced}}));
  EXPECT_EQ(row_spans(laid), (std::vector<Span>{{0, 3}, {3, 4}}));
  EXPECT_EQ(laid.glyphs[2].x, 12);
}

TEST(RichTextLayout, AlignsRowsWithinTheWrapWidthOrTheWidestRow) {
  struct Case {
    std::string text;
    float wrap;
    Align align;
    std::vector<float> lefts;
  };
  const Case cases[] = {
      {"ab\nabcd", 40, Align::Left, {0, 0}},
      {"ab\nabcd", 40, Align::Center, {15, 10}},
      {"ab\nabcd", 40, Align::Right, {30, 20}},
      {"ab\nabcd", no_wrap, Align::Center, {5, 0}},
      {"ab\nabcd", no_wrap, Align::Right, {10, 0}},
      {"abc def", 20, Align::Right, {5, 5}},  // the wrap space does not count
  };
  for (const Case& c : cases) {
    Job job = job_of(c.text, c.wrap);
    job.align = c.align;
    const Layout laid = lay(job);
    std::vector<float> lefts;
    for (const Row& row : laid.rows) lefts.push_back(row.x);
    EXPECT_EQ(lefts, c.lefts) << c.text << " align " << int(c.align);
    EXPECT_EQ(laid.glyphs[laid.rows.back().start].x, c.lefts.back());
  }
}

TEST(RichTextLayout, NearestCharacterForAPoint) {
  struct Case {
    std::string text;
    float wrap;
    float x, y;
    std::size_t index;
  };
  const Case cases[] = {
      {"ab\ncd", no_wrap, -5, -5, 0},     // before the first
      {"ab\ncd", no_wrap, 100, 100, 5},   // after the last
      {"ab\ncd", no_wrap, 100, 5, 2},     // never after the line feed
      {"ab\ncd", no_wrap, 7, 5, 1},
      {"ab\ncd", no_wrap, 7.5f, 5, 1},    // a tie takes the lower
      {"ab\ncd", no_wrap, 3, 15, 4},
      {"ab\ncd", no_wrap, 3, 10, 4},      // a row's top edge belongs to it
      {"ab\ncd", no_wrap, 3, 9.9f, 1},
      {"abc def", 20, 100, 5, 3},         // before the wrap space
      {"abcdefgh", 20, 100, 5, 4},        // a cut word: the row's end
      {"ab\n", no_wrap, 50, 15, 3},       // the empty last row
      {"", no_wrap, 20, 20, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(index_at(lay(job_of(c.text, c.wrap)), c.x, c.y), c.index) << c.text << " at " << c.x << "," << c.y;
}

TEST(RichTextLayout, CaretRectangles) {
  struct Case {
    std::string text;
    float wrap;
    std::vector<Section> sections;
    std::size_t index;
    Rect rect;
  };
  const Case cases[] = {
      {"ab\ncd", no_wrap, {}, 0, {0, 0, 0, 10}},
      {"ab\ncd", no_wrap, {}, 2, {10, 0, 0, 10}},   // before the line feed
      {"ab\ncd", no_wrap, {}, 3, {0, 10, 0, 10}},
      {"ab\ncd", no_wrap, {}, 5, {10, 10, 0, 10}},
      {"ab\ncd", no_wrap, {}, 99, {10, 10, 0, 10}},  // past the end: the end
      {"abc def", 20, {}, 4, {0, 10, 0, 10}},       // after a wrap: the next row
      {"ab\n", no_wrap, {}, 3, {0, 10, 0, 10}},
      {"", no_wrap, {}, 0, {0, 0, 0, 10}},
      {"ab\ncd", no_wrap, {{3, 5, sized(20)}}, 4, {10, 10, 0, 20}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(caret_rect(lay(job_of(c.text, c.wrap, c.sections)), c.index), c.rect) << c.text << " @" << c.index;

  Job centred = job_of("ab", 40);
  centred.align = Align::Center;
  EXPECT_EQ(caret_rect(lay(centred), 0).x, 15);
}

TEST(RichTextLayout, RowUpAndDownKeepTheXAcrossSizes) {
  // Row 0 at size 10 (5 wide), row 1 at size 20 (10 wide).
  const Layout laid = lay(job_of("abcd\nefgh", no_wrap, {{5, 9, sized(20)}}));
  struct Case {
    std::size_t from;
    int rows;
    float x;
    std::size_t to;
  };
  const Case cases[] = {
      {2, 1, 10, 6},   // x 10 lands between e and f
      {7, -1, 20, 4},  // x 20 is the end of row 0, before its line feed
      {8, -1, 30, 4},  // past a shorter row: its end
      {1, -1, 5, 0},   // above the first row: the start
      {6, 1, 10, 9},   // below the last row: the end
      {0, 1, 14, 6},   // the nearer boundary (10, not 20)
      {2, 2, 10, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(vertical(laid, c.from, c.rows, c.x), c.to) << c.from << " by " << c.rows;
}

TEST(RichTextLayout, RowEdgesForHomeAndEnd) {
  const Layout laid = lay(job_of("ab\ncd efgh", 25));  // rows "ab\n", "cd ", "efgh"
  struct Case {
    std::size_t index, first, last;
  };
  const Case cases[] = {{1, 0, 2}, {2, 0, 2}, {3, 3, 5}, {6, 6, 10}, {10, 6, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(row_first(laid, c.index), c.first) << c.index;
    EXPECT_EQ(row_last(laid, c.index), c.last) << c.index;
  }
}

TEST(RichTextLayout, WordsForADoubleClick) {
  const Layout laid = lay(job_of("ab, çd2 {{x}}"));
  using Range = std::pair<std::size_t, std::size_t>;
  struct Case {
    std::size_t index;
    Range word;
  };
  const Case cases[] = {{0, {0, 2}}, {1, {0, 2}}, {2, {0, 2}}, {3, {3, 3}},
                        {5, {4, 7}}, {7, {4, 7}}, {10, {10, 11}}, {99, {13, 13}}};
  for (const Case& c : cases) EXPECT_EQ(word_at(laid, c.index), c.word) << c.index;
}

TEST(RichTextLayout, SelectionRectanglesPerRow) {
  const Layout wrapped = lay(job_of("abc def", 20));
  EXPECT_EQ(selection_rects(wrapped, 2, 6), (std::vector<Rect>{{10, 0, 10, 10}, {0, 10, 10, 10}}));
  EXPECT_EQ(selection_rects(wrapped, 3, 3), std::vector<Rect>{});
  const Layout broken = lay(job_of("ab\n\ncd", no_wrap));
  // Line feeds cover nothing, so the empty middle row gets no rectangle.
  EXPECT_EQ(selection_rects(broken, 1, 5), (std::vector<Rect>{{5, 0, 5, 10}, {0, 20, 5, 10}}));
}

TEST(RichTextLayout, LaterSectionsWinAndUncoveredTextTakesTheBase) {
  const Layout laid = lay(job_of("abcd", no_wrap, {{0, 3, sized(20)}, {1, 2, sized(12)}, {3, 99, sized(40)}}));
  std::vector<float> sizes;
  for (const Glyph& glyph : laid.glyphs) sizes.push_back(laid.formats[glyph.format].size);
  EXPECT_EQ(sizes, (std::vector<float>{20, 12, 20, 40}));
  const Layout partial = lay(job_of("abc", no_wrap, {{1, 2, sized(20)}}));
  EXPECT_EQ(partial.formats[partial.glyphs[2].format].size, 10);
}

TEST(RichTextLayout, TextFormatOfThePieceModel) {
  inline_edit::TextFormat piece;
  piece.family = "preview-bold";
  piece.size = 15.5;
  piece.colour = {1, 2, 3, 255};
  piece.background = {0, 15, 31, 31};
  piece.underline_width = 1;
  const Format format = from_text_format(piece);
  EXPECT_EQ(format.family, "preview-bold");
  EXPECT_EQ(format.size, 15.5f);
  EXPECT_EQ(format.colour, (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(format.background, (Rgba{0, 15, 31, 31}));
  EXPECT_EQ(format.underline, 1);
}


// The field alone in a window of a headless host, with a button beside it to
// take the pointer elsewhere.
class FieldFrames {
public:
  explicit FieldFrames(std::string initial) : text(std::move(initial)) {
    theme::use_fonts(&host.fonts());
    run();
  }
  ~FieldFrames() { theme::use_fonts(nullptr); }

  void run() { host.frames(body); }
  void pause() {
    for (int i = 0; i < 30; ++i) host.frame(body);
  }
  const platform::HeadlessHost::FrameFn body = [this](platform::Host& h) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("frame");
    if (place) set_cursor("text", *std::exchange(place, std::nullopt));
    result = field("text", text, layouter, h);
    if (result.changed) ++changes;
    ImGui::Button("elsewhere");
    platform::note_item("elsewhere");
    ImGui::End();
  };

  void key(int key, int mods = 0) {
    host.key(key, mods);
    run();
  }
  void type(std::u32string_view typed) {
    host.type(typed);
    run();
  }
  void click(std::string_view label) {
    ASSERT_TRUE(host.click(label)) << label;
    run();
  }
  std::optional<CursorRange> cursor() const { return result.cursor; }

  platform::HeadlessHost host;
  std::string text;
  FieldResult result;
  std::optional<CursorRange> place;  // set_cursor before the next frame's field
  int changes = 0;
  const Layouter layouter = [](std::string_view shown, float wrap) {
    Job job;
    job.text = std::string(shown);
    job.wrap_width = wrap;
    return job;
  };
};

TEST(RichTextField, TypingBackspaceAndLineFeeds) {
  FieldFrames f("");
  EXPECT_EQ(f.cursor(), std::nullopt);  // not focused yet
  f.type(U"ignored");
  EXPECT_EQ(f.text, "");

  f.click("text");
  ASSERT_TRUE(f.cursor());
  f.type(U"Hi ça");
  EXPECT_EQ(f.text, "Hi ça");
  EXPECT_EQ(f.cursor(), (CursorRange{5, 5}));
  f.key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(f.text, "Hi ç");  // a whole character, not its last byte
  f.key(GLFW_KEY_ENTER);
  f.type(U"x");
  EXPECT_EQ(f.text, "Hi ç\nx");
  EXPECT_GT(f.changes, 0);
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);  // so Delete and Backspace delete no block
}

TEST(RichTextField, ArrowsHomeEndAndRows) {
  FieldFrames f("Hello");
  f.click("text");  // the pointer right of the text: the caret at its end
  EXPECT_EQ(f.cursor(), (CursorRange{5, 5}));
  f.key(GLFW_KEY_HOME);
  f.type(U"X");
  f.key(GLFW_KEY_END);
  f.type(U"!");
  f.key(GLFW_KEY_LEFT);
  f.key(GLFW_KEY_LEFT);
  f.type(U"-");
  EXPECT_EQ(f.text, "XHell-o!");
  f.key(GLFW_KEY_RIGHT);
  f.key(GLFW_KEY_RIGHT);
  f.key(GLFW_KEY_RIGHT);  // stops at the end
  EXPECT_EQ(f.cursor(), (CursorRange{8, 8}));

  f.key(GLFW_KEY_ENTER);
  f.type(U"ab");
  f.key(GLFW_KEY_UP);  // the same column on the row above
  EXPECT_EQ(f.cursor(), (CursorRange{2, 2}));
  f.key(GLFW_KEY_DOWN);
  EXPECT_EQ(f.cursor(), (CursorRange{11, 11}));
  f.key(GLFW_KEY_HOME);  // the row's start, not the text's
  EXPECT_EQ(f.cursor(), (CursorRange{9, 9}));
  f.key(GLFW_KEY_HOME, platform::ModCommand);
  EXPECT_EQ(f.cursor(), (CursorRange{0, 0}));
}

TEST(RichTextField, UpAndDownKeepTheColumnThroughAShortRow) {
  FieldFrames f("abcdef\nab\nabcdef");
  f.click("text");  // below the text: its end, column 6
  EXPECT_EQ(f.cursor(), (CursorRange{16, 16}));
  f.key(GLFW_KEY_UP);
  EXPECT_EQ(f.cursor(), (CursorRange{9, 9}));  // the short row's end
  f.key(GLFW_KEY_UP);
  EXPECT_EQ(f.cursor(), (CursorRange{6, 6}));  // back in column 6
  f.key(GLFW_KEY_DOWN, platform::ModShift);
  EXPECT_EQ(f.cursor(), (CursorRange{6, 9}));
  f.key(GLFW_KEY_UP);  // any other move forgets the column
  f.key(GLFW_KEY_LEFT);
  f.key(GLFW_KEY_DOWN);
  EXPECT_EQ(f.cursor(), (CursorRange{9, 9}));
  f.key(GLFW_KEY_DOWN);
  EXPECT_EQ(f.cursor(), (CursorRange{15, 15}));  // column 5 now, not 6
}

TEST(RichTextField, ShiftSelectsAndTypingReplacesTheSelection) {
  FieldFrames f("Hello");
  f.click("text");
  f.key(GLFW_KEY_LEFT, platform::ModShift);
  f.key(GLFW_KEY_LEFT, platform::ModShift);
  EXPECT_EQ(f.cursor(), (CursorRange{5, 3}));
  f.key(GLFW_KEY_LEFT);  // collapses to the selection's start
  EXPECT_EQ(f.cursor(), (CursorRange{3, 3}));
  f.key(GLFW_KEY_END, platform::ModShift);
  f.type(U"X");
  EXPECT_EQ(f.text, "HelX");
  f.key(GLFW_KEY_HOME, platform::ModShift);
  f.key(GLFW_KEY_DELETE);
  EXPECT_EQ(f.text, "");
}

TEST(RichTextField, ClipboardThroughTheHost) {
  FieldFrames f("Hello world");
  f.click("text");
  f.key(GLFW_KEY_A, platform::ModCommand);
  EXPECT_EQ(f.cursor(), (CursorRange{0, 11}));
  f.key(GLFW_KEY_C, platform::ModCommand);
  EXPECT_EQ(f.host.clipboard(), "Hello world");
  EXPECT_EQ(f.text, "Hello world");

  f.key(GLFW_KEY_END);
  f.key(GLFW_KEY_LEFT, platform::ModShift);
  f.key(GLFW_KEY_X, platform::ModCommand);
  EXPECT_EQ(f.host.clipboard(), "d");
  EXPECT_EQ(f.text, "Hello worl");

  f.host.set_clipboard("a\r\nb");  // carriage returns are not kept
  f.key(GLFW_KEY_V, platform::ModCommand);
  EXPECT_EQ(f.text, "Hello worla\nb");
  EXPECT_EQ(f.cursor(), (CursorRange{13, 13}));

  f.key(GLFW_KEY_X, platform::ModCommand);  // nothing selected: nothing cut
  EXPECT_EQ(f.host.clipboard(), "a\r\nb");
  EXPECT_EQ(f.text, "Hello worla\nb");
}

TEST(RichTextField, ThePointerPlacesTheCaretAndDragsASelection) {
  FieldFrames f("Hello world");
  const auto frame = f.host.items().find("text");
  ASSERT_TRUE(frame);
  const float left = frame->x0 + ImGui::GetStyle().FramePadding.x;
  const float top = frame->y0 + ImGui::GetStyle().FramePadding.y + 2;
  f.host.click(left + 1, top);
  f.run();
  EXPECT_EQ(f.cursor(), (CursorRange{0, 0}));
  f.pause();  // so that the next press is no double click

  f.host.mouse_move(left, top);
  f.host.mouse_button(0, true);
  f.run();
  f.host.mouse_move(frame->x1 - 2, top);  // right of the text: its end
  f.run();
  f.host.mouse_button(0, false);
  f.run();
  EXPECT_EQ(f.cursor(), (CursorRange{0, 11}));
  f.key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(f.text, "");
}

TEST(RichTextField, ADoubleClickSelectsAWord) {
  FieldFrames f("Hello world");
  const auto frame = f.host.items().find("text");
  ASSERT_TRUE(frame);
  f.host.click(frame->cx(), frame->cy());
  f.host.click(frame->cx(), frame->cy());
  f.run();
  EXPECT_EQ(f.cursor(), (CursorRange{6, 11}));
  f.type(U"there");
  EXPECT_EQ(f.text, "Hello there");
}

TEST(RichTextField, EscapeAndAClickElsewhereLeaveTheField) {
  FieldFrames f("abc");
  f.click("text");
  ASSERT_TRUE(f.cursor());
  f.key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(f.cursor(), std::nullopt);
  f.type(U"x");
  EXPECT_EQ(f.text, "abc");

  f.click("text");
  ASSERT_TRUE(f.cursor());
  f.click("elsewhere");
  EXPECT_EQ(f.cursor(), std::nullopt);
  f.type(U"x");
  EXPECT_EQ(f.text, "abc");
  EXPECT_EQ(f.changes, 0);
}

TEST(RichTextField, TheCaretComesBackWhereItWasAndStaysInsideAShorterText) {
  FieldFrames f("abcdef");
  f.click("text");
  f.key(GLFW_KEY_LEFT);
  f.click("elsewhere");
  f.text = "ab";  // changed by someone else while the field was left
  f.click("text");
  EXPECT_EQ(f.cursor(), (CursorRange{2, 2}));
  f.type(U"!");
  EXPECT_EQ(f.text, "ab!");

  f.place = CursorRange{3, 1};  // a selection set from outside, kept from its anchor
  f.run();
  EXPECT_EQ(f.cursor(), (CursorRange{3, 1}));
  f.type(U"X");
  EXPECT_EQ(f.text, "aX");
  f.place = CursorRange{9, 9};  // beyond the text: its end
  f.run();
  EXPECT_EQ(f.cursor(), (CursorRange{2, 2}));
}

}  // namespace
}  // namespace corvane::rich_text
