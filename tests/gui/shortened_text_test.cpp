// A text shortened to a width with an ellipsis, measured here as ten points
// per character, the ellipsis one character.
#include "gui/shortened_text.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"

namespace corvane {
namespace {

float ten_per_character(std::string_view text) { return 10.0f * float(utf8::length(text)); }

TEST(ShortenedText, KeepsTheLongestStartThatFitsWithItsEllipsis) {
  struct Case {
    std::string_view text;
    float width;
    std::string_view shown;
  };
  const Case cases[] = {
      {"sheet 1 of 17", 130, "sheet 1 of 17"},
      {"sheet 1 of 17", 129, "sheet 1 of\u2026"},
      {"sheet 1 of 17", 90, "sheet 1\u2026"},  // the space before the cut goes
      {"Größe über", 60, "Größe\u2026"},        // cut between characters, never inside one
      {"abc", 10, "\u2026"},
      {"abc", 9, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortened_text(c.text, c.width, ten_per_character), c.shown) << c.text << " in " << c.width;
}

}  // namespace
}  // namespace corvane
