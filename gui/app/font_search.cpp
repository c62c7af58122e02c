/*
 * Matches font families to a typed query through a normalised key, and words the count shown under
 * the search field.
 */
#include "gui/app/font_search.hpp"

#include <algorithm>

#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::app {

namespace {

bool blank(std::string_view text) {
  // Spaces and the controls from tab to carriage return are blank, and so is an empty query, since
  // all_of holds on nothing.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::string font_search_key(std::string_view name) {
  std::string key = utf8::to_lower(name);
  std::erase_if(key, [](char c) { return c == ' ' || c == '-' || c == '_'; });
  return key;
}

std::vector<std::string> filter_fonts(const std::vector<std::string>& families, std::string_view query) {
  const std::string wanted = font_search_key(query);
  std::vector<std::string> listed;
  for (const std::string& family : families) {
    // Query "Open sans" gives "opensans", which the key "opensansbold" of "Open-Sans Bold" holds.
    if (wanted.empty() || font_search_key(family).find(wanted) != std::string::npos) listed.push_back(family);
  }
  return listed;
}

std::string font_count_text(std::size_t listed, std::size_t total, std::string_view query) {
  if (blank(query)) return fmt::format("{} fonts", {std::uint64_t(listed)});
  return fmt::format("{} of {}", {std::uint64_t(listed), std::uint64_t(total)});
}

}  // namespace corvane::app
