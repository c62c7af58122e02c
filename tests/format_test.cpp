/*
 * Tests the fmt helpers: shortest and fixed number formatting, quoting for display, escaping in
 * messages of characters that would disturb a terminal, the path display that drops '..' only
 * where that keeps the path correct, and brace-slot formatting.
 */
#include "core/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "tests/pdf_support.hpp"

namespace corvane {
namespace {

using namespace std::literals;

TEST(Format, ShortestNumberNeverUsesAnExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // shortest writes the fewest digits that read back as the value, always in positional form
  // padded with zeros. For example, 1e21 becomes 22 digits. The sign of -0 is kept.
  const Case cases[] = {
      {6.0, "6"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {-0.0, "-0"},
      {0.0, "0"},
      {12.25, "12.25"},
      {1e21, "1000000000000000000000"},
      {1.2345678901234569e23, "123456789012345690000000"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::shortest(c.value), c.text) << c.value;
  // The smallest subnormal takes 323 zeros after the point before its single digit.
  EXPECT_EQ(fmt::shortest(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(Format, FixedRoundsTiesToEven) {
  // 12.25 and 0.125 are exact binary ties and go to the even digit. Decimals are padded to the
  // requested count, and a negative value that rounds to zero keeps its sign.
  EXPECT_EQ(fmt::fixed(12.25, 1), "12.2");
  EXPECT_EQ(fmt::fixed(7.5, 2), "7.50");
  EXPECT_EQ(fmt::fixed(700.04, 1), "700.0");
  EXPECT_EQ(fmt::fixed(0.125, 2), "0.12");
  EXPECT_EQ(fmt::fixed(-0.0004, 3), "-0.000");
}

TEST(Format, QuotedEscapesWhatIsNotPrintable) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"l1\nl2\r\t\0x"sv, "\"l1\\nl2\\r\\t\\0x\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\x7F", "\"\\u{7f}\""},
      {"nb\xC2\xA0sp", "\"nb\\u{a0}sp\""},
      {"zw\xE2\x80\x8Bj", "\"zw\\u{200b}j\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"it's", "\"it's\""},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::quoted(c.text), c.quoted) << c.text;
  // With single quotes it is the apostrophe that gets a backslash. U+0085 is a C1 control and is
  // escaped.
  EXPECT_EQ(fmt::quoted_char(U';'), "';'");
  EXPECT_EQ(fmt::quoted_char(U'\''), "'\\''");
  EXPECT_EQ(fmt::quoted_char(U'\u00E9'), "'\xC3\xA9'");
  EXPECT_EQ(fmt::quoted_char(U'\u0085'), "'\\u{85}'");
}

// Message texts keep what only looks odd (quotes, backslashes, spaces of
// other widths, private-use characters) and escape what would move a
// terminal's cursor, change its state or reorder the line.
TEST(Format, EscapeControlsLeavesMessagesOnOneLineInOrder) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"a \"b\" c\\d", "a \"b\" c\\d"},
      {"l1\nl2\r\t\0x"sv, "l1\\nl2\\r\\t\\0x"},
      {"\x1B[31mred\x07", "\\u{1b}[31mred\\u{7}"},
      {"\x7F \xC2\x85 \xC2\x9B", "\\u{7f} \\u{85} \\u{9b}"},
      {"\u202Eevil\u202C \u2066iso\u2069 \u200Fmark", "\\u{202e}evil\\u{202c} \\u{2066}iso\\u{2069} \\u{200f}mark"},
      {"zw\u200Bj \u2028 \u2029", "zw\\u{200b}j \\u{2028} \\u{2029}"},
      {"caf\xC3\xA9 nb\xC2\xA0sp \xEE\x80\x80 \xF0\x9F\x98\x80",
       "caf\xC3\xA9 nb\xC2\xA0sp \xEE\x80\x80 \xF0\x9F\x98\x80"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
  };
  // Failures print the input through quoted so that raw controls do not garble the log.
  for (const auto& c : cases) EXPECT_EQ(fmt::escape_controls(c.text), c.shown) << fmt::quoted(c.text);
}

// A ".." goes from the shown path only where the path then still leads where
// it led: after a folder, not after a link to one (whose ".." is the parent of
// where the link leads), nor after a file or a name where nothing is.
TEST(Format, PathShownKeepsTheDotDotsThatALinkOrANonFolderComesBefore) {
  namespace fs = std::filesystem;
  testing::ScratchDir dir;
  fs::create_directories(dir / "real/jobs/acme/sub");
  fs::create_directories(dir / "real/jobs/logos");
  fs::create_directories(dir / "home/logos");
  // home/current points at real/jobs/acme, so home/current/.. means real/jobs, not home.
  fs::create_symlink("../real/jobs/acme", dir / "home/current");
  testing::write_bytes(dir / "file", "");
  struct Case {
    std::string path;   // "{dir}" stands for the folder
    std::string shown;
  };
  // A '..' after a real folder cancels that folder, while '.' and repeated slashes go. A '..' at
  // the root is dropped, a leading '..' of a relative path stays, and an empty path stays empty.
  // In the second home case, sub/.. cancels first, but the '..' after the link remains.
  const Case cases[] = {
      {"{dir}//real/./jobs/", "{dir}/real/jobs/"},
      {"{dir}/real/jobs/../jobs/acme", "{dir}/real/jobs/acme"},
      {"{dir}/real/jobs/acme/sub/../../x", "{dir}/real/jobs/x"},
      {"{dir}/home/current/../logos", "{dir}/home/current/../logos"},
      {"{dir}/home/current/sub/../../logos", "{dir}/home/current/../logos"},
      {"{dir}/home/current/../logos/../y", "{dir}/home/current/../y"},
      {"{dir}/home/./current/.././../home", "{dir}/home/current/../../home"},
      {"{dir}/file/../x", "{dir}/file/../x"},
      {"{dir}/missing/../x", "{dir}/missing/../x"},
      {"/../x", "/x"},
      {"/", "/"},
      {"../x/./y", "../x/y"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto filled = [&](std::string text) {
      // Replaces only the first {dir}; no case holds more than one.
      if (const auto at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, dir.path().string());
      return text;
    };
    EXPECT_EQ(fmt::path_shown(filled(c.path)), filled(c.shown)) << c.path;
  }
}

TEST(Format, SlotsAreFilledInOrderAndOtherBracesAreLiteral) {
  // Each {} takes the next argument. {{ and }} are not escapes, so braces that do not form a slot
  // stay as written, and a slot with no argument left stays {}. {:04X} pads hex to four digits but
  // widens for larger code points, {:?} quotes like quoted, and {:.N} prints N decimals, ties to
  // even.
  EXPECT_EQ(fmt::format("{} and {}", {"a", std::uint64_t(3)}), "a and 3");
  EXPECT_EQ(fmt::format("placeholder {{{}}} x", {"Name"}), "placeholder {{Name}} x");
  EXPECT_EQ(fmt::format("U+{:04X} ({:?})", {U'\u00E9', "\xC3\xA9"}), "U+00E9 (\"\xC3\xA9\")");
  EXPECT_EQ(fmt::format("U+{:04X}", {U'\U0001F600'}), "U+1F600");
  EXPECT_EQ(fmt::format("{:.2} {:.1} {}", {12.0, 12.25, 6.5}), "12.00 12.2 6.5");
  EXPECT_EQ(fmt::format("{} {}", {"only"}), "only {}");
}

}  // namespace
}  // namespace corvane
