// Style tags: what one bracketed tag of block text means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/model.hpp"

namespace corvane {

struct SpanSize {
  struct Points {
    double pt;
    bool operator==(const Points&) const = default;
  };
  struct Relative {
    double factor;  // of the block's size_pt; "150%" gives 1.5
    bool operator==(const Relative&) const = default;
  };
  std::variant<Points, Relative> kind;
  bool operator==(const SpanSize&) const = default;
};

// Style overrides in force over a stretch of text; an unset field leaves the
// block's own setting in force.
struct SpanStyle {
  std::optional<SpanSize> size;
  std::optional<Color> color;
  std::optional<std::string> family;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;

  // Every field the newer style sets replaces this one's.
  SpanStyle merge(const SpanStyle& newer) const;
  bool operator==(const SpanStyle&) const = default;
};

namespace span {

// The canonical name of an already lower-cased tag name: "bold" -> "b".
std::string canonical_tag(std::string_view lower_name);
// The canonical name of the key of an opening tag's inner text.
std::string open_tag_name(std::string_view inner);
// The style of an opening tag's inner text, or nothing when it is not a tag.
std::optional<SpanStyle> parse_open_tag(std::string_view inner);
// The canonical name a closing tag's inner text names; nothing for "[/]".
std::optional<std::string> parse_close_tag(std::string_view inner);
std::optional<SpanSize> parse_size(std::string_view text);
std::optional<Color> parse_color(std::string_view text);

}  // namespace span

}  // namespace corvane
