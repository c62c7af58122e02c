// Searching the installed font families in the font picker: a typed query
// matches a family whatever its case, spaces, hyphens and low lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::app {

// The name lower-cased (full Unicode), with every space, hyphen-minus and low
// line removed.
std::string font_search_key(std::string_view name);

// The families, in list order, whose key holds the query's key; every family
// when the query's key is empty.
std::vector<std::string> filter_fonts(const std::vector<std::string>& families, std::string_view query);

// The count under the search field: "{} fonts" while the query is blank,
// else "{} of {}".
std::string font_count_text(std::size_t listed, std::size_t total, std::string_view query);

}  // namespace corvane::app
