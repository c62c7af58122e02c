/*
 * Tests how template text is parsed and rendered: placeholders with fallbacks, escapes, style
 * tags, line breaks and suppression of empty lines, token ranges, style analysis and line
 * transforms. The helpers build one-row datasets and the expected pieces. Every render both looks
 * values up by column name and uses columns resolved beforehand, and the two results must match.
 * Each piece records whether its text came from a placeholder, so the expected values check where
 * text came from as well as the text itself.
 */
#include "core/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/data.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;

SpanStyle bold() {
  SpanStyle s;
  s.bold = true;
  return s;
}

SpanStyle italic() {
  SpanStyle s;
  s.italic = true;
  return s;
}

// The last member of Piece is false for literal template text and true for text drawn from a
// placeholder, so expected lines tell the two apart.
Piece literal(std::string text, SpanStyle style = {}) { return Piece{std::move(style), std::move(text), false}; }
Piece field(std::string text, SpanStyle style = {}) { return Piece{std::move(style), std::move(text), true}; }

Line line(std::vector<Piece> pieces) { return Line{std::move(pieces)}; }

// A dataset of one row holding the given columns and values.
Dataset record(std::vector<std::pair<std::string, std::string>> cells) {
  Dataset d;
  Row row;
  for (auto& [name, value] : cells) {
    // The index is taken before the header is pushed, so the first column maps to 0. The cell is
    // pushed in the same order, so each index also locates its value in the row.
    d.index[data::column_key(name)] = d.headers.size();
    d.headers.push_back(name);
    row.push_back(value);
  }
  d.rows.push_back(row);
  // The single row, 0, is listed as the one record that RecordSource{&data, 0} renders.
  d.records.push_back(0);
  return d;
}

// Rendered by name and with the columns resolved beforehand, which must agree.
std::vector<Line> render(std::string_view text, const Dataset& data, bool suppress = false) {
  const Template parsed = text::parse(text);
  const FieldColumns columns = parsed.columns(data);
  std::vector<Line> by_name = parsed.render(RecordSource{&data, 0}, suppress);
  // The render with pre-resolved columns is only checked against the render by name. The by-name
  // result is returned, so the calling test still runs on a mismatch, and the template text labels
  // the failure.
  EXPECT_EQ(parsed.render(RecordSource{&data, 0, &columns}, suppress), by_name) << text;
  return by_name;
}

// The rendered lines as plain texts, to compare where styles do not matter.
std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) {
    std::string joined;
    // Pieces are concatenated, so both the style and the literal-or-placeholder distinction are
    // lost.
    for (const Piece& p : l.pieces) joined += p.text;
    out.push_back(joined);
  }
  return out;
}

TEST(Text, PlaceholdersTakeTheValueOrTheirFallback) {
  const Dataset empty_first = record({{"first", ""}});
  const std::vector<Line> expected = {line({literal("Dear "), field("customer"), literal(",")})};
  // An empty value falls back just as a missing column does, and the fallback is still a
  // placeholder piece.
  EXPECT_EQ(render("Dear {{first|customer}},", empty_first), expected);
  EXPECT_EQ(render("Dear {{first|customer}},", record({})), expected);
  // A default RecordSource, with no dataset at all, also yields the fallback.
  EXPECT_EQ(text::parse("Dear {{first|customer}},").render(RecordSource{}, false), expected);
  // The name " FIRST " finds the header " First ", so lookup ignores case and surrounding spaces.
  EXPECT_EQ(render("Dear {{ FIRST |customer}},", record({{" First ", "Ann"}})),
            std::vector<Line>{line({literal("Dear "), field("Ann"), literal(",")})});
  // A value of spaces is a value, drawn as it is.
  EXPECT_EQ(render("[{{x|none}}]", record({{"x", "   "}})),
            std::vector<Line>{line({literal("["), field("   "), literal("]")})});
}

TEST(Text, PlaceholdersShownByTheirOwnNames) {
  RecordSource names;
  // With names set, each placeholder shows its trimmed name in braces, and its fallback is
  // dropped.
  names.names = true;
  EXPECT_EQ(text::parse("Dear {{ Name |friend}},").render(names, true),
            std::vector<Line>{line({literal("Dear "), field("{{Name}}"), literal(",")})});
  // A name is never empty, so no line of placeholders is suppressed.
  EXPECT_EQ(text::parse("{{a}}\n{{b}}").render(names, true),
            (std::vector<Line>{line({field("{{a}}")}), line({field("{{b}}")})}));
}

TEST(Text, PlaceholderSyntax) {
  struct Case {
    std::string_view text;
    std::vector<Segment> segments;
  };
  const auto text = [](std::string t) { return Segment{Segment::Text{std::move(t)}}; };
  const auto fld = [](std::string name, std::optional<std::string> fallback = std::nullopt) {
    return Segment{Segment::Field{std::move(name), std::move(fallback)}};
  };
  const Segment brk{Segment::Break{}};
  // Only the name is trimmed, never the fallback. The first pipe splits name from fallback. A
  // newline inside braces turns the attempt back into text. A backslash escapes "[" or "{{", and
  // "\\\\" before "{{" leaves a single backslash. Anywhere else backslashes stay as written.
  // Malformed or unknown tags stay text, but any closing tag is kept as a Close.
  const Case cases[] = {
      {"{{ Name | Dear  }}", {fld("Name", " Dear  ")}},
      {"{{a|b|c}}", {fld("a", "b|c")}},
      {"{{}}", {fld("")}},
      {"{{a}b}}", {fld("a}b")}},
      {"{{a[b]}}", {fld("a[b]")}},
      {"{{a", {text("{{a")}},
      {"{{a\n}}", {text("{{a"), brk, text("}}")}},
      {"{{{x}}}", {fld("{x"), text("}")}},
      {"{}}", {text("{}}")}},
      {"\\[b]", {text("[b]")}},
      {"\\{{x}}", {text("{{x}}")}},
      {"\\\\{{x}}", {text("\\"), fld("x")}},
      {"a\\\\b", {text("a\\\\b")}},
      {"a\\", {text("a\\")}},
      {"[x] [b=1] [] [c=red", {text("[x] [b=1] [] [c=red")}},
      {"[[b]", {text("["), Segment{Segment::Open{bold(), "b"}}}},
      {"[/nonsense]", {Segment{Segment::Close{"nonsense"}}}},
      {"a\r\nb\rc\n", {text("a"), brk, text("b"), brk, text("c"), brk}},
  };
  // The failing template text labels each failure.
  for (const auto& c : cases) EXPECT_EQ(text::parse(c.text).segments, c.segments) << c.text;
}

TEST(Text, TokenRangesCountCharacters) {
  // "é" counts as one character, so "é\\[" spans 0 to 3. The CR LF pair forms one token, 8 to 10.
  const auto tokens = text::tokenize("é\\[{{ü}}\r\n");
  ASSERT_EQ(tokens.size(), 3u);
  const std::size_t bounds[][2] = {{0, 3}, {3, 8}, {8, 10}};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].start, bounds[i][0]) << i;
    EXPECT_EQ(tokens[i].end, bounds[i][1]) << i;
  }
}

TEST(Text, TagsNestAndCloseByName) {
  SpanStyle bold_italic = bold().merge(italic());
  const Dataset none = record({});
  EXPECT_EQ(render("[b]bold[/] plain", none), std::vector<Line>{line({literal("bold", bold()), literal(" plain")})});
  // Closing b also ends the i opened inside it, so "y" is plain.
  EXPECT_EQ(render("[b][i]x[/b]y", none), std::vector<Line>{line({literal("x", bold_italic), literal("y")})});
  // A stray [/i] is ignored, [bold] means the same as [b], and closing tags match by name
  // regardless of case.
  EXPECT_EQ(render("[/i]a[bold]b[/B]c", none),
            std::vector<Line>{line({literal("a"), literal("b", bold()), literal("c")})});
  // Styles carry over line breaks; tags left open end with the text.
  EXPECT_EQ(render("[i]a\nb", none), (std::vector<Line>{line({literal("a", italic())}), line({literal("b", italic())})}));
  // A placeholder's text stands in its own piece even beside literal text of its style.
  EXPECT_EQ(render("[b]a{{x}}b", record({{"x", "X"}})),
            std::vector<Line>{line({literal("a", bold()), field("X", bold()), literal("b", bold())})});
}

TEST(Text, LineBreaksAndSuppression) {
  struct Case {
    std::string_view text;
    bool suppress;
    std::vector<std::string> lines;
  };
  // Every column is empty except b.
  const Dataset data = record({{"a", ""}, {"b", "B"}, {"city", ""}, {"zip", ""}, {"phone", ""}});
  // With suppression, a line goes when its placeholders are all empty and what remains is
  // separators such as ", " or "–/:;". "Tel: " and "()" stay, and so does a line of spaces with no
  // placeholder. An empty fallback counts as empty, and empty text still gives one line.
  const Case cases[] = {
      {"{{a}}\n{{b}}", true, {"B"}},
      {"{{a}}\n{{b}}", false, {"", "B"}},
      {"{{city}}, {{zip}}\nx", true, {"x"}},
      {"{{city}} \u2013 {{zip}}/:;", true, {}},
      {"Tel: {{phone}}", true, {"Tel: "}},
      {"{{x|}}\ny", true, {"y"}},
      {"({{a}})", true, {"()"}},
      {"   \n{{b}}", true, {"   ", "B"}},
      {"a\r\nb", false, {"a", "b"}},
      {"a\rb", false, {"a", "b"}},
      {"a\n", false, {"a", ""}},
      {"", false, {""}},
      {"", true, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(render(c.text, data, c.suppress)), c.lines) << c.text;
}

TEST(Text, LineBreaksInsideValuesEndTheirLine) {
  struct Case {
    std::string_view text;
    bool suppress;
    std::vector<std::string> lines;
  };
  // These values break with LF, CR LF, a lone CR, a trailing LF and only LFs.
  const Dataset data = record({{"street", "1 Main St\nFlat 2"},
                               {"town", "Springfield\r\n\r\nUSA"},
                               {"old_mac", "a\rb"},
                               {"trailing", "x\n"},
                               {"breaks", "\n\n"},
                               {"empty", ""}});
  // A break inside a value ends the line. Suppression drops the empty pieces between breaks, and
  // it drops a value made only of breaks when it stands alone.
  const Case cases[] = {
      {"To: {{street}}, door", false, {"To: 1 Main St", "Flat 2, door"}},
      {"{{town}}", false, {"Springfield", "", "USA"}},
      {"{{town}}", true, {"Springfield", "USA"}},
      {"{{old_mac}}", false, {"a", "b"}},
      {"{{trailing}}, {{empty}}\nnext", false, {"x", ", ", "next"}},
      {"{{trailing}}, {{empty}}\nnext", true, {"x", "next"}},
      {"{{breaks}}", true, {}},
      {"({{breaks}})", true, {"(", ")"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(render(c.text, data, c.suppress)), c.lines) << c.text;

  // Each part stays a placeholder piece in the style in force.
  EXPECT_EQ(render("[b]{{street}}[/b]!", data),
            (std::vector<Line>{line({field("1 Main St", bold())}), line({field("Flat 2", bold()), literal("!")})}));
}

TEST(Text, FieldsAndEffectiveStyles) {
  // Names are trimmed and deduplicated, and they are sorted so that "A" comes before "a". A
  // fallback adds no entry.
  EXPECT_THAT(text::parse("{{b}} {{ a }} {{A}} {{b|x}}").fields(), ElementsAre("A", "a", "b"));
  // Distinct styles are listed in the order first seen, starting with the default style.
  EXPECT_THAT(text::parse("[b]x[/b][b]y[/b][i]z[/i]").effective_styles(), ElementsAre(SpanStyle{}, bold(), italic()));
  // Tags left open still count, and nested tags give their merged style.
  EXPECT_THAT(text::parse("[b][i]x").effective_styles(), ElementsAre(SpanStyle{}, bold(), bold().merge(italic())));
}

TEST(Text, AnalyzeAndSelectionStyle) {
  // Each span holds its style, its start and end in characters, and its kind. A tag's span already
  // carries the style it opens.
  const auto spans = text::analyze("a[b]c");
  EXPECT_EQ(spans, (std::vector<SourceSpan>{{SpanStyle{}, 0, 1, SourceSpan::Literal},
                                            {bold(), 1, 4, SourceSpan::Tag},
                                            {bold(), 4, 5, SourceSpan::Literal}}));
  // An empty selection takes the style at its position: default before the tag at 1, bold after it
  // at 4. A selection over mixed styles, or beyond every span as at 7 to 9, gives the default.
  EXPECT_EQ(text::style_of_selection(spans, 1, 1), SpanStyle{});
  EXPECT_EQ(text::style_of_selection(spans, 4, 4), bold());
  EXPECT_EQ(text::style_of_selection(spans, 0, 5), SpanStyle{});
  EXPECT_EQ(text::style_of_selection(spans, 7, 9), SpanStyle{});

  // A closing tag shows the style before it takes effect; a placeholder is kind 1.
  const auto closing = text::analyze("[i]{{x}}[/i]\n");
  // The four spans are the opening tag, the placeholder, the closing tag and the trailing newline.
  ASSERT_EQ(closing.size(), 4u);
  EXPECT_EQ(closing[1], (SourceSpan{italic(), 3, 8, SourceSpan::Placeholder}));
  EXPECT_EQ(closing[2], (SourceSpan{italic(), 8, 12, SourceSpan::Tag}));
  EXPECT_EQ(closing[3], (SourceSpan{SpanStyle{}, 12, 13, SourceSpan::Literal}));

  // Fields that agree survive; those that differ, or are unset on one side, do not.
  const auto mixed = text::analyze("[b][i]x[/i]y");
  // The selection takes in "x" (bold italic), the [/i] tag and "y" (bold), so only bold survives.
  EXPECT_EQ(text::style_of_selection(mixed, 6, 12), bold());
}

TEST(Text, Transforms) {
  struct Case {
    std::vector<std::string> pieces;
    TextTransform transform;
    std::vector<std::string> expected;
  };
  // The pieces are transformed as one text. ß becomes "SS", and İ lowers to "i" plus a combining
  // dot. In "mac" + "DONALD", the second piece is mid-word and is lowered. Trim and collapse act
  // only at the line's outer ends and leave emptied pieces in place. NBSP, tab and newline count
  // as whitespace.
  const Case cases[] = {
      {{"straße"}, TextTransform::Upper, {"STRASSE"}},
      {{"ΣΑΣ", "İ"}, TextTransform::Lower, {"σασ", "i\u0307"}},
      {{"mac", "DONALD"}, TextTransform::Title, {"Mac", "donald"}},
      {{"o'neil 3rd ǆ"}, TextTransform::Title, {"O'Neil 3rd Ǆ"}},
      {{" a ", " b "}, TextTransform::Trim, {"a ", " b"}},
      {{" ", "x", " "}, TextTransform::Trim, {"", "x", ""}},
      {{"  a  ", "  b "}, TextTransform::CollapseWhitespace, {"a ", "b"}},
      {{"\u00A0x\t\ny"}, TextTransform::CollapseWhitespace, {"x y"}},
  };
  for (const auto& c : cases) {
    Line in;
    for (const auto& p : c.pieces) in.pieces.push_back(field(p, bold()));
    const Line out = in.transformed(c.transform);
    ASSERT_EQ(out.pieces.size(), c.expected.size());
    for (std::size_t i = 0; i < out.pieces.size(); ++i) {
      // Each piece keeps both its placeholder flag and its bold style through the transform.
      EXPECT_EQ(out.pieces[i], field(c.expected[i], bold())) << c.pieces[0];
    }
  }
  // An empty line stays empty.
  EXPECT_TRUE(Line{}.transformed(TextTransform::Trim).pieces.empty());
}

}  // namespace
}  // namespace corvane
