#include "gui/shortened_text.hpp"

#include <vector>

#include "core/utf8.hpp"

namespace corvane {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// The byte offsets at which a character starts, after the first.
std::vector<std::size_t> character_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::next(text, pos);
    ends.push_back(pos);
  }
  return ends;
}

std::string with_ellipsis(std::string_view start) {
  std::string out(utf8::trim_end(start));
  out += ellipsis;
  return out;
}

}  // namespace

std::string shortened_text(std::string_view text, float width, const TextMeasure& measure) {
  if (measure(text) <= width) return std::string(text);
  if (measure(ellipsis) > width) return {};
  // The widths of the starts grow with their length: the longest that fits is
  // found by halving.
  const std::vector<std::size_t> ends = character_ends(text);
  std::size_t fits = 0, fails = ends.size();
  while (fails - fits > 1) {
    const std::size_t mid = (fits + fails) / 2;
    if (measure(with_ellipsis(text.substr(0, ends[mid - 1]))) <= width) {
      fits = mid;
    } else {
      fails = mid;
    }
  }
  return with_ellipsis(text.substr(0, fits == 0 ? 0 : ends[fits - 1]));
}

}  // namespace corvane
