/*
 * Parses the inline style tags of a span (bold, italic, underline, colour, size, font) into
 * `SpanStyle` values that `merge` layers over one another. Tag names go through `canonical_tag`,
 * so aliases such as "bold" and "b" match when opening and closing. A valued tag ("c=#f80",
 * "size=120%") is split at its first '=' and parsed by `parse_color`, `parse_size` or taken as a
 * font family. Colours may be written as cmyk(), k(), gray()/grey(), hex or a few names.
 */
#include "core/span.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/utf8.hpp"

namespace corvane {

// Each field of `newer` that tests true replaces this style's field, and all other fields keep
// this style's value.
SpanStyle SpanStyle::merge(const SpanStyle& newer) const {
  SpanStyle merged = *this;
  if (newer.size) merged.size = newer.size;
  if (newer.color) merged.color = newer.color;
  if (newer.family) merged.family = newer.family;
  if (newer.bold) merged.bold = newer.bold;
  if (newer.italic) merged.italic = newer.italic;
  if (newer.underline) merged.underline = newer.underline;
  return merged;
}

namespace span {

namespace {

// A decimal floating-point number making up the whole text: an optional sign,
// digits with an optional point and exponent, or inf / nan in any case.
std::optional<double> parse_number(std::string_view text) {
  // `from_chars` rejects a leading '+', so one '+' is stripped first. A sign after it is then
  // refused, because "+-1" would otherwise parse as -1. For example, "+2.5" gives 2.5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> positive_finite(std::string_view text) {
  const auto value = parse_number(utf8::trim(text));
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return value;
}

// The argument text of `name(...)`, the name written all in lower case or
// all in upper case ("cmyk" or "CMYK", never "Cmyk").
std::optional<std::string_view> function_args(std::string_view text, std::string_view name) {
  // The upper-case form is built by shifting each letter, which only works when `name` is all
  // lower-case ASCII.
  std::string upper(name);
  for (char& c : upper) c = char(c - 'a' + 'A');
  if (!text.starts_with(name) && !text.starts_with(upper)) return std::nullopt;
  // Spaces may separate the name from '('. "k" also matches the start of "kx(1)", but then `rest`
  // begins with 'x' and is rejected.
  const std::string_view rest = utf8::trim_start(text.substr(name.size()));
  // The size check keeps "(" from serving as both the opening and the closing bracket.
  if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
  return utf8::trim(rest.substr(1, rest.size() - 2));
}

std::optional<double> parse_component(std::string_view item) { return parse_number(utf8::trim(item)); }

// Numbers between 0 and 1, or in per cent when any item is written with "%"
// or any number exceeds 1: "k(30)" is 30 per cent, not 3000.
std::optional<std::vector<double>> parse_components(std::string_view args) {
  std::vector<double> numbers;
  bool percent = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = args.find(',', start);
    std::string_view item = utf8::trim(args.substr(start, comma == std::string_view::npos ? args.npos : comma - start));
    // An empty item, as in "1,,2" or "k()", fails the whole list.
    if (item.empty()) return std::nullopt;
    if (item.back() == '%') {
      percent = true;
      while (!item.empty() && item.back() == '%') item.remove_suffix(1);
    }
    const auto number = parse_component(item);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  bool above_one = false;
  for (double n : numbers) above_one = above_one || n > 1;
  // One scale is used for every item: "cmyk(0,50%,1,0)" divides all four by 100, giving 0, 0.5,
  // 0.01, 0.
  const double scale = percent || above_one ? 100 : 1;
  for (double& n : numbers) {
    // The negated test also rejects NaN, since every comparison with NaN is false.
    if (!(n >= 0 && n <= scale)) return std::nullopt;
    n /= scale;
  }
  return numbers;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Color> parse_hex(std::string_view digits) {
  std::vector<int> values;
  for (char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    values.push_back(d);
  }
  if (values.size() == 3) {
    // Each short digit is doubled by multiplying by 17: "#f80" gives 255, 136 and 0, each over
    // 255.
    return Color{Color::Rgb{values[0] * 17 / 255.0, values[1] * 17 / 255.0, values[2] * 17 / 255.0}};
  }
  if (values.size() == 6) {
    return Color{Color::Rgb{(values[0] * 16 + values[1]) / 255.0, (values[2] * 16 + values[3]) / 255.0,
                            (values[4] * 16 + values[5]) / 255.0}};
  }
  return std::nullopt;
}

std::optional<Color> named_color(std::string_view name) {
  // Lower-casing makes the names case-insensitive, so "Grey" and "RED" match.
  const std::string key = utf8::ascii_lower(name);
  if (key == "black") return Color{Color::Gray{0}};
  if (key == "white") return Color{Color::Gray{1}};
  if (key == "gray" || key == "grey") return Color{Color::Gray{0.5}};
  if (key == "red") return Color{Color::Rgb{0.8, 0, 0}};
  if (key == "green") return Color{Color::Rgb{0, 0.6, 0}};
  if (key == "blue") return Color{Color::Rgb{0, 0.25, 0.8}};
  return std::nullopt;
}

struct KeyValue {
  std::string key;  // trimmed, ASCII lower-cased
  std::string_view value;
};

std::optional<KeyValue> split_key_value(std::string_view trimmed) {
  // Only the first '=' splits, so the value may itself contain '='.
  const std::size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyValue{utf8::ascii_lower(utf8::trim(trimmed.substr(0, eq))), utf8::trim(trimmed.substr(eq + 1))};
}

std::optional<SpanStyle> parse_valued_tag(const KeyValue& tag) {
  const std::string name = canonical_tag(tag.key);
  SpanStyle style;
  if (name == "color") {
    style.color = parse_color(tag.value);
    if (!style.color) return std::nullopt;
  } else if (name == "size") {
    style.size = parse_size(tag.value);
    if (!style.size) return std::nullopt;
  } else if (name == "font" && !tag.value.empty()) {
    style.family = std::string(tag.value);
  } else {
    return std::nullopt;
  }
  return style;
}

}  // namespace

std::string canonical_tag(std::string_view lower_name) {
  if (lower_name == "b" || lower_name == "bold") return "b";
  if (lower_name == "i" || lower_name == "em" || lower_name == "italic") return "i";
  if (lower_name == "u" || lower_name == "underline") return "u";
  if (lower_name == "c" || lower_name == "color" || lower_name == "colour") return "color";
  if (lower_name == "f" || lower_name == "font") return "font";
  if (lower_name == "s" || lower_name == "size") return "size";
  // An unknown name is returned unchanged, so a closing tag can still match its opening tag by
  // name.
  return std::string(lower_name);
}

std::string open_tag_name(std::string_view inner) {
  const std::string_view trimmed = utf8::trim(inner);
  // Without '=', `find` gives npos and the whole trimmed text is the key, so "c=red" and "c" both
  // name "color".
  const std::string_view key = utf8::trim(trimmed.substr(0, trimmed.find('=')));
  return canonical_tag(utf8::ascii_lower(key));
}

std::optional<SpanStyle> parse_open_tag(std::string_view inner) {
  const std::string_view trimmed = utf8::trim(inner);
  // A valued tag is tried first; only a bare name can set bold, italic or underline, so "b=1" is
  // rejected.
  if (const auto tag = split_key_value(trimmed)) return parse_valued_tag(*tag);
  const std::string name = canonical_tag(utf8::ascii_lower(trimmed));
  SpanStyle style;
  if (name == "b") {
    style.bold = true;
  } else if (name == "i") {
    style.italic = true;
  } else if (name == "u") {
    style.underline = true;
  } else {
    return std::nullopt;
  }
  return style;
}

std::optional<std::string> parse_close_tag(std::string_view inner) {
  std::string_view name = utf8::trim(inner);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  name = utf8::trim(name);
  if (name.empty()) return std::nullopt;
  return canonical_tag(utf8::ascii_lower(name));
}

std::optional<SpanSize> parse_size(std::string_view text) {
  std::string_view trimmed = utf8::trim(text);
  if (trimmed.ends_with('%')) {
    // "120%" gives a relative size of 1.2; zero, negative or non-finite values are rejected.
    const auto percent = positive_finite(trimmed.substr(0, trimmed.size() - 1));
    if (!percent) return std::nullopt;
    return SpanSize{SpanSize::Relative{*percent / 100}};
  }
  // "12pt", "12 pt" and "12" all give 12 points, since `positive_finite` trims the space that
  // removing "pt" leaves.
  if (trimmed.size() >= 2 && trimmed.ends_with("pt")) trimmed.remove_suffix(2);
  const auto points = positive_finite(trimmed);
  if (!points) return std::nullopt;
  return SpanSize{SpanSize::Points{*points}};
}

std::optional<Color> parse_color(std::string_view text) {
  const std::string_view trimmed = utf8::trim(text);
  if (const auto args = function_args(trimmed, "cmyk")) {
    const auto c = parse_components(*args);
    if (!c || c->size() != 4) return std::nullopt;
    return Color{Color::Cmyk{(*c)[0], (*c)[1], (*c)[2], (*c)[3]}};
  }
  if (const auto args = function_args(trimmed, "k")) {
    const auto c = parse_components(*args);
    if (!c) return std::nullopt;
    // k() states an amount of ink, so the gray level is its inverse: "k(30)" gives 0.3 ink and
    // gray 0.7. Only the first component is used.
    return Color{Color::Gray{1 - c->front()}};
  }
  for (std::string_view gray : {"gray", "grey"}) {
    if (const auto args = function_args(trimmed, gray)) {
      const auto c = parse_components(*args);
      if (!c) return std::nullopt;
      return Color{Color::Gray{c->front()}};
    }
  }
  if (trimmed.empty()) return std::nullopt;
  // Anything after '#' must be exactly 3 or 6 hex digits.
  if (trimmed.front() == '#') return parse_hex(trimmed.substr(1));
  return named_color(trimmed);
}

}  // namespace span

}  // namespace corvane
