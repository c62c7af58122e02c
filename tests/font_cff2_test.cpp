/*
 * Checks the conversion from CFF2 to CFF at three levels. Single charstrings go through
 * to_cff_charstring against one shared CharstringContext of subroutines and region counts. A
 * variable font is loaded and subset whole. Tables are passed to to_cff cut short or mislabelled.
 * Each charstring case gives the expected output without the endchar the converter appends, or
 * gives nothing when the input must be refused.
 */
#include "core/font/cff2.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/font/font.hpp"
#include "tests/sfnt_builder.hpp"

namespace corvane {
namespace {

using ::testing::Contains;
using ::testing::Not;
using test::Bytes;
using test::cff_op;
using test::joined;

// Charstring operators the cases use.
enum : std::uint16_t {
  hstem = 1, rlineto = 5, hlineto = 6, vlineto = 7, rrcurveto = 8, callsubr = 10, endchar = 14, vsindex = 15,
  blend = 16, hstemhm = 18, hintmask = 19, rmoveto = 21, vstemhm = 23, rcurveline = 24, rlinecurve = 25,
  hhcurveto = 27, callgsubr = 29, hvcurveto = 31,
};

std::vector<int> count_up(int count) {
  std::vector<int> values;
  for (int i = 1; i <= count; ++i) values.push_back(i);
  return values;
}

// Copies count values starting at index from; nothing is bounds-checked, so from + count must stay
// within values.
std::vector<int> slice(const std::vector<int>& values, std::size_t from, std::size_t count) {
  return std::vector<int>(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(from + count));
}

TEST(FontCff2, CharstringsAsCff) {
  // With two subroutines in a list the standard CFF bias is 107, so operand -107 names index 0 and
  // -106 names index 1, which is why the second local one reaches itself.
  const Bytes local_subrs[] = {cff_op({700}, vlineto), cff_op({-106}, callsubr)};  // the second calls itself
  const Bytes global_subrs[] = {cff_op({}, rlineto), cff_op({}, rlineto)};
  font::cff2::CharstringContext context;
  context.local_subrs.assign(std::begin(local_subrs), std::end(local_subrs));
  context.global_subrs.assign(std::begin(global_subrs), std::end(global_subrs));
  // Variation store index 0 has one region and index 1 has two, so a blend of n values takes n
  // defaults and then n or 2n deltas before its count.
  context.region_counts = {1, 2};

  // Sixty operands are more than the 48 a Type 2 charstring stack holds, so every long case must
  // come out split.
  const std::vector<int> many = count_up(60);
  struct Case {
    std::string_view what;
    Bytes input;
    std::optional<Bytes> output;  // endchar added; none: refused
  };
  // Traced: blend {1, 2, 30, 40, 2} has count 2 and one region, so defaults 1 and 2 survive while
  // deltas 30 and 40 drop. After vsindex 1, a count-1 blend reads default 10 and deltas 20 and 30.
  // One hstemhm pair plus two implied vstem pairs make three stems and so one mask byte, while
  // eighteen hstem operands make nine stems and two bytes. In the rcurveline case, fifty operands
  // are eight 6-operand curves and a line. {28, 0} opens a two-byte integer with one byte left.
  const Case cases[] = {
      {"a blend keeps its default", joined({cff_op({500, 300, 1}, blend), cff_op({}, hlineto)}),
       cff_op({500}, hlineto)},
      {"two values blended", joined({cff_op({1, 2, 30, 40, 2}, blend), cff_op({}, rmoveto)}), cff_op({1, 2}, rmoveto)},
      {"vsindex picks the region count",
       joined({cff_op({1}, vsindex), cff_op({10, 20, 30, 1}, blend), cff_op({}, hlineto)}), cff_op({10}, hlineto)},
      {"a local subroutine inlined", cff_op({-107}, callsubr), cff_op({700}, vlineto)},
      {"operands carried into a global subroutine", cff_op({10, 20, -106}, callgsubr), cff_op({10, 20}, rlineto)},
      {"stems declared at a mask count towards its bytes",
       joined({cff_op({0, 10}, hstemhm), cff_op({20, 30, 40, 50}, hintmask), Bytes{0xE0}, cff_op({0, 0}, rmoveto)}),
       joined({cff_op({0, 10}, hstemhm), cff_op({20, 30, 40, 50}, vstemhm), cff_op({}, hintmask), Bytes{0xE0},
               cff_op({0, 0}, rmoveto)})},
      {"nine stems take two mask bytes", joined({cff_op(count_up(18), hstem), cff_op({}, hintmask), Bytes{0xFF, 0x80}}),
       joined({cff_op(count_up(18), hstem), cff_op({}, hintmask), Bytes{0xFF, 0x80}})},
      {"lines cut into 48 operands", cff_op(many, rlineto),
       joined({cff_op(slice(many, 0, 48), rlineto), cff_op(slice(many, 48, 12), rlineto)})},
      {"alternating curves cut by whole pairs of curves", cff_op(slice(many, 0, 53), hvcurveto),
       joined({cff_op(slice(many, 0, 40), hvcurveto), cff_op(slice(many, 40, 13), hvcurveto)})},
      {"the odd first operand stays with the first piece", cff_op(slice(many, 0, 53), hhcurveto),
       joined({cff_op(slice(many, 0, 45), hhcurveto), cff_op(slice(many, 45, 8), hhcurveto)})},
      {"curves then a line", cff_op(slice(many, 0, 50), rcurveline),
       joined({cff_op(slice(many, 0, 42), rrcurveto), cff_op(slice(many, 42, 8), rcurveline)})},
      {"lines then a curve", cff_op(slice(many, 0, 50), rlinecurve),
       joined({cff_op(slice(many, 0, 42), rlineto), cff_op(slice(many, 42, 8), rlinecurve)})},
      {"a vsindex past the store", joined({cff_op({5}, vsindex), cff_op({1, 2, 1}, blend)}), std::nullopt},
      {"a blend short of operands", cff_op({1, 2}, blend), std::nullopt},
      {"a subroutine past the list", cff_op({-100}, callsubr), std::nullopt},
      {"a subroutine that calls itself", cff_op({-106}, callsubr), std::nullopt},
      {"an endchar, which CFF2 has not", cff_op({}, endchar), std::nullopt},
      {"a number cut short", Bytes{28, 0}, std::nullopt},
      {"a mask without its bytes", joined({cff_op({0, 10}, hstem), cff_op({}, hintmask)}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto output = font::cff2::to_cff_charstring(c.input, context);
    if (!c.output) {
      EXPECT_FALSE(output) << c.what;
      continue;
    }
    // CFF needs a closing endchar that CFF2 input may not contain, so it is added here once
    // instead of being written into every case.
    Bytes expected = *c.output;
    expected.push_back(endchar);
    EXPECT_EQ(output, std::optional<Bytes>(expected)) << c.what;
  }
}

// Reads the sfnt table directory: the count is the big-endian 16-bit value at offset 4, and each
// 16-byte record from offset 12 begins with its 4-byte tag. Nothing is length-checked, so the
// bytes must hold a whole directory.
std::vector<std::string> table_tags(const std::vector<std::uint8_t>& font) {
  std::vector<std::string> tags;
  const std::size_t count = std::size_t(font[4]) << 8 | font[5];
  for (std::size_t i = 0; i < count; ++i) tags.emplace_back(font.begin() + 12 + 16 * i, font.begin() + 16 + 16 * i);
  return tags;
}

TEST(FontCff2, VariableFacesAreSubsetAtTheirDefaultInstanceWithCffOutlines) {
  const auto face = font::load(test::cff2_variable_font(), FontKey{"box.otf", 0});
  ASSERT_TRUE(face) << face.error().text();
  const std::uint16_t glyphs[] = {2};
  const auto subset = (*face)->subset(glyphs);
  ASSERT_TRUE(subset);
  // Glyph 0 is kept although it was not asked for, and glyph 2 is renumbered to 1.
  EXPECT_EQ(subset->glyph_map, (std::map<std::uint16_t, std::uint16_t>{{0, 0}, {2, 1}}));
  const std::vector<std::string> tags = table_tags(subset->program);
  EXPECT_THAT(tags, Contains("CFF "));
  for (const char* gone : {"CFF2", "fvar"}) EXPECT_THAT(tags, Not(Contains(gone))) << gone;
}

TEST(FontCff2, TablesThatDoNotReadGiveNothing) {
  const Bytes table = test::cff2_table({{}, cff_op({10}, hlineto)}, {});
  EXPECT_TRUE(font::cff2::to_cff(table, "Box"));
  // The cuts run from empty to one byte short, and every shortened copy of a table that converts
  // whole must be refused.
  const std::size_t cuts[] = {0, 4, 10, 30, table.size() - 1};
  for (std::size_t length : cuts) {
    EXPECT_FALSE(font::cff2::to_cff(Bytes(table.begin(), table.begin() + std::ptrdiff_t(length)), "Box")) << length;
  }
  Bytes cff = table;
  cff[0] = 1;  // a CFF table is no CFF2 one
  EXPECT_FALSE(font::cff2::to_cff(cff, "Box"));
}

}  // namespace
}  // namespace corvane
