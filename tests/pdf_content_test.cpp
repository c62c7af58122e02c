#include "core/pdf/content.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "core/marks.hpp"

namespace corvane {

namespace marks {

void PrintTo(const Segment& s, std::ostream* os) {
  *os << "(" << s.x0 << " " << s.y0 << " " << s.x1 << " " << s.y1 << ")";
}

}  // namespace marks

namespace {

TEST(PdfContent, NumberFormHasFourDecimalsAndNoNegativeZero) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1"},
      {0.5, "0.5"},
      {100, "100"},
      {12.34567, "12.3457"},
      {-3.14159, "-3.1416"},
      {595.2756, "595.2756"},
      {1e-5, "0"},
      {-1e-5, "0"},
      {-0.0, "0"},
      {-0.00004, "0"},
      {2.00004, "2"},
      {0.03125, "0.0312"},   // an exact tie goes to the even digit
      {0.09375, "0.0938"},
      {-250.0, "-250"},
      {2147483647.0, "2147483647"},  // the largest integer a PDF reader must hold
      {1e20, "2147483647"},          // and anything beyond it is written as it
      {-1.8e19, "-2147483647"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::num(c.value), c.text) << c.value;
  EXPECT_EQ(pdf::num(std::numeric_limits<double>::max()), "2147483647");
}

// The number form written the slow, plainly right way: the standard library's
// fixed notation of the exact value, trimmed, within the largest integer a
// PDF reader must hold.
std::string reference_num(double value) {
  if (!std::isfinite(value) || value == 0) return "0";
  value = std::clamp(value, -2147483647.0, 2147483647.0);
  char buf[330];
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4).ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  std::string text(buf, end);
  return text == "-0" ? "0" : text;
}

// Coordinates, sizes and colour components of every magnitude, and the values
// where rounding is hardest: halves of the last decimal and their neighbours.
TEST(PdfContent, NumberFormMatchesTheExactFormEverywhere) {
  std::vector<double> values;
  std::mt19937_64 random(9);
  for (double magnitude = 1e-6; magnitude < 1e9; magnitude *= 3.7) {
    std::uniform_real_distribution<double> within(0, magnitude);
    for (int i = 0; i < 2000; ++i) values.push_back(within(random));
  }
  for (std::int64_t k = -20000; k <= 20000; ++k) values.push_back(double(k) / 20000);
  // Odd multiples of 1/32 are the only doubles that lie exactly halfway.
  for (std::int64_t k = 0; k < 20000; ++k) values.push_back(double(2 * k + 1) / 32);
  for (std::int64_t k = 0; k < 20000; ++k) values.push_back(double(2 * k * 1000003 + 1) / 32);
  for (double step : {1e-4, 0.03125, 0.1, 1 / 3.0, 2.834645669}) {
    for (int k = 0; k < 5000; ++k) values.push_back(k * step);
  }
  for (double probe : {999999.99995, 1e6, 1e6 + 0.00005, 0.00005, 0.00015, 123.45675, 595.27555}) {
    values.push_back(probe);
  }
  const std::size_t exact = values.size();
  for (std::size_t i = 0; i < exact; ++i) {
    values.push_back(std::nextafter(values[i], 0.0));
    values.push_back(std::nextafter(values[i], 1e300));
  }
  std::size_t mismatches = 0;
  for (double value : values) {
    for (double signed_value : {value, -value}) {
      if (pdf::num(signed_value) != reference_num(signed_value) && ++mismatches < 20) {
        ADD_FAILURE() << std::setprecision(17) << signed_value << ": " << pdf::num(signed_value) << " instead of "
                      << reference_num(signed_value);
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(PdfContent, OperatorsFillSlotsWithNumbers) {
  std::string out = "q\n";
  pdf::append_ops(out, "{} {} {} {} re W n\n", {-1.5, 0, 85.0394, 1e-9});
  pdf::append_ops(out, "/Tpl3 Do\nQ\n", {});
  pdf::append_rect(out, 2, -0.00001, 1e20, 0.03125);
  EXPECT_EQ(out, "q\n-1.5 0 85.0394 0 re W n\n/Tpl3 Do\nQ\n2 0 2147483647 0.0312 re\n");
}

// Numbers are staged in a fixed buffer and written a block of digits at a
// time: a pattern of many of the longest numbers, fast and exact route mixed,
// must come out as the numbers written one by one.
TEST(PdfContent, LongPatternsOfLongNumbersMatchTheNumbersAlone) {
  const double values[] = {-999999.9999, 123456.78915, -1e300, 0.00015, 42, -0.5, 999999.99995, 3.14159};
  std::string pattern, expected;
  std::vector<double> numbers;
  for (int i = 0; i < 4; ++i) {
    for (double value : values) {
      pattern += "{} ";
      expected += pdf::num(value) + " ";
      numbers.push_back(value);
    }
  }
  std::string out;
  for (std::size_t start = 0; start < numbers.size(); start += 4) {
    const std::size_t slots = 4 * 3;  // "{} " per number
    pdf::append_ops(out, std::string_view(pattern).substr(start * 3, slots),
                    {numbers[start], numbers[start + 1], numbers[start + 2], numbers[start + 3]});
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(pdf::num(-999999.9999), "-999999.9999");
  EXPECT_EQ(pdf::num(123456.78915), "123456.7891");  // below the half: 123456.789149999…
}

TEST(PdfContent, ColorOperators) {
  struct Case {
    Color color;
    const char* fill;
    const char* stroke;
  };
  const Case cases[] = {
      {Color{Color::Gray{0}}, "0 g", "0 G"},
      {Color{Color::Rgb{1, 0.5, 0}}, "1 0.5 0 rg", "1 0.5 0 RG"},
      {Color{Color::Cmyk{0.1, 0, 1.2, 0.33333}}, "0.1 0 1.2 0.3333 k", "0.1 0 1.2 0.3333 K"},
  };
  for (const auto& c : cases) {
    std::string fill, stroke;
    pdf::append_fill_color(fill, c.color);
    pdf::append_stroke_color(stroke, c.color);
    EXPECT_EQ(fill, c.fill);
    EXPECT_EQ(stroke, c.stroke);
  }
}

struct Glyph {
  std::uint16_t gid;
  double adjust;
};

TEST(PdfContent, GlyphArraysShareStringsUntilAnAdjustment) {
  struct Case {
    std::vector<Glyph> glyphs;
    const char* text;
  };
  const Case cases[] = {
      {{{3, 0}, {16, 0.25}, {41, 0}}, "[<00030010>-250<0029>] TJ"},
      {{{3, 0.25}}, "[<0003>-250] TJ"},
      {{{0xBEEF, -0.1}}, "[<BEEF>100] TJ"},
      {{{1, 0.0000005}, {2, -0.0000009}, {3, 0}}, "[<000100020003>] TJ"},
      {{{1, 0.5}, {2, 0.5}}, "[<0001>-500<0002>-500] TJ"},
      {{}, "[] TJ"},
  };
  for (const auto& c : cases) {
    std::string out;
    pdf::append_tj_array(out, c.glyphs);
    EXPECT_EQ(out, c.text);
  }
  std::string mapped;
  pdf::append_tj_array(mapped, std::vector<Glyph>{{7, 0}, {9, 0}}, [](std::uint16_t gid) { return gid == 7 ? 1 : 0; });
  EXPECT_EQ(mapped, "[<00010000>] TJ");
}

TEST(CropMarks, MarksContinueEdgesWithinTheFreeSpace) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<marks::Segment> all = marks::segments({inf, inf, inf, inf}, 10, 20, 100, 50, 3, 12);
  const std::vector<marks::Segment> expected = {
      {7, 20, -5, 20},    {7, 70, -5, 70},    {113, 20, 125, 20}, {113, 70, 125, 70},
      {10, 17, 10, 5},    {110, 17, 110, 5},  {10, 73, 10, 85},   {110, 73, 110, 85},
  };
  EXPECT_EQ(all, expected);

  EXPECT_TRUE(marks::segments({0, 0, 0, 0}, 0, 0, 10, 10, 0, 12).empty());
  EXPECT_TRUE(marks::segments({inf, inf, inf, inf}, 0, 0, 10, 10, 3, 0).empty());

  // Free space 10 on the larger-x side, offset 4: those two marks keep 6.
  const std::vector<marks::Segment> cut = marks::segments({0, 10, 0, 0}, 0, 0, 10, 10, 4, 12);
  EXPECT_EQ(cut, (std::vector<marks::Segment>{{14, 0, 20, 0}, {14, 10, 20, 10}}));

  // A negative offset starts each mark inside the cell, on its edge, and
  // leaves room even beside a neighbour.
  const std::vector<marks::Segment> inside = marks::segments({inf, 0, 0, 0}, 0, 0, 10, 10, -2, 5);
  ASSERT_EQ(inside.size(), 8u);
  EXPECT_EQ(inside[0], (marks::Segment{2, 0, -3, 0}));
  EXPECT_EQ(inside[2], (marks::Segment{8, 0, 10, 0}));
}

}  // namespace
}  // namespace corvane
