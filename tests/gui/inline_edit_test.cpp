/*
 * Tests the inline editor's model of a block's markup text. The text is split into pieces, one for
 * each shown character, line break or placeholder, and each piece carries its style and the source
 * range it spans in characters. insert and replace_range take a selection in piece positions,
 * escape the typed text, and splice it into the markup at the matching source offsets. to_markup
 * writes markup back from the pieces and a style for each piece. open_tag, format_number and
 * text_format turn styles into tags and into what the preview draws.
 */
#include "gui/inline_edit.hpp"

#include <gtest/gtest.h>

#include "core/span.hpp"

namespace corvane {
namespace {

using inline_edit::Insertion;
using inline_edit::Rgba;
using inline_edit::TextFormat;

// What the editor shows of a block text.
std::string shown(std::string_view text) {
  // Joins the pieces' texts, so placeholders keep their braces and tags and escapes vanish.
  std::string out;
  for (const EditPiece& piece : inline_edit::pieces(text)) out += piece.text;
  return out;
}

// Styles built by setting properties one by one.
struct Style {
  // Each setter returns *this through the comma operator so calls chain, and the implicit
  // conversion lets a chain stand wherever a SpanStyle is expected.
  SpanStyle s;
  Style& bold(bool on = true) { return s.bold = on, *this; }
  Style& italic(bool on = true) { return s.italic = on, *this; }
  Style& underline(bool on = true) { return s.underline = on, *this; }
  Style& family(std::string name) { return s.family = std::move(name), *this; }
  // A size is either absolute points or a factor of the block's size, and the last setter called
  // wins.
  Style& points(double pt) { return s.size = SpanSize{SpanSize::Points{pt}}, *this; }
  Style& relative(double factor) { return s.size = SpanSize{SpanSize::Relative{factor}}, *this; }
  Style& colour(Color c) { return s.color = c, *this; }
  operator SpanStyle() const { return s; }
};

SpanStyle bold() { return Style().bold(); }
SpanStyle italic() { return Style().italic(); }

// start and end are source offsets counted in characters, and field marks a placeholder.
struct PieceRow {
  std::string text;
  std::size_t start;
  std::size_t end;
  bool field = false;
  SpanStyle style = {};
};

void expect_pieces(std::string_view text, const std::vector<PieceRow>& rows) {
  std::vector<EditPiece> expected;
  // The braced order must match EditPiece's members: style, text, source start, source end and the
  // placeholder flag.
  for (const PieceRow& row : rows) expected.push_back({row.style, row.text, row.start, row.end, row.field});
  EXPECT_EQ(inline_edit::pieces(text), expected) << text;
}

TEST(InlineEditPieces, OnePiecePerShownCharacterOrPlaceholder) {
  struct Case {
    std::string_view text;
    std::vector<PieceRow> pieces;
  };
  // "\[" shows "[" across two source characters, and "\{{" shows one "{{" piece, after which "}}"
  // is two plain braces. Tags make no pieces of their own but style the pieces after them. A
  // backslash that comes before neither "[" nor "{{" shows itself. "[b][/b]" and "" yield no
  // pieces.
  const Case cases[] = {
      {R"(a\[b)", {{"a", 0, 1}, {"[", 1, 3}, {"b", 3, 4}}},
      {"{{name|Dear guest}}!", {{"{{name|Dear guest}}", 0, 19, true}, {"!", 19, 20}}},
      {"[b]x[/b]y", {{"x", 3, 4, false, bold()}, {"y", 8, 9}}},
      {R"(\{{x}})", {{"{{", 0, 3}, {"x", 3, 4}, {"}", 4, 5}, {"}", 5, 6}}},
      // The backslash pair before braces shows one backslash; the braces open a placeholder.
      {R"(\\{{x}})", {{"\\", 0, 2}, {"{{x}}", 2, 7, true}}},
      {R"(a\b\)", {{"a", 0, 1}, {"\\", 1, 2}, {"b", 2, 3}, {"\\", 3, 4}}},
      // Indices count characters: "é" is two bytes, one character.
      {"é[i]ü", {{"é", 0, 1}, {"ü", 4, 5, false, italic()}}},
      {"[b][/b]", {}},
      {"", {}},
  };
  for (const Case& c : cases) expect_pieces(c.text, c.pieces);
}

TEST(InlineEditPieces, LineBreakIsOnePieceWhateverItsEndings) {
  struct Case {
    std::string_view text;
    std::vector<PieceRow> pieces;
  };
  // CR LF spans two source characters but is a single "\n" piece. A lone CR also shows as "\n".
  const Case cases[] = {
      {"a\nb", {{"a", 0, 1}, {"\n", 1, 2}, {"b", 2, 3}}},
      {"a\r\nb", {{"a", 0, 1}, {"\n", 1, 3}, {"b", 3, 4}}},
      {"a\rb", {{"a", 0, 1}, {"\n", 1, 2}, {"b", 2, 3}}},
  };
  for (const Case& c : cases) expect_pieces(c.text, c.pieces);
  // Typing at the only position inside a CR LF pair must not make two breaks.
  const std::string text = "a\r\nb";
  EXPECT_EQ(inline_edit::insert(text, inline_edit::pieces(text), 2, 2, "X").text, "a\r\nXb");
}

TEST(InlineEditEscape, BracketsAndDoubleBracesOnly) {
  // Only "[" and "{{" get a backslash, and in "{{{" only the first pair is escaped. Single braces,
  // "]", backslashes and non-ASCII stay as typed. Each markup is also checked to show exactly the
  // typed text.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a[b", R"(a\[b)"},
      {"{{x}}", R"(\{{x}})"},
      {"{{{", R"(\{{{)"},
      {"{x} ] } \\ é", "{x} ] } \\ é"},
      {"", ""},
  };
  for (const auto& [typed, markup] : cases) {
    EXPECT_EQ(inline_edit::escape(typed), markup) << typed;
    EXPECT_EQ(shown(markup), typed) << typed;
  }
}

TEST(InlineEditInsert, SelectionReplacedAndCaretAfterTheInsertedMarkup) {
  struct Case {
    std::string_view text;
    std::size_t a, b;
    std::string_view typed;
    std::string_view result;
    std::size_t caret;
  };
  // a and b are piece positions, and caret is a source offset in the result. At the end of
  // "[b]Hi[/b]", "!" goes inside the tags, leaving the caret at 6. Replacing every piece of
  // "[b]x[/b]y" also drops the closing tag that came before y, giving "[b]z". A placeholder goes
  // as one piece. Typed "{{x}}" becomes "\{{x}}", so the caret is 1 + 6 = 7.
  const Case cases[] = {
      {"Hello", 0, 0, "X", "XHello", 1},
      {"Hello", 2, 2, "X", "HeXllo", 3},
      {"Hello", 5, 5, "!", "Hello!", 6},
      {"Hello", 4, 1, "", "Ho", 1},  // ends in either order
      // Ends past the pieces mean the end rather than a read beyond them.
      {"Hello", 3, 99, "", "Hel", 3},
      {"Hello", 7, 9, "X", "HelloX", 6},
      {"[b]x[/b]y", 0, 2, "z", "[b]z", 4},
      {"[b]Hi[/b]", 2, 2, "!", "[b]Hi![/b]", 6},
      {"a[b]b[/b]", 1, 1, "X", "a[b]Xb[/b]", 5},
      {"[b]Hi[/b]", 0, 2, "Z", "[b]Z[/b]", 4},
      {"{{name|x}} y", 0, 1, "", " y", 0},
      {"a", 1, 1, "[", R"(a\[)", 3},
      {"a", 1, 1, "{{x}}", R"(a\{{x}})", 7},
      {"", 0, 0, "X", "X", 1},
      {"[b][/b]", 0, 0, "X", "[b][/b]X", 8},
  };
  for (const Case& c : cases) {
    const auto p = inline_edit::pieces(c.text);
    EXPECT_EQ(inline_edit::insert(c.text, p, c.a, c.b, c.typed), (Insertion{std::string(c.result), c.caret}))
        << c.text << " " << c.a << ".." << c.b << " " << c.typed;
    // replace_range must give the same text as insert, just without the caret.
    EXPECT_EQ(inline_edit::replace_range(c.text, p, c.a, c.b, c.typed), c.result) << c.text;
  }
}

TEST(InlineEditInsert, PositionOfATextWithoutPiecesIsTheCallers) {
  const std::string text = "[b][/b]";
  // With no pieces, the last argument is the source offset: 3 puts X between the tags and 0 puts
  // it before them.
  EXPECT_EQ(inline_edit::insert(text, {}, 0, 0, "X", 3), (Insertion{"[b]X[/b]", 4}));
  EXPECT_EQ(inline_edit::insert(text, {}, 0, 0, "X", 0), (Insertion{"X[b][/b]", 1}));
}

// A backslash has no escape of its own and escapes a "[" right after it, so
// a backslash that an edit puts before a tag or a bracket must still show,
// and the tag must stay a tag.
TEST(InlineEditInsert, BackslashNextToTagsAndBracketsKeepsWhatIsShown) {
  struct Case {
    std::string_view text;
    std::size_t a, b;
    std::string_view typed;
    std::string_view result;
  };
  // A typed backslash at the end of "[b]Hi[/b]" lands after the closing tag. Deleting x in
  // "\x[b]y[/b]" moves the tag ahead of the backslash. Deleting the placeholder after "\\" leaves
  // a single backslash. A backslash typed before "[" or "{{" is doubled, so it cannot escape them.
  const Case cases[] = {
      {"[b]Hi[/b]", 2, 2, "\\", R"([b]Hi[/b]\)"},
      {R"(\x[b]y[/b])", 1, 2, "", R"([b]\y[/b])"},
      {R"(a\\{{x}}b)", 2, 3, "", R"(a\b)"},
      {"a[b", 1, 1, "\\", R"(a\\[b)"},
      {"{{x}}", 0, 0, "\\", R"(\\{{x}})"},
      {"ab", 1, 1, "\\", R"(a\b)"},
  };
  for (const Case& c : cases) {
    const auto p = inline_edit::pieces(c.text);
    const std::string before = shown(c.text);
    const Insertion edited = inline_edit::insert(c.text, p, c.a, c.b, c.typed);
    EXPECT_EQ(edited.text, c.result) << c.text;

    const auto lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
    std::string expected_shown;
    // The expected shown text is the pieces before the selection, then the typed text, then the
    // pieces from the selection's end.
    for (std::size_t i = 0; i < lo; ++i) expected_shown += p[i].text;
    expected_shown += c.typed;
    for (std::size_t i = hi; i < p.size(); ++i) expected_shown += p[i].text;
    EXPECT_EQ(shown(edited.text), expected_shown) << c.text;

    // The caret lands right after the typed text: the first piece at or past
    // it is the one that followed the selection.
    const auto after = inline_edit::pieces(edited.text);
    std::size_t k = 0;
    while (k < after.size() && after[k].src_start < edited.caret) ++k;
    // The pieces the typed text adds are counted from its escaped form, which is exactly what
    // insert writes.
    EXPECT_EQ(k, lo + inline_edit::pieces(inline_edit::escape(c.typed)).size()) << c.text;
  }
}

TEST(InlineEditToMarkup, RunsOfEqualStyleGetOneSetOfTags) {
  const SpanStyle none;
  // Setting every property fixes the tag order: font, size, color, b, i, u, closed in reverse.
  const SpanStyle all = Style().family("Serif").points(12).colour({Color::Gray{0.25}}).bold().italic().underline();
  struct Case {
    std::string_view text;
    std::vector<SpanStyle> styles;
    std::string_view result;
  };
  // A run shares one set of tags, and the CR LF piece stays inside the bold run. Escapes and
  // placeholders are copied from the source as written.
  const Case cases[] = {
      {"ab", {bold(), bold()}, "[b]ab[/b]"},
      {"ab", {bold(), none}, "[b]a[/b]b"},
      {"[b]a[/b][i]b[/i]", {none, none}, "ab"},
      {R"(\[{{x|y}})", {italic(), italic()}, R"([i]\[{{x|y}}[/i])"},
      {"x", {all}, "[font=Serif][size=12][color=k(75)][b][i][u]x[/u][/i][/b][/color][/size][/font]"},
      {"a\r\nb", {bold(), bold(), none}, "[b]a\r\n[/b]b"},
      // A piece without an edited style keeps its own.
      {"[i]ab[/i]", {bold()}, "[b]a[/b][i]b[/i]"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    const auto p = inline_edit::pieces(c.text);
    const std::string markup = inline_edit::to_markup(p, c.styles, c.text);
    EXPECT_EQ(markup, c.result) << c.text;
    EXPECT_EQ(shown(markup), shown(c.text)) << c.text;
  }
}

// Restyling the word after a backslash ("C:\Users") must not turn the
// backslash into an escape of the new tag.
TEST(InlineEditToMarkup, BackslashBeforeATagGoesAfterIt) {
  struct Case {
    std::string_view text;
    std::vector<bool> bold;
    std::string_view result;
  };
  // A tag is never written right after a backslash. In "C:\" the bold closes before the backslash,
  // which then sits after "[/b]". In "\\{{x}}" the bold opens before the backslash pair, taking it
  // into the run.
  const Case cases[] = {
      {R"(C:\Us)", {false, false, false, true, true}, R"(C:[b]\Us[/b])"},
      {R"(C:\)", {true, true, true}, R"([b]C:[/b]\)"},
      {R"(\\{{x}})", {false, true}, R"([b]\\{{x}}[/b])"},
  };
  for (const Case& c : cases) {
    const auto p = inline_edit::pieces(c.text);
    std::vector<SpanStyle> styles;
    for (bool b : c.bold) styles.push_back(b ? bold() : SpanStyle{});
    const std::string markup = inline_edit::to_markup(p, styles, c.text);
    EXPECT_EQ(markup, c.result) << c.text;
    EXPECT_EQ(shown(markup), shown(c.text)) << c.text;
    // Every piece but a moved backslash keeps the style it was given.
    const auto after = inline_edit::pieces(markup);
    ASSERT_EQ(after.size(), p.size()) << c.text;
    for (std::size_t i = 0; i < p.size(); ++i) {
      // A moved backslash takes the style of the side it lands on, so it is not checked.
      if (after[i].text == "\\") continue;
      EXPECT_EQ(after[i].style, styles[i]) << c.text << " piece " << i;
    }
  }
}

// Every tag written must read back as a style that writes the same tag
// again; a tag the reader refuses would show as text.
void expect_reads_back(std::string_view property, const std::string& tag) {
  // tag + "x" makes a single piece styled only by the tag, so its style must write the same tag
  // again.
  const auto read = inline_edit::pieces(tag + "x");
  ASSERT_EQ(read.size(), 1u) << tag;
  EXPECT_EQ(inline_edit::open_tag(property, read[0].style), tag);
}

TEST(InlineEditOpenTag, OneTagPerSetProperty) {
  struct Case {
    std::string_view property;
    SpanStyle style;
    std::optional<std::string> tag;
  };
  // No tag is written for an unset or false property, for a property the style lacks, or for an
  // unknown name such as "weight". A relative size is written as a percentage. RGB parts are
  // clamped before scaling, so 1.2 gives FF, -0.1 gives 00 and 0.5 gives 80. CMYK parts are
  // written as whole percentages.
  const Case cases[] = {
      {"b", bold(), "[b]"},
      {"i", italic(), "[i]"},
      {"u", Style().underline(), "[u]"},
      {"b", Style().bold(false), std::nullopt},
      {"b", {}, std::nullopt},
      {"i", bold(), std::nullopt},
      {"font", Style().family("DejaVu Serif"), "[font=DejaVu Serif]"},
      {"size", Style().relative(1.5), "[size=150%]"},
      {"size", Style().points(10.5), "[size=10.5]"},
      {"color", Style().colour({Color::Gray{0.25}}), "[color=k(75)]"},
      {"color", Style().colour({Color::Rgb{1, 0.5, 0}}), "[color=#FF8000]"},
      {"color", Style().colour({Color::Cmyk{0.1, 0.2, 0.3, 0.4}}), "[color=cmyk(10,20,30,40)]"},
      {"color", Style().colour({Color::Gray{1}}), "[color=k(0)]"},
      {"color", Style().colour({Color::Rgb{1.2, -0.1, 0.5}}), "[color=#FF0080]"},
      {"weight", bold(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto tag = inline_edit::open_tag(c.property, c.style);
    EXPECT_EQ(tag, c.tag) << c.property;
    if (tag) expect_reads_back(c.property, *tag);
  }
}

// Values the plain rules would write as a tag that reads back as another
// value, or that the reader refuses.
TEST(InlineEditOpenTag, ValuesThatWouldReadBackWrong) {
  struct Case {
    std::string_view property;
    SpanStyle style;
    std::optional<std::string> tag;
  };
  // Tiny sizes become the smallest writable value, 0.01. A family that is empty, or that holds
  // "]", cannot be written as a tag.
  const Case cases[] = {
      // "k(1)" reads as a fraction, full black.
      {"color", Style().colour({Color::Gray{0.99}}), "[color=k(1%)]"},
      {"color", Style().colour({Color::Cmyk{0.01, 0, 0, 0}}), "[color=cmyk(1%,0%,0%,0%)]"},
      {"size", Style().points(0.001), "[size=0.01]"},
      {"size", Style().relative(0.00001), "[size=0.01%]"},
      {"font", Style().family(""), std::nullopt},
      {"font", Style().family("Odd]Name"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto tag = inline_edit::open_tag(c.property, c.style);
    EXPECT_EQ(tag, c.tag) << c.property;
    if (tag) expect_reads_back(c.property, *tag);
  }
  // Reading "k(1%)" back gives a gray of 0.99, the value that was written.
  const auto light = inline_edit::pieces("[color=k(1%)]x").at(0).style.color;
  ASSERT_TRUE(light.has_value());
  EXPECT_NEAR(std::get<Color::Gray>(light->kind).g, 0.99, 1e-9);
}

TEST(InlineEditFormatNumber, TwoDecimalsWithoutTrailingZeros) {
  // Rounding works on the stored double. 2.675 is stored just below, so it gives 2.67, and 1.005
  // gives 1. 0.125 is exact, so it ties to even. -0.001 gives "0" with no sign.
  const std::pair<double, std::string_view> cases[] = {
      {12, "12"},     {12.5, "12.5"},  {150, "150"}, {0.125, "0.12"},  // a stored tie goes to even
      {0.375, "0.38"}, {2.675, "2.67"}, {1.005, "1"}, {100.1, "100.1"}, {0, "0"}, {-0.001, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(inline_edit::format_number(value), text) << value;
}

TEST(InlineEditTextFormat, SizeFamilyColourUnderline) {
  const Rgba text_colour{29, 29, 31, 255};
  struct Case {
    SpanStyle style;
    double block_pt;
    TextFormat format;
  };
  // The preview size is 14 scaled by the style's size over the block's, so 12 pt in a 10 pt block
  // gives 14 × 1.2. Three times the size comes out as 2.2 and half as 0.6. A block size of 0
  // leaves 14. Bold picks preview-bold even with italic, and italic alone picks preview-italic.
  // Colour parts are clamped, and underline adds a transparent colour and a 1.
  const Case cases[] = {
      {{}, 10, {"", 14, text_colour}},
      {Style().points(30), 10, {"", 14 * 2.2, text_colour}},
      {Style().points(12), 10, {"", 14 * 1.2, text_colour}},
      {Style().points(12), 0, {"", 14, text_colour}},
      {Style().relative(0.5), 10, {"", 14 * 0.6, text_colour}},
      {Style().bold().italic(), 10, {"preview-bold", 14, text_colour}},
      {Style().bold(false).italic(), 10, {"preview-italic", 14, text_colour}},
      {Style().colour({Color::Cmyk{0, 1, 1, 0}}), 10, {"", 14, {237, 39, 45, 255}}},
      {Style().colour({Color::Gray{0.5}}), 10, {"", 14, {128, 128, 128, 255}}},
      {Style().colour({Color::Rgb{2, -1, 0.5}}), 10, {"", 14, {255, 0, 128, 255}}},
      {Style().underline(), 10, {"", 14, text_colour, {0, 0, 0, 0}, 1}},
      {Style().underline(false), 10, {"", 14, text_colour}},
  };
  for (const Case& c : cases) {
    const TextFormat got = inline_edit::text_format(c.style, text_colour, c.block_pt, 14);
    // The size is compared with a floating tolerance and then copied into expected, so the exact
    // comparison checks only the other fields.
    EXPECT_DOUBLE_EQ(got.size, c.format.size);
    TextFormat expected = c.format;
    expected.size = got.size;
    EXPECT_EQ(got, expected) << got.family << " " << c.format.size;
  }
}

}  // namespace
}  // namespace corvane
