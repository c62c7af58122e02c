/*
 * Tests the text fitter. fit::fit takes a block (its box, size, letter spacing, alignment and
 * overflow policy), its lines of styled pieces and a Shaper holding faces, and returns laid lines,
 * runs and glyphs, or nothing, appending warnings as it goes. The helpers at the top load each
 * font through one shared database, build blocks and pieces, and measure text by hand from
 * advances and kerning, so expected widths and positions do not come from the fitter itself. The
 * tests then cover breaking, cutting, justification, spacing, face choice and fallback, shrinking,
 * the overflow policies, combining marks, and reuse of a shaper.
 */
#include "core/fit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/utf8.hpp"
#include "tests/sfnt_builder.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One FontDb for the whole test binary, held in a function-local static, so every font below is
// loaded through the same database and it outlives every test that holds one of its fonts.
FontDb& fonts() {
  static FontDb db;
  return db;
}

// Loads face 0 of the file and dereferences the result without checking it, so each named font
// file must exist and load for any test to run.
SharedFont installed(const std::string& path) { return *fonts().load_file(path, 0); }
SharedFont dejavu() { return installed(test::dejavu_sans); }
SharedFont dejavu_bold() { return installed(test::dejavu_sans_bold); }
SharedFont liberation() { return installed(test::liberation_sans); }

// Blocks sit at the origin with id "b1" and 10 pt text; that id is what the warning texts checked
// below name, as in "block b1: no glyph for …".
Block block(double width, double height, Overflow overflow = Overflow{Overflow::Visible{}}) {
  Block b;
  b.id = "b1";
  b.rect = {0, 0, width, height};
  b.size_pt = 10;
  b.overflow = overflow;
  return b;
}

// from_field marks a piece as coming from a field, which keeps it in a run of its own (see
// RunsSplitOnColourUnderlineAndFieldOrigin).
Piece piece(std::string text, SpanStyle style = {}, bool from_field = false) {
  return Piece{std::move(style), std::move(text), from_field};
}

Line line(std::string text) { return Line{{piece(std::move(text))}}; }

// A style setting the fields a change function sets.
template <class Change>
SpanStyle style(Change change) {
  SpanStyle s;
  // The change runs on a default SpanStyle, so any field it leaves alone keeps its default: a
  // lambda that only sets bold gives bold text in the block's family and size.
  change(s);
  return s;
}

// Width of a text in one font at one size, kerning and letter spacing included.
double width_of(const Font& font, std::u32string_view text, double size, double letter_spacing = 0) {
  // Each character adds letter spacing plus its advance times size, and each adjacent pair adds
  // size times their kerning, both in em. For "AV" at 10 pt this is 10·adv(A) + 10·kern(A,V) +
  // 10·adv(V); with spacing 2, "AVA" gains 6 pt, since spacing follows the last character too.
  // Glyph lookups are dereferenced unchecked, so every character must be in the font.
  double width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph glyph = *font.glyph(text[i]);
    width += letter_spacing + glyph.advance * size;
    if (i + 1 < text.size()) width += size * font.kern(glyph.id, font.glyph(text[i + 1])->id);
  }
  return width;
}

// The text of each laid line, in order; most breaking tests compare only this.
std::vector<std::string> texts(const Fitted& fitted) {
  std::vector<std::string> out;
  for (const LaidLine& l : fitted.lines) out.push_back(l.text);
  return out;
}

// An empty result fails the test but still returns an empty Fitted, so callers that index into its
// lines assert their count first.
Fitted fit_ok(const Block& b, const std::vector<Line>& lines, const Shaper& shaper, std::vector<Warning>& warnings) {
  auto fitted = fit::fit(b, lines, shaper, warnings);
  EXPECT_TRUE(fitted.has_value());
  return fitted.value_or(Fitted{});
}

// For callers that do not look at the warnings.
Fitted fit_ok(const Block& b, const std::vector<Line>& lines, const Shaper& shaper) {
  std::vector<Warning> warnings;
  return fit_ok(b, lines, shaper, warnings);
}

TEST(Fit, FamilyKeysIgnoreCaseSpacesHyphensAndUnderscores) {
  // Keys are lowercased with spaces, tabs, hyphens and underscores dropped, while a dot is kept;
  // "ÉCOLE" keeps its capital É, so only ASCII letters are lowered.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Helvetica Neue", "helveticaneue"}, {" helvetica-neue\t", "helveticaneue"}, {"Helvetica_Neue", "helveticaneue"},
      {"Helvetica.Neue", "helvetica.neue"}, {"ÉCOLE Sans", "Écolesans"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(fit::family_key(name), key) << name;
}

TEST(Fit, BreakPositionsAreCharacterIndicesEndIncluded) {
  struct Case {
    std::string_view text;
    std::vector<std::size_t> positions;
  };
  // Positions count characters, not bytes: in "naïve café" the two-byte ï still gives 6. A break
  // follows a run of spaces as a whole ("one  two " gives 5), a hyphen, a newline and each
  // ideograph; the text end is included unless the text is empty; a no-break space gives no break,
  // leaving only 3.
  const Case cases[] = {
      {"", {}},
      {"Hello world", {6, 11}},
      {"one  two ", {5, 9}},
      {"well-known", {5, 10}},
      {"naïve café", {6, 10}},
      {"line\nnext", {5, 9}},
      {"中文", {1, 2}},
      {"a\u00A0b", {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit::break_positions(c.text), c.positions) << c.text;
}

TEST(Fit, OneLineKernsAndPlacesItsGlyphs) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  // A 100 × 50 box at 10 pt holds "AV" on one line. The first baseline lies one ascent below the
  // top, and the pair's kerning is stored in em as the first glyph's adjustment, equal to the
  // font's kern value, not scaled by the size.
  const Fitted fitted = fit_ok(block(100, 50), {line("AV")}, shaper);
  ASSERT_EQ(fitted.lines.size(), 1u);
  const LaidLine& l = fitted.lines[0];
  const double kern = font->kern(font->glyph(U'A')->id, font->glyph(U'V')->id);
  ASSERT_LT(kern, 0);
  EXPECT_EQ(l.text, "AV");
  EXPECT_DOUBLE_EQ(l.width, width_of(*font, U"AV", 10));
  EXPECT_DOUBLE_EQ(l.y, 10 * font->ascent);
  EXPECT_DOUBLE_EQ(l.ascent, 10 * font->ascent);
  EXPECT_DOUBLE_EQ(l.descent, 10 * font->descent);
  ASSERT_EQ(l.runs.size(), 1u);
  const corvane::Run& run = l.runs[0];
  EXPECT_EQ(run.size, 10);
  EXPECT_EQ(run.x, 0);
  EXPECT_DOUBLE_EQ(run.width, l.width);
  ASSERT_EQ(run.glyphs.size(), 2u);
  EXPECT_DOUBLE_EQ(run.glyphs[0].adjust, kern);
  EXPECT_EQ(run.glyphs[1].adjust, 0);
  EXPECT_FALSE(fitted.shrunk);
  EXPECT_EQ(fitted.scale, 1);
  EXPECT_EQ(fitted.final_size, 10);
  EXPECT_EQ(fitted.fonts.size(), 1u);
  EXPECT_THAT(fitted.glyphs, ElementsAre(ShapedGlyph{0, font->glyph(U'A')->id, U'A'},
                                         ShapedGlyph{0, font->glyph(U'V')->id, U'V'}));
}

TEST(Fit, BreaksGreedilyAndLeavesTrailingSpacesUnmeasured) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  // The box is "aaa bbb" plus 0.5 pt, too narrow for "aaa bbb ccc", so the break falls after the
  // spaces. The three spaces left at that line's end are shaped, making 16 + 1 = 17 glyphs, but
  // add nothing to the width, and right alignment puts x at box − width.
  const double box = width_of(*font, U"aaa bbb", 10) + 0.5;
  Block b = block(box, 100);
  b.align_h = HAlign::Right;
  const Fitted fitted = fit_ok(b, {line("aaa bbb   ccc dd"), line("e")}, shaper);
  EXPECT_THAT(texts(fitted), ElementsAre("aaa bbb", "ccc dd", "e"));
  EXPECT_DOUBLE_EQ(fitted.lines[0].width, width_of(*font, U"aaa bbb", 10));
  EXPECT_DOUBLE_EQ(fitted.lines[0].x, box - fitted.lines[0].width);
  // The default pitch between baselines is 1.2 times the size, 12 pt at 10 pt.
  const double pitch = 1.2 * 10;
  EXPECT_DOUBLE_EQ(fitted.lines[1].y - fitted.lines[0].y, pitch);
  EXPECT_DOUBLE_EQ(fitted.lines[2].y - fitted.lines[1].y, pitch);
  EXPECT_EQ(fitted.glyphs.size(), 17u);  // the three spaces after "bbb" included
}

TEST(Fit, WordsWiderThanTheBoxAreCutByCharacters) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  // Each line takes three characters, since "abcd" is wider than "abc" plus 0.1, which leaves "j"
  // alone at the end; in a 1 pt box every character gets a line of its own, because each line
  // takes at least one.
  const double three = width_of(*font, U"abc", 10) + 0.1;
  EXPECT_THAT(texts(fit_ok(block(three, 100), {line("abcdefghij")}, shaper)), ElementsAre("abc", "def", "ghi", "j"));
  // A lone space fits any box, so it makes a blank line of its own.
  EXPECT_THAT(texts(fit_ok(block(1, 100), {line("ab c")}, shaper)), ElementsAre("a", "b", "", "c"));
}

TEST(Fit, JustifyStretchesAllButTheLastLineOfEachParagraph) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  // The box is "aaa bbb" plus 3 pt, so the single space of the first line takes all 3 pt.
  const double box = width_of(*font, U"aaa bbb", 10) + 3;
  Block b = block(box, 100);
  b.align_h = HAlign::Justify;
  const Fitted fitted =
      fit_ok(b, {line("aaa bbb ccc dd e"), line("short"), line("aaa\u00A0bb ccc")}, shaper);
  ASSERT_THAT(texts(fitted), ElementsAre("aaa bbb", "ccc dd e", "short", "aaa\u00A0bb", "ccc"));
  EXPECT_NEAR(fitted.lines[0].width, box, 1e-9);
  const corvane::Run& run = fitted.lines[0].runs[0];
  // The stretch goes into the space's adjustment in em: times 10, it equals the 3 pt plus the
  // scaled space–b kerning already there.
  EXPECT_NEAR(run.glyphs[3].adjust * 10, 3 + 10 * font->kern(font->glyph(U' ')->id, font->glyph(U'b')->id), 1e-9);
  EXPECT_NEAR(run.width, box, 1e-9);
  EXPECT_LT(fitted.lines[1].width, box);  // last line of its paragraph
  EXPECT_DOUBLE_EQ(fitted.lines[2].width, width_of(*font, U"short", 10));
  // Only U+0020 is stretched, so a line whose sole gap is a no-break space stays at its natural
  // width although it is not the last of its paragraph.
  EXPECT_DOUBLE_EQ(fitted.lines[3].width, width_of(*font, U"aaa\u00A0bb", 10));  // no U+0020 to stretch
  for (const LaidLine& l : fitted.lines) EXPECT_EQ(l.x, 0);
}

TEST(Fit, LetterSpacingFollowsEveryCharacterOutsideTheAdjustments) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  Block b = block(200, 50);
  // Letter spacing of 2 pt adds to the width after each character, but not to the kerning
  // adjustment; centring puts x at (200 − width) / 2.
  b.letter_spacing = 2;
  b.align_h = HAlign::Center;
  const Fitted fitted = fit_ok(b, {line("AVA")}, shaper);
  const LaidLine& l = fitted.lines[0];
  EXPECT_DOUBLE_EQ(l.width, width_of(*font, U"AVA", 10, 2));
  EXPECT_DOUBLE_EQ(l.x, (200 - l.width) * 0.5);
  EXPECT_DOUBLE_EQ(l.runs[0].glyphs[0].adjust, font->kern(font->glyph(U'A')->id, font->glyph(U'V')->id));
}

TEST(Fit, KerningOnlyBetweenCharactersOfOneFontAndSize) {
  const auto regular = dejavu();
  Shaper shaper(regular, {});
  // Registering the bold face under the primary's family gives it index 1 here, so a bold piece
  // lands in font 1.
  shaper.add("DejaVu Sans", true, false, dejavu_bold());
  const SpanStyle bigger = style([](SpanStyle& s) { s.size = SpanSize{SpanSize::Points{12}}; });
  const SpanStyle bold = style([](SpanStyle& s) { s.bold = true; });
  const SpanStyle same_size = style([](SpanStyle& s) { s.size = SpanSize{SpanSize::Relative{1.0}}; });
  // Kerning needs both characters in one run. "V" at 12 pt or in bold starts a second run with no
  // adjustment on "A", and that run starts at 10·adv(A). A relative size of 1.0 leaves 10 pt, so
  // "AV" stays one run and keeps its negative kerning.
  const Fitted fitted = fit_ok(block(200, 50),
                               {Line{{piece("A"), piece("V", bigger)}}, Line{{piece("A"), piece("V", bold)}},
                                Line{{piece("A"), piece("V", same_size)}}},
                               shaper);
  ASSERT_EQ(fitted.lines.size(), 3u);
  EXPECT_EQ(fitted.lines[0].runs.size(), 2u);
  EXPECT_EQ(fitted.lines[0].runs[0].glyphs[0].adjust, 0);
  EXPECT_EQ(fitted.lines[0].runs[1].size, 12);
  EXPECT_DOUBLE_EQ(fitted.lines[0].runs[1].x, 10 * regular->glyph(U'A')->advance);
  EXPECT_EQ(fitted.lines[1].runs.size(), 2u);
  EXPECT_EQ(fitted.lines[1].runs[1].font, 1u);
  EXPECT_EQ(fitted.lines[1].runs[0].glyphs[0].adjust, 0);
  EXPECT_EQ(fitted.lines[2].runs.size(), 1u);
  EXPECT_LT(fitted.lines[2].runs[0].glyphs[0].adjust, 0);
}

TEST(Fit, RunsSplitOnColourUnderlineAndFieldOrigin) {
  const Shaper shaper(dejavu(), {});
  const SpanStyle red = style([](SpanStyle& s) { s.color = Color{Color::Rgb{1, 0, 0}}; });
  const SpanStyle underlined = style([](SpanStyle& s) { s.underline = true; });
  // A new run starts wherever colour, field origin or underline changes: "c" and "d" share red but
  // differ in origin, and "f" in the default style follows the underlined "e". The default colour
  // is Gray 0, and the last run ends at the line's width.
  const Fitted fitted = fit_ok(
      block(300, 50),
      {Line{{piece("ab"), piece("c", red), piece("d", red, true), piece("e", underlined), piece("f", {}, false)}}},
      shaper);
  ASSERT_EQ(fitted.lines.size(), 1u);
  const auto& runs = fitted.lines[0].runs;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].glyphs.size(), 2u);
  EXPECT_EQ(runs[1].color, (Color{Color::Rgb{1, 0, 0}}));
  EXPECT_TRUE(runs[2].from_field);
  EXPECT_TRUE(runs[3].underline);
  EXPECT_EQ(runs[4].color, (Color{Color::Gray{0}}));
  EXPECT_DOUBLE_EQ(runs[4].x + runs[4].width, fitted.lines[0].width);
}

TEST(Fit, StylesChooseRegisteredFacesAndTheFirstRegistrationWins) {
  // Fonts are indexed with the primary at 0, then fallbacks, then added faces; the family is the
  // primary's key, "dejavusans".
  Shaper shaper(dejavu(), {liberation()});
  EXPECT_EQ(shaper.family, "dejavusans");
  shaper.add("DejaVu-Sans", true, false, dejavu_bold());
  // "dejavu sans" gives the same key as "DejaVu-Sans" with the same bold and italic flags, so it
  // is ignored and the count stays at 4.
  shaper.add("dejavu sans", true, false, liberation());  // already registered
  shaper.add("Liberation Sans", false, false, liberation());
  EXPECT_EQ(shaper.fonts.size(), 4u);
  EXPECT_THAT(shaper.fallbacks, ElementsAre(1u));

  const SpanStyle bold = style([](SpanStyle& s) { s.bold = true; });
  const SpanStyle bold_italic = style([](SpanStyle& s) { s.bold = s.italic = true; });
  const SpanStyle liberation_bold = style([](SpanStyle& s) {
    s.family = "Liberation_Sans";
    s.bold = true;
  });
  const SpanStyle unknown = style([](SpanStyle& s) { s.family = "Nope"; });
  const SpanStyle larger = style([](SpanStyle& s) { s.size = SpanSize{SpanSize::Relative{1.5}}; });
  const Fitted fitted = fit_ok(block(300, 100),
                               {Line{{piece("a", bold), piece("b", bold_italic), piece("c", liberation_bold),
                                      piece("d", unknown), piece("e", larger)}}},
                               shaper);
  const auto& runs = fitted.lines[0].runs;
  ASSERT_EQ(runs.size(), 5u);
  // Bold finds the added face 2, bold italic falls back to the family's regular face 0,
  // "Liberation_Sans" matches the face registered as "Liberation Sans" although only its regular
  // face exists, an unknown family uses the block font, and a relative 1.5 gives 15 pt.
  EXPECT_EQ(runs[0].font, 2u);  // bold
  EXPECT_EQ(runs[1].font, 0u);  // no bold italic registered: the family's regular face
  EXPECT_EQ(runs[2].font, 3u);  // Liberation Sans, regular face
  EXPECT_EQ(runs[3].font, 0u);  // unknown family: the block font
  EXPECT_EQ(runs[4].size, 15);
}

TEST(Fit, MissingGlyphsComeFromFallbacksOrBecomeQuestionMarks) {
  const auto primary = liberation();
  const Shaper shaper(primary, {dejavu()});
  std::vector<Warning> warnings;
  // The primary lacks ♔, which comes from the fallback (font 1), while 中 is in neither face and
  // becomes the primary's "?". Hence three runs: "a", "♔" and "?b?".
  const Fitted fitted = fit_ok(block(300, 50), {line("a♔中b中")}, shaper, warnings);
  EXPECT_EQ(fitted.lines[0].text, "a♔?b?");
  const auto& runs = fitted.lines[0].runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].font, 1u);
  EXPECT_EQ(runs[2].glyphs[0].gid, primary->glyph(U'?')->id);
  ASSERT_EQ(warnings.size(), 2u);  // one per occurrence
  EXPECT_EQ(warnings[0].text(), "block b1: no glyph for U+4E2D (\"中\"); rendered as '?'");
  EXPECT_EQ(warnings[1], warnings[0]);
}

TEST(Fit, CharactersWithoutAnyGlyphOrQuestionMarkAreDropped) {
  auto tables = test::base_tables();
  tables["cmap"] = test::cmap_table({{3, 1, {{U'a', 1}, {U' ', 2}}}});
  // The cmap maps only 'a' and the space, so neither U+00A0 nor '?' has a glyph, and each no-break
  // space is dropped with a warning.
  const auto font = *font::load(test::sfnt(tables), FontKey{"tiny.ttf", 0});
  const Shaper shaper(font, {});
  std::vector<Warning> warnings;
  // The break positions still count the dropped characters (the text end
  // lies past the four shaped ones), so they are clamped; every line is cut
  // by characters, the space making a blank line of its own.
  const Fitted fitted = fit_ok(block(1.2, 50), {line("a\u00A0\u00A0a a")}, shaper, warnings);
  EXPECT_THAT(texts(fitted), ElementsAre("a", "a", "", "a"));
  EXPECT_EQ(fitted.glyphs.size(), 4u);
  EXPECT_EQ(warnings.size(), 2u);
}

TEST(Fit, ShrinksInStepsOfTwoHundredthsDownToTheMinimum) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  const double line_height = 10 * (font->ascent - font->descent);
  // Repeated subtraction, not 1 − 0.02·n, so the expected scale carries the same rounding as the
  // fitter's and exact equality holds.
  auto scale_after = [](int steps) {
    double scale = 1.0;
    for (int i = 0; i < steps; ++i) scale -= 0.02;
    return scale;
  };

  // Fits after five steps.
  Fitted fitted = fit_ok(block(200, 0.9 * line_height, Overflow{Overflow::Shrink{6}}), {line("x")}, shaper);
  EXPECT_EQ(fitted.scale, scale_after(5));
  EXPECT_TRUE(fitted.shrunk);
  EXPECT_DOUBLE_EQ(fitted.final_size, 10 * scale_after(5));
  EXPECT_DOUBLE_EQ(fitted.lines[0].runs[0].size, 10 * scale_after(5));
  EXPECT_EQ(fitted.size, 10);

  // Never fits: the twentieth subtraction falls a hair below 0.6, so the
  // nineteenth is the last tried, and the text drawn past the box is said.
  std::vector<Warning> warnings;
  // A 1 pt box never fits; a 6 pt minimum at 10 pt is a scale of 0.6, and the last scale tried is
  // about 0.62.
  fitted = fit_ok(block(200, 1, Overflow{Overflow::Shrink{6}}), {line("x")}, shaper, warnings);
  EXPECT_LT(scale_after(20), 0.6);
  EXPECT_EQ(fitted.scale, scale_after(19));
  EXPECT_TRUE(fitted.overflowed);
  EXPECT_THAT(warnings, ElementsAre(Warning{Warning::Overflows{"b1", 0}}));

  // An empty block still counts one line of the block font.
  fitted = fit_ok(block(200, 1, Overflow{Overflow::Shrink{6}}), {}, shaper);
  EXPECT_EQ(fitted.scale, scale_after(19));
  EXPECT_TRUE(fitted.lines.empty() && fitted.glyphs.empty());
}

// Greedy cutting by characters as a reader would do it: each line takes
// characters while the next still fits the box, and at least one.
std::vector<std::u32string> cut_by_hand(const Font& font, std::u32string_view word, double size, double box,
                                        double letter_spacing) {
  std::vector<std::u32string> lines;
  // Each line starts with one character and grows while the text through the next character is no
  // wider than the box, with letter spacing counted after every character, as width_of does.
  for (std::size_t start = 0; start < word.size();) {
    std::size_t end = start + 1;
    while (end < word.size() && width_of(font, word.substr(start, end + 1 - start), size, letter_spacing) <= box) {
      ++end;
    }
    lines.emplace_back(word.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<std::string> utf8_lines(const std::vector<std::u32string>& lines) {
  // Encodes each line as UTF-8 so it can be compared with the fitter's line texts.
  std::vector<std::string> out;
  for (const std::u32string& l : lines) {
    std::string text;
    for (char32_t ch : l) utf8::append(text, ch);
    out.push_back(std::move(text));
  }
  return out;
}

TEST(Fit, ALongWordWithoutBreaksIsCutByCharactersAtTheSizeItShrinksTo) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  std::u32string word;
  while (word.size() < 600) word += U"AVTaWoyeLYkrpF7fj";  // kerned pairs, some of them negative
  struct Case {
    double letter_spacing;
    double height;
    double scale;  // expected, in steps of 0.02 from 1
    bool overflows;
  };
  // A 5 pt minimum is a scale of 0.5. At 400 pt high the text fits at 0.74; at 40 pt it never
  // fits, so the last step above 0.5, 0.52, is kept with one overflow warning, whatever the
  // spacing; with 1 pt spacing, 300 pt fits at 0.54. The expected lines are recomputed at the
  // scale actually chosen.
  const Case cases[] = {{0, 400, 0.74, false}, {0, 40, 0.52, true}, {-1.5, 40, 0.52, true}, {1, 300, 0.54, false}};
  for (const Case& c : cases) {
    Block b = block(60, c.height, Overflow{Overflow::Shrink{5}});
    b.letter_spacing = c.letter_spacing;
    std::vector<Warning> warnings;
    const Fitted fitted = fit_ok(b, {line(utf8_lines({word})[0])}, shaper, warnings);
    EXPECT_NEAR(fitted.scale, c.scale, 1e-9) << c.letter_spacing;
    EXPECT_EQ(texts(fitted), utf8_lines(cut_by_hand(*font, word, 10 * fitted.scale, 60, c.letter_spacing)))
        << c.letter_spacing;
    EXPECT_EQ(fitted.overflowed, c.overflows);
    EXPECT_EQ(warnings.size(), c.overflows ? 1u : 0u);
  }
}

TEST(Fit, AWordExactlyAsWideAsTheBoxStaysOnItsLine) {
  const auto font = dejavu();
  const Shaper shaper(font, {});
  for (const std::u32string word : {U"AVAVA", U"To", U"WAVY.LTA"}) {
    const std::string text = utf8_lines({word})[0];
    // The box equals the kerned width of the word, so it fits (no wider, not narrower), and "word
    // word" breaks after the space into two lines.
    const Fitted fitted = fit_ok(block(width_of(*font, word, 10), 100), {line(text + " " + text)}, shaper);
    EXPECT_THAT(texts(fitted), ElementsAre(text, text));
  }
}

TEST(Fit, ShrinkingEndsWhateverTheNumbers) {
  const Shaper shaper(dejavu(), {});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double size_pt;
    double min_pt;
    double low, high;  // the final scale lies within
  };
  const Case cases[] = {
      {"NaN minimum: no shrinking", 10, nan, 1, 1},
      {"minimum at the size", 10, 10, 1, 1},
      {"zero size", 0, 6, 1, 1},
      {"negative size", -10, 6, 1, 1},
      {"negative minimum stops at zero", 10, -50, 0, 0.021},
      {"infinite size", std::numeric_limits<double>::infinity(), 6, 0, 0.021},
  };
  for (const Case& c : cases) {
    // A 0.001 pt box never fits, so only the guards end the shrinking. A NaN minimum, a minimum at
    // the size, and a zero or negative size leave the scale at 1. A negative minimum or an
    // infinite size shrinks to 0 or to within one step of it. shrunk holds exactly when the scale
    // fell below 1.
    Block b = block(200, 0.001, Overflow{Overflow::Shrink{c.min_pt}});
    b.size_pt = c.size_pt;
    std::vector<Warning> warnings;
    const auto fitted = fit::fit(b, {line("some words here")}, shaper, warnings);
    ASSERT_TRUE(fitted) << c.what;
    EXPECT_GE(fitted->scale, c.low) << c.what;
    EXPECT_LE(fitted->scale, c.high) << c.what;
    EXPECT_EQ(fitted->shrunk, c.low != 1) << c.what;
  }
}

TEST(Fit, OverflowPolicies) {
  const Shaper shaper(dejavu(), {});
  const std::vector<Line> lines = {line("one"), line("two"), line("three"), line("中")};

  std::vector<Warning> warnings;
  // 15 pt fits one line of the four, so Visible keeps all four lines and warns twice: first for
  // the missing 中, then for the overflow.
  Fitted fitted = fit_ok(block(200, 15), lines, shaper, warnings);
  EXPECT_TRUE(fitted.overflowed);
  EXPECT_EQ(fitted.lines.size(), 4u);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].text(), "block b1 on record 0: text overflows the block bounds");

  warnings.clear();
  // The Error policy gives no result, yet the missing-glyph warning raised during shaping is still
  // appended.
  EXPECT_FALSE(fit::fit(block(200, 15, Overflow{Overflow::Error{}}), lines, shaper, warnings).has_value());
  ASSERT_EQ(warnings.size(), 1u);  // the missing glyph stays reported
  EXPECT_TRUE(warnings[0].text().starts_with("block b1: no glyph for U+4E2D"));

  warnings.clear();
  fitted = fit_ok(block(200, 15), {line("fits")}, shaper, warnings);
  EXPECT_FALSE(fitted.overflowed);
  EXPECT_TRUE(warnings.empty());
}

TEST(Fit, ClipDropsLinesBelowTheBoxButKeepsTheirSlots) {
  const Shaper shaper(dejavu(), {});
  const std::vector<Line> lines = {line("one"), line("two"), line("three"), line("four"), line("five")};
  Block visible = block(200, 30);
  // Middle alignment centres five lines in 30 pt, so they overflow the top and the bottom alike.
  visible.align_v = VAlign::Middle;
  Block clip = visible;
  clip.overflow = Overflow{Overflow::Clip{}};

  const Fitted all = fit_ok(visible, lines, shaper);
  std::vector<Warning> warnings;
  const Fitted clipped = fit_ok(clip, lines, shaper, warnings);
  ASSERT_EQ(all.lines.size(), 5u);
  EXPECT_LT(all.lines[0].y - all.lines[0].ascent, 0);  // middle overflows the top as well
  // Clip drops only the lines below the box, two here. Kept lines keep the baselines they had
  // unclipped, and the glyphs of the dropped lines are still listed.
  EXPECT_THAT(texts(clipped), ElementsAre("one", "two", "three"));
  EXPECT_EQ(clipped.clipped, 2u);
  for (std::size_t k = 0; k < clipped.lines.size(); ++k) EXPECT_EQ(clipped.lines[k].y, all.lines[k].y);
  EXPECT_EQ(clipped.glyphs.size(), all.glyphs.size());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text(), "block b1 on record 0: 2 line(s) clipped");

  clip.align_v = VAlign::Bottom;  // the text overflows the top, where nothing is clipped
  // Bottom alignment pushes the overflow to the top, where Clip removes nothing.
  EXPECT_EQ(fit_ok(clip, lines, shaper).clipped, 0u);
}

TEST(Fit, EmptyAndBlankLinesTakeThePrimaryFontsMetrics) {
  const auto primary = liberation();
  const Shaper shaper(primary, {dejavu()});
  Block b = block(200, 100);
  b.align_v = VAlign::Bottom;
  // An empty line, one of empty pieces and one of three spaces all have no runs, no text and zero
  // width, and take the primary font's metrics at the block size.
  const Fitted fitted = fit_ok(b, {Line{}, Line{{piece(""), piece("")}}, line("   ")}, shaper);
  ASSERT_EQ(fitted.lines.size(), 3u);
  for (const LaidLine& l : fitted.lines) {
    EXPECT_TRUE(l.runs.empty());
    EXPECT_EQ(l.text, "");
    EXPECT_EQ(l.width, 0);
  }
  EXPECT_DOUBLE_EQ(fitted.lines[0].ascent, 10 * primary->ascent);
  EXPECT_DOUBLE_EQ(fitted.lines[1].descent, 10 * primary->descent);
  // Bottom alignment: the block holds two pitches of 12 pt plus the first line's ascent and the
  // last one's descent, and the first baseline is the ascent plus the space left at the top; the
  // three spaces are still shaped.
  const double height = 2 * 12 + 10 * primary->ascent - 10 * primary->descent;
  EXPECT_DOUBLE_EQ(fitted.lines[0].y, 10 * primary->ascent + (100 - height));
  EXPECT_EQ(fitted.glyphs.size(), 3u);  // the spaces
}

TEST(Fit, AbsoluteLineHeightIgnoresTheScale) {
  const Shaper shaper(dejavu(), {});
  Block b = block(200, 20, Overflow{Overflow::Shrink{5}});
  // An absolute line height of 9 pt stays 9 pt between baselines even after the text has shrunk.
  b.line_height = LineHeight{LineHeight::Absolute{9}};
  const Fitted fitted = fit_ok(b, {line("a"), line("b"), line("c")}, shaper);
  ASSERT_EQ(fitted.lines.size(), 3u);
  EXPECT_TRUE(fitted.shrunk);
  EXPECT_DOUBLE_EQ(fitted.lines[1].y - fitted.lines[0].y, 9);
}

TEST(Fit, ShapingAloneGivesTheGlyphsOfAFit) {
  const Shaper shaper(liberation(), {dejavu()});
  Block clip = block(40, 12, Overflow{Overflow::Clip{}});
  // The lines mix a fallback character, a missing one, trailing spaces, an empty line, a line lost
  // to the clip, and a 30 pt piece.
  const std::vector<Line> lines = {line("a♔中b  "), line(""), line("clipped away"),
                                   Line{{piece("x", style([](SpanStyle& s) { s.size = SpanSize{SpanSize::Points{30}}; }))}}};
  std::vector<Warning> fit_warnings, shape_warnings;
  const Fitted fitted = fit_ok(clip, lines, shaper, fit_warnings);
  EXPECT_GT(fitted.clipped, 0u);
  std::vector<ShapedGlyph> shaped;
  // Shaping alone gives the same glyphs in the same order, clipped lines included, and only the
  // missing-glyph warning; the clip warning comes only from fitting.
  fit::append_shaped_glyphs(clip, lines, shaper, shape_warnings, shaped);
  EXPECT_EQ(shaped, fitted.glyphs);
  EXPECT_EQ(shape_warnings.size(), 1u);  // the missing glyph; the clip is fitting's
}

// A shaper keeps what each character found, in tables for the common scripts
// and through the faces beyond them: asked again, it answers as a fresh one,
// and a missing character is reported again.
TEST(Fit, AShaperAskedAgainAnswersAsAFreshOne) {
  const Shaper used(liberation(), {dejavu()});
  // The lines hold kerned pairs, a fallback character, a missing one and a bold piece, so each
  // kind of lookup is made twice on the same shaper.
  const std::vector<Line> lines = {line("AVA Wo ♔中 ߿ࠀ ÿ"), Line{{piece("To", style([](SpanStyle& s) { s.bold = true; }))}}};
  const Block b = block(500, 100);
  std::vector<Warning> first_warnings, again_warnings, fresh_warnings;
  const Fitted first = fit_ok(b, lines, used, first_warnings);
  const Fitted again = fit_ok(b, lines, used, again_warnings);
  const Fitted fresh = fit_ok(b, lines, Shaper(liberation(), {dejavu()}), fresh_warnings);
  for (const Fitted* fitted : {&first, &again}) {
    EXPECT_EQ(fitted->glyphs, fresh.glyphs);
    ASSERT_EQ(fitted->lines.size(), fresh.lines.size());
    for (std::size_t i = 0; i < fresh.lines.size(); ++i) {
      EXPECT_EQ(fitted->lines[i].width, fresh.lines[i].width);
      ASSERT_EQ(fitted->lines[i].runs.size(), fresh.lines[i].runs.size());
      for (std::size_t r = 0; r < fresh.lines[i].runs.size(); ++r) {
        const auto& got = fitted->lines[i].runs[r].glyphs;
        const auto& want = fresh.lines[i].runs[r].glyphs;
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t g = 0; g < want.size(); ++g) {
          EXPECT_EQ(got[g].gid, want[g].gid);
          EXPECT_EQ(got[g].adjust, want[g].adjust);  // kerning, such as "AV" and "To"
        }
      }
    }
  }
  // Equal warning counts show that a missing character is reported again on reuse, not only the
  // first time.
  EXPECT_EQ(again_warnings.size(), fresh_warnings.size());
  EXPECT_EQ(first_warnings.size(), fresh_warnings.size());
}

// Where each glyph of a laid line stands, from the line's start, as a PDF
// reader sets them: its advance, its adjustment and the letter spacing move
// the pen after it.
struct Placed {
  // The character, the pen's x from the line start, the glyph's rise scaled by its run's size, and
  // whether the glyph is a mark.
  char32_t ch = 0;
  double x = 0;
  double rise = 0;
  bool mark = false;
};

// Walks the line text in step with the glyphs, one character per glyph, so l.text must hold
// exactly one character for each glyph. The pen moves by size·(advance + adjustment) + letter
// spacing, with the advance taken from the run's font, which must have a glyph for that character.
std::vector<Placed> placed(const Fitted& fitted, const LaidLine& l, double letter_spacing = 0) {
  std::vector<Placed> out;
  std::size_t pos = 0;
  double pen = 0;
  for (const corvane::Run& run : l.runs) {
    for (const GlyphItem& glyph : run.glyphs) {
      const char32_t ch = utf8::next(l.text, pos);
      out.push_back({ch, pen, glyph.rise * run.size, glyph.mark});
      pen += run.size * (fitted.fonts[run.font]->glyph(ch)->advance + glyph.adjust) + letter_spacing;
    }
  }
  return out;
}

std::vector<Placed> letters(std::vector<Placed> all) {
  // Without its marks, a marked line's letters can be compared one by one with the same text
  // written without them.
  std::erase_if(all, [](const Placed& p) { return p.mark; });
  return all;
}

// The middle of a glyph's ink on the line, em of the size from its origin.
double ink_middle(const Font& font, char32_t ch, const Placed& at, double size) {
  // value() fails when the font reports no ink for the glyph, so it is used only on characters
  // that draw something.
  return at.x + size * font.ink_middle(font.glyph(ch)->id).value();
}

TEST(Fit, ComposedAndDecomposedTextPrintAlike) {
  struct Case {
    std::string_view composed;
    std::string_view decomposed;
  };
  // Each name written with precomposed letters and with base letter plus combining marks.
  const Case cases[] = {
      {"Şükrü Gündoğdu", "S\u0327u\u0308kru\u0308 Gu\u0308ndog\u0306du"},
      {"Lê Văn Lộc", "Le\u0302 Va\u0306n Lo\u0323\u0302c"},
      {"Żółć Łukasz", "Z\u0307o\u0301\u0142c\u0301 \u0141ukasz"},
  };
  Block wide = block(500, 50);
  wide.letter_spacing = 0.5;
  // The wide box tests letter spacing; the narrow one shrinks and cuts, so the breaks and the
  // final size must match as well.
  const Block narrow = block(40, 12, Overflow{Overflow::Shrink{5}});
  for (const std::string& path : {test::dejavu_sans, test::liberation_sans, test::nimbus_sans}) {
    const Shaper shaper(installed(path), {});
    for (const Case& c : cases) {
      for (const Block& b : {wide, narrow}) {
        const Fitted composed = fit_ok(b, {line(std::string(c.composed))}, shaper);
        const Fitted decomposed = fit_ok(b, {line(std::string(c.decomposed))}, shaper);
        const std::string row = path + ": " + std::string(c.composed) + " in " + std::to_string(b.rect.width);
        EXPECT_EQ(texts(decomposed), texts(composed)) << row;
        EXPECT_EQ(decomposed.final_size, composed.final_size) << row;
        // Equal glyph lists and pen positions within 1e-9 show that the decomposed text is printed
        // with the same glyphs as the composed one.
        EXPECT_EQ(decomposed.glyphs, composed.glyphs) << row;
        ASSERT_EQ(decomposed.lines.size(), composed.lines.size()) << row;
        for (std::size_t i = 0; i < composed.lines.size(); ++i) {
          EXPECT_EQ(decomposed.lines[i].width, composed.lines[i].width) << row;
          const auto want = placed(composed, composed.lines[i]), got = placed(decomposed, decomposed.lines[i]);
          ASSERT_EQ(got.size(), want.size()) << row;
          for (std::size_t g = 0; g < want.size(); ++g) EXPECT_NEAR(got[g].x, want[g].x, 1e-9) << row;
        }
      }
    }
  }
}

// A mark without a composed letter stands on its letter where the face's mark
// positioning puts it, and the letters stand where they stand without it,
// letter spacing and justification included.
TEST(Fit, AMarkWithoutComposedFormStandsOnItsLetter) {
  struct Case {
    std::string_view text;
    std::string_view letters;
    char32_t letter;  // the one under the mark
    char32_t mark;
  };
  const Case cases[] = {
      {"An\u0308a Ben", "Ana Ben", U'n', U'\u0308'},
      {"O\u0301ro o\u0323\u0300la", "Óro \u1ECDla", U'\u1ECD', U'\u0300'},
      {"Ade e\u0323\u0301ko", "Ade \u1EB9ko", U'\u1EB9', U'\u0301'},
  };
  for (const std::string& path : {test::dejavu_sans, test::liberation_sans}) {
    const auto font = installed(path);
    const Shaper shaper(font, {});
    for (const double spacing : {0.0, 1.5}) {
      // The box is "Ana" plus 4 pt, so each text breaks in two and its first line is justified.
      Block b = block(width_of(*font, U"Ana", 10, spacing) + 4, 50);
      b.letter_spacing = spacing;
      b.align_h = HAlign::Justify;
      for (const Case& c : cases) {
        const std::string row = path + ": " + std::string(c.text) + " spaced " + std::to_string(spacing);
        const Fitted marked = fit_ok(b, {line(std::string(c.text))}, shaper);
        const Fitted plain = fit_ok(b, {line(std::string(c.letters))}, shaper);
        ASSERT_EQ(marked.lines.size(), 2u) << row;  // the first justified
        ASSERT_EQ(plain.lines.size(), 2u) << row;
        for (std::size_t i = 0; i < 2; ++i) {
          EXPECT_NEAR(marked.lines[i].width, plain.lines[i].width, 1e-9) << row;
          const auto with = placed(marked, marked.lines[i], spacing);
          const auto want = placed(plain, plain.lines[i], spacing);
          const auto got = letters(with);
          ASSERT_EQ(got.size(), want.size()) << row;
          for (std::size_t g = 0; g < want.size(); ++g) EXPECT_NEAR(got[g].x, want[g].x, 1e-9) << row;
          for (std::size_t g = 1; g < with.size(); ++g) {
            if (!with[g].mark) continue;
            EXPECT_EQ(with[g].ch, c.mark) << row;
            EXPECT_EQ(with[g - 1].ch, c.letter) << row;
            // The mark's ink centre must lie within 1.5 pt of its letter's ink centre, measured
            // from the positions where each is placed.
            EXPECT_NEAR(ink_middle(*font, c.mark, with[g], 10), ink_middle(*font, c.letter, with[g - 1], 10), 1.5)
                << row;
          }
        }
        // Exactly one mark is left uncomposed in each text, whichever line it lands on.
        EXPECT_EQ(std::ranges::count_if(marked.lines[0].runs[0].glyphs, &GlyphItem::mark) +
                      std::ranges::count_if(marked.lines[1].runs[0].glyphs, &GlyphItem::mark),
                  1)
            << row;
      }
    }
  }
}

TEST(Fit, AMarkNeverStartsALineNorLeavesItsLetter) {
  const auto font = liberation();
  const Shaper shaper(font, {});
  // Four n's plus 0.5 pt fit; a fifth does not.
  const double box = width_of(*font, U"nnnn", 10) + 0.5;
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // The rules allow a break after a space before a mark; the mark stays.
      {"nnn \u0308nnnn", {"nnn \u0308", "nnnn"}},
      {"n\u0308n\u0308n\u0308n\u0308n\u0308n\u0308", {"n\u0308n\u0308n\u0308n\u0308", "n\u0308n\u0308"}},
  };
  for (const Case& c : cases) {
    const Fitted fitted = fit_ok(block(box, 100), {line(std::string(c.text))}, shaper);
    EXPECT_EQ(texts(fitted), c.lines) << c.text;
  }
  // One letter wider than the box keeps its marks on its line.
  EXPECT_THAT(texts(fit_ok(block(1, 100), {line("n\u0308\u0323n")}, shaper)), ElementsAre("\u1E47\u0308", "n"));
}

TEST(Fit, ABoxNarrowerThanNothingCutsEvenBlankLines) {
  const Shaper shaper(dejavu(), {});
  // At −5 pt not even a space fits, so each of the two spaces makes a blank line; at 0 pt the
  // trailing spaces measure nothing, so they stay on one blank line.
  EXPECT_THAT(texts(fit_ok(block(-5, 50), {line("  ")}, shaper)), ElementsAre("", ""));
  EXPECT_THAT(texts(fit_ok(block(0, 50), {line("  ")}, shaper)), ElementsAre(""));
}

}  // namespace
}  // namespace corvane
