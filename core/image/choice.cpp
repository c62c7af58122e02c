// Which picture a record chooses and which file of the block's folder it names.
#include <locale.h>
#include <re2/re2.h>
#include <stdlib.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <filesystem>

#include "core/format.hpp"
#include "core/image.hpp"
#include "core/utf8.hpp"

namespace corvane::image {

namespace {

constexpr std::string_view extensions[] = {"jpg", "jpeg", "png", "JPG", "JPEG", "PNG"};
constexpr std::int64_t max_compiled_bytes = 1 << 20;

// A name may reach files below the folder only: not from the root, never up.
bool stays_inside(std::string_view name) {
  if (name.starts_with('/')) return false;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = name.find('/', pos);
    if (end == std::string_view::npos) return name.substr(pos) != "..";
    if (name.substr(pos, end - pos) == "..") return false;
    pos = end + 1;
  }
}

// Symbolic links are followed; a folder does not count.
bool is_regular_file(const Path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Path joined(std::string_view folder, std::string_view name) {
  Path path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// In words that follow the picture name `named`, what stands at `path` where
// no picture file does: something other than a file, or a link that leads
// to nothing; none when nothing is there. Paths are shown as messages show
// them.
std::optional<std::string> what_stands_at(const Path& named, const Path& path) {
  if (const std::optional<files::NotAFile> found = files::not_a_file(path)) {
    if (found->target == named) return fmt::format("is {}, not a picture file", {found->what});
    return fmt::format("leads to {}, {}, not a picture file", {fmt::path_shown(found->target), found->what});
  }
  if (const std::optional<Path> target = files::dangling_link(path)) {
    return fmt::format("leads to {}, where there is nothing", {fmt::path_shown(*target)});
  }
  return std::nullopt;
}

// Unicode lower-casing with full case mapping, independent of the locale.
std::string lower(std::string_view text) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  return U_SUCCESS(status) ? out : std::string(text);
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

std::size_t skip_digits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  return pos;
}

// Digits with an optional point and fraction, digits on at least one side of
// the point, then an optional exponent with its own optional sign.
bool is_decimal(std::string_view text) {
  const std::size_t int_end = skip_digits(text, 0);
  std::size_t pos = int_end;
  bool has_digits = int_end > 0;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t fraction_end = skip_digits(text, pos + 1);
    has_digits = has_digits || fraction_end > pos + 1;
    pos = fraction_end;
  }
  if (!has_digits) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t exponent_end = skip_digits(text, pos);
    if (exponent_end == pos) return false;
    pos = exponent_end;
  }
  return pos == text.size();
}

// The number a text reads as once its commas are removed, or none when the
// whole text is not one.
std::optional<double> number_of(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != ',') digits += c;
  }
  std::string_view body = digits;
  if (body.starts_with('+') || body.starts_with('-')) body.remove_prefix(1);
  const bool named = equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity") ||
                     equals_ignoring_ascii_case(body, "nan");
  if (!named && !is_decimal(body)) return std::nullopt;
  // The C locale's decimal point whatever the process locale; out-of-range
  // values become infinities or zeros as the text's magnitude says.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(digits.c_str(), nullptr, c_locale);
}

std::weak_ordering bytewise(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// The first line of an engine description that is not blank.
std::string one_line(std::string_view description) {
  std::size_t pos = 0;
  while (pos < description.size()) {
    std::size_t end = description.find('\n', pos);
    if (end == std::string_view::npos) end = description.size();
    std::string_view line = description.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!utf8::trim(line).empty()) return std::string(line);
    pos = end + 1;
  }
  return "not a pattern";
}

bool test_matches(std::string_view pattern, std::string_view value, bool match_case, PatternCache* patterns) {
  const auto found = [&](const Compiled& compiled) {
    const auto* regex = std::get_if<Pattern>(&compiled);
    return regex && regex->found_in(value);
  };
  return patterns ? found(patterns->get(pattern, match_case)) : found(compile(pattern, match_case));
}

bool is_between(std::string_view value, std::string_view low, std::string_view high, bool match_case) {
  const auto a = compare_values(value, low, match_case);
  const auto b = compare_values(value, high, match_case);
  return (a >= 0 && b <= 0) || (a <= 0 && b >= 0);
}

// The text tests compare the value and operand after the case rule.
template <class Test>
bool text_test(std::string_view value, std::string_view operand, bool match_case, Test test) {
  operand = utf8::trim(operand);
  if (match_case) return test(value, operand);
  return test(std::string_view(lower(value)), std::string_view(lower(operand)));
}

}  // namespace

bool Pattern::found_in(std::string_view text) const { return RE2::PartialMatch(text, *regex_); }

const Compiled& PatternCache::get(std::string_view pattern, bool match_case) {
  auto& cache = by_case_[match_case ? 1 : 0];
  auto found = cache.find(pattern);
  if (found == cache.end()) found = cache.emplace(std::string(pattern), compile(pattern, match_case)).first;
  return found->second;
}

std::optional<Path> resolve(std::string_view folder, std::string_view name) {
  name = utf8::trim(name);
  if (name.empty() || !stays_inside(name)) return std::nullopt;
  const Path base = joined(folder, name);
  if (is_regular_file(base)) return base;
  for (std::string_view extension : extensions) {
    Path candidate = base + '.';
    candidate += extension;
    if (is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> not_a_picture_file(std::string_view folder, std::string_view name) {
  name = utf8::trim(name);
  if (name.empty() || !stays_inside(name)) return std::nullopt;
  const Path path = joined(folder, name);
  std::optional<std::string> found = what_stands_at(path, path);
  // Nothing under the name itself: the first of the names `resolve` tries
  // after it at which something other than a file stands.
  for (std::size_t i = 0; !found && i < std::size(extensions); ++i) {
    found = what_stands_at(path, path + '.' + std::string(extensions[i]));
  }
  return found;
}

bool by_text(const ImageRef& ref) { return utf8::trim(ref.column).empty(); }

std::string flatten(std::span<const Line> lines) {
  std::string text;
  for (const Line& line : lines) {
    for (const Piece& piece : line.pieces) text += piece.text;
  }
  return text;
}

ImageChoice name_for(const ImageRef& ref, std::optional<std::string_view> column_value,
                     std::string_view rendered_text, PatternCache* patterns) {
  if (by_text(ref)) return {std::nullopt, std::string(utf8::trim(rendered_text)), false};
  const std::string_view value = column_value.value_or(std::string_view());
  for (std::size_t i = 0; i < ref.rules.size(); ++i) {
    const ImageRule& rule = ref.rules[i];
    if (matches(rule.test, value, ref.match_case, patterns)) return {i, std::string(utf8::trim(rule.image)), false};
  }
  std::string fallback(utf8::trim(ref.fallback));
  const bool used_fallback = !fallback.empty();
  return {std::nullopt, std::move(fallback), used_fallback};
}

Selection choose(const ImageRef& ref, std::optional<std::string_view> column_value, std::string_view rendered_text,
                 PatternCache* patterns) {
  Selection selection{name_for(ref, column_value, rendered_text, patterns), std::nullopt};
  if (!selection.choice.name.empty()) selection.path = resolve(ref.folder, selection.choice.name);
  return selection;
}

bool matches(const Comparison& test, std::string_view value, bool match_case, PatternCache* patterns) {
  value = utf8::trim(value);
  using C = Comparison;
  return std::visit(
      [&](const auto& t) -> bool {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, C::Equals>) {
          return text_test(value, t.value, match_case, [](auto v, auto o) { return v == o; });
        } else if constexpr (std::is_same_v<T, C::NotEquals>) {
          return text_test(value, t.value, match_case, [](auto v, auto o) { return v != o; });
        } else if constexpr (std::is_same_v<T, C::Contains>) {
          return text_test(value, t.value, match_case, [](auto v, auto o) { return v.find(o) != v.npos; });
        } else if constexpr (std::is_same_v<T, C::StartsWith>) {
          return text_test(value, t.value, match_case, [](auto v, auto o) { return v.starts_with(o); });
        } else if constexpr (std::is_same_v<T, C::EndsWith>) {
          return text_test(value, t.value, match_case, [](auto v, auto o) { return v.ends_with(o); });
        } else if constexpr (std::is_same_v<T, C::Above>) {
          return compare_values(value, utf8::trim(t.value), match_case) > 0;
        } else if constexpr (std::is_same_v<T, C::Below>) {
          return compare_values(value, utf8::trim(t.value), match_case) < 0;
        } else if constexpr (std::is_same_v<T, C::Between>) {
          return is_between(value, utf8::trim(t.low), utf8::trim(t.high), match_case);
        } else if constexpr (std::is_same_v<T, C::IsEmpty>) {
          return value.empty();
        } else if constexpr (std::is_same_v<T, C::IsNotEmpty>) {
          return !value.empty();
        } else {
          return test_matches(t.pattern, value, match_case, patterns);
        }
      },
      test.kind);
}

std::weak_ordering compare_values(std::string_view value, std::string_view operand, bool match_case) {
  value = utf8::trim(value);
  const auto a = number_of(value);
  const auto b = number_of(operand);
  if (a && b) {
    if (*a < *b) return std::weak_ordering::less;
    if (*a > *b) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;  // also a pair with a NaN, which has no order
  }
  if (match_case) return bytewise(value, operand);
  return bytewise(lower(value), lower(operand));
}

Compiled compile(std::string_view pattern, bool match_case) {
  RE2::Options options;
  options.set_case_sensitive(match_case);
  options.set_max_mem(max_compiled_bytes);
  options.set_log_errors(false);
  auto regex = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!regex->ok()) return one_line(regex->error());
  return Pattern(std::move(regex));
}

}  // namespace corvane::image
