/*
 * Checks the span markup parsers against tables of inputs, each paired with its expected result,
 * where std::nullopt means the text is rejected. Small builders make a SpanStyle with one field
 * set, or one Color or SpanSize alternative, so each expectation compares a whole value with
 * EXPECT_EQ. Opening tags are checked for the parsed style and for the short name the tag goes by;
 * closing tags, sizes and colours each have a table of their own, and a last test covers merging.
 */
#include "core/span.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

// Every other field keeps its default, so a case matches only if the parser set nothing else.
SpanStyle bold() {
  SpanStyle s;
  s.bold = true;
  return s;
}

SpanStyle colored(Color c) {
  SpanStyle s;
  s.color = c;
  return s;
}

SpanStyle sized(SpanSize size) {
  SpanStyle s;
  s.size = size;
  return s;
}

SpanStyle family(std::string name) {
  SpanStyle s;
  s.family = std::move(name);
  return s;
}

Color rgb(double r, double g, double b) { return Color{Color::Rgb{r, g, b}}; }
Color gray(double g) { return Color{Color::Gray{g}}; }
Color cmyk(double c, double m, double y, double k) { return Color{Color::Cmyk{c, m, y, k}}; }
SpanSize points(double pt) { return SpanSize{SpanSize::Points{pt}}; }
SpanSize relative(double factor) { return SpanSize{SpanSize::Relative{factor}}; }

TEST(Span, OpeningTagsAndTheirNames) {
  struct Case {
    std::string_view inner;
    std::optional<SpanStyle> style;
    std::string_view name;
  };
  SpanStyle italic;
  italic.italic = true;
  SpanStyle underline;
  underline.underline = true;
  // Tag names ignore case and surrounding spaces and accept aliases (em and italic give i, colour
  // gives color), but a size unit is case-sensitive, so s=12PT fails; font=a=b splits at the first
  // equals sign only.
  const Case cases[] = {
      {"b", bold(), "b"},
      {" Bold ", bold(), "b"},
      {"em", italic, "i"},
      {"ITALIC", italic, "i"},
      {"underline", underline, "u"},
      {"C=Red", colored(rgb(0.8, 0, 0)), "color"},
      {"colour = red", colored(rgb(0.8, 0, 0)), "color"},
      {"size=150%", sized(relative(1.5)), "size"},
      {"s=12pt", sized(points(12)), "size"},
      {"s= 12 pt ", sized(points(12)), "size"},
      {"f=Helvetica Neue", family("Helvetica Neue"), "font"},
      {"font=a=b", family("a=b"), "font"},
      {"b=1", std::nullopt, ""},
      {"font", std::nullopt, ""},
      {"f=", std::nullopt, ""},
      {"size=big", std::nullopt, ""},
      {"s=0", std::nullopt, ""},
      {"s=-3", std::nullopt, ""},
      {"s=12PT", std::nullopt, ""},
      {"x", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  // The expected name is compared only for accepted tags; the empty names on rejected cases are
  // never read.
  for (const auto& c : cases) {
    EXPECT_EQ(span::parse_open_tag(c.inner), c.style) << c.inner;
    if (c.style) {
      EXPECT_EQ(span::open_tag_name(c.inner), c.name) << c.inner;
    }
  }
}

TEST(Span, ClosingTagsNeverFail) {
  struct Case {
    std::string_view inner;
    std::optional<std::string> name;
  };
  // A bare slash, even with spaces or a second slash, gives no name; known names and aliases come
  // back in short form, as //em gives i, and anything else comes back as written after the slash.
  const Case cases[] = {
      {"/", std::nullopt},         {"//", std::nullopt},        {"/ ", std::nullopt},
      {"/B", "b"},                 {"/bold", "b"},              {" / colour ", "color"},
      {"/whatever", "whatever"},   {"/color=red", "color=red"}, {"//em", "i"},
  };
  for (const auto& c : cases) EXPECT_EQ(span::parse_close_tag(c.inner), c.name) << c.inner;
}

TEST(Span, Sizes) {
  struct Case {
    std::string_view text;
    std::optional<SpanSize> size;
  };
  // A plain number or pt means points, and a trailing percent is a factor over 100, so 150% gives
  // 1.5; zero, negative, infinite, NaN, overflowing, doubly signed and upper-case units are
  // rejected.
  const Case cases[] = {
      {"12", points(12)},         {"12pt", points(12)},   {" 9.5 pt", points(9.5)}, {"+7", points(7)},
      {"150%", relative(1.5)},    {"50 %", relative(0.5)}, {"pt", std::nullopt},    {"50%%", std::nullopt},
      {"0", std::nullopt},        {"-3", std::nullopt},   {"inf", std::nullopt},    {"nan", std::nullopt},
      {"12PT", std::nullopt},     {"12mm", std::nullopt}, {"1e400", std::nullopt},  {"", std::nullopt},
      {"0%", std::nullopt},       {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(span::parse_size(c.text), c.size) << c.text;
}

TEST(Span, Colours) {
  struct Case {
    std::string_view text;
    std::optional<Color> color;
  };
  // One CMYK component above 1 makes all four percentages, so 0.5 beside 50 becomes 0.005; k gives
  // gray of 1 minus the black (30% gives 0.7); a short hex colour doubles each digit, F giving 1;
  // Cmyk in mixed case fails though CMYK passes.
  const Case cases[] = {
      {"cmyk(0,0,0,1)", cmyk(0, 0, 0, 1)},
      {"CMYK (0, 0, 0, 100%)", cmyk(0, 0, 0, 1)},
      {"cmyk(0, 100, 100, 0)", cmyk(0, 1, 1, 0)},
      {"cmyk(0.5, 50, 0, 0)", cmyk(0.005, 0.5, 0, 0)},
      {"cmyk(10%%, 0, 0, 0)", cmyk(0.1, 0, 0, 0)},
      {"Cmyk(0,0,0,1)", std::nullopt},
      {"cmyk(0,0,1)", std::nullopt},
      {"cmyk(0,0,0,101)", std::nullopt},
      {"cmyk(0,0,0,-1)", std::nullopt},
      {"k(30%)", gray(0.7)},
      {"k(0.3)", gray(0.7)},
      {"k(30)", gray(0.7)},
      {"K(2, 99)", gray(0.98)},
      {"k()", std::nullopt},
      {"k(,)", std::nullopt},
      {"k(1,)", std::nullopt},
      {"k(x)", std::nullopt},
      {"k(nan)", std::nullopt},
      {"gray(0.3)", gray(0.3)},
      {"grey(30%)", gray(0.3)},
      {"GRAY( 1 )", gray(1)},
      {"#F00", rgb(1, 0, 0)},
      {"#00ff80", rgb(0, 1, 128 / 255.0)},
      {"#ff00", std::nullopt},
      {"#ggg", std::nullopt},
      {"Red", rgb(0.8, 0, 0)},
      {" green ", rgb(0, 0.6, 0)},
      {"blue", rgb(0, 0.25, 0.8)},
      {"GREY", gray(0.5)},
      {"black", gray(0)},
      {"white", gray(1)},
      {"purple", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(span::parse_color(c.text), c.color) << c.text;
}

// old.bold is an explicit false, so the true from bold() shows a set field winning, while the
// colour survives because bold() leaves it unset.
TEST(Span, MergeKeepsWhatTheNewerStyleLeavesUnset) {
  SpanStyle old = colored(gray(0.5));
  old.bold = false;
  const SpanStyle merged = old.merge(bold());
  EXPECT_EQ(merged.bold, true);
  EXPECT_EQ(merged.color, gray(0.5));
  EXPECT_EQ(old.merge(SpanStyle{}), old);
}

}  // namespace
}  // namespace corvane
