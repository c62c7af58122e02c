/*
 * Checks that utf8::lossy passes valid UTF-8 through unchanged and replaces each malformed
 * sequence with the bytes EF BF BD.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Utf8, LossyReplacesEachMalformedSequence) {
  struct Case {
    std::string_view input;
    std::string_view shown;
  };
  // Splitting the literal after "\xff" keeps "b" from being read as part of the hex escape.
  const Case cases[] = {
      {"job.corv.json", "job.corv.json"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},  // a truncated sequence is one character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::lossy(c.input), c.shown) << c.input;
}

}  // namespace
}  // namespace corvane
