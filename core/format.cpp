/*
 * Turns numbers, characters, texts and paths into the text that messages show. Doubles get their
 * shortest digits from to_chars in scientific form, which are then laid out as a plain decimal.
 * Texts are decoded one code point at a time with utf8::next, and each character is either kept or
 * escaped according to its ICU general category. Paths are tidied by their text alone, except that
 * a ".." is dropped only after lstat confirms that the folder before it is a real folder. format
 * walks the pattern once and hands each recognised slot's spec to the next Arg in turn.
 */
#include "core/format.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/utf8.hpp"

namespace corvane::fmt {

namespace {

// Writes the shortest round-trip digits of |value| as a plain decimal: the
// digits of the scientific form, shifted by the exponent, zero-padded.
void append_plain_decimal(std::string& out, double value) {
  char buf[32];
  // The sign is taken off here and written from signbit below. Scientific to_chars with no
  // precision gives the shortest digits that round-trip, for example 0.00125 becomes "1.25e-03".
  const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific).ptr;
  const std::string_view sci(buf, std::size_t(end - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Worked examples: "1.25e-03" gives digits "125" and point -2, so the result is "0.00125".
  // "1.5e+02" gives digits "15" and point 3, so one zero is padded to make "150". "1.25e+00" gives
  // point 1, so the result is "1.25".
  const int point = exponent + 1;  // digits before the decimal point
  if (std::signbit(value)) out += '-';
  if (point <= 0) {
    out += "0.";
    out.append(std::size_t(-point), '0');
    out += digits;
  } else if (std::size_t(point) >= digits.size()) {
    out += digits;
    out.append(std::size_t(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, std::size_t(point));
    out += '.';
    out.append(digits, std::size_t(point));
  }
}

bool printable(char32_t ch) {
  switch (u_charType(UChar32(ch))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return ch == U' ';
    default:
      return true;
  }
}

// This set is narrower than the one printable rejects. escape_controls leaves surrogates,
// private-use, unassigned and non-ASCII spaces as they are.
bool moves_or_reorders(char32_t ch) {
  switch (u_charType(UChar32(ch))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

void append_escaped(std::string& out, char32_t ch, char quote) {
  switch (ch) {
    case U'\\': out += "\\\\"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  // The quote test comes before the printable test, so the quote character is escaped even though
  // it is printable. The other quote kind is left bare.
  if (ch == char32_t(quote)) {
    out += '\\';
    out += quote;
  } else if (printable(ch)) {
    utf8::append(out, ch);
  } else {
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::uint32_t(ch), 16).ptr;
    out += "\\u{";
    out.append(buf, end);
    out += '}';
  }
}

}  // namespace

void append_shortest(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
  } else {
    append_plain_decimal(out, value);
  }
}

std::string shortest(double value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

std::string fixed(double value, int digits) {
  // NaN and the infinities take the same spelling that shortest gives them.
  if (!std::isfinite(value)) return shortest(value);
  char buf[400];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits).ptr;
  return std::string(buf, end);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) append_escaped(out, utf8::next(text, pos), '"');
  out += '"';
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t ch = utf8::next(text, pos);
    if (moves_or_reorders(ch)) {
      append_escaped(out, ch, '"');
    } else {
      utf8::append(out, ch);
    }
  }
  return out;
}

std::string quoted_char(char32_t ch) {
  std::string out = "'";
  append_escaped(out, ch, '\'');
  out += '\'';
  return out;
}

namespace {

// A folder itself, not a link to one: ".." after it leads back to the folder
// the text before it names, so the two may go from the shown path.
bool is_folder_not_link(const std::string& path) {
  // lstat does not follow links, so a link to a folder reports as a link and fails S_ISDIR.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string joined_names(bool absolute, const std::vector<std::string_view>& names) {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '/';
    out += names[i];
  }
  return out;
}

}  // namespace

std::string path_shown(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> names;
  // The bound includes path.size(), so the last name is read even when no '/' follows it. A
  // trailing '/' yields an empty name, which is skipped.
  for (std::size_t pos = 0; pos <= path.size();) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view name = path.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == ".." && names.empty() && absolute) continue;  // the root is its own parent
    // The check runs on the prefix built so far, relative to the working folder when the path is
    // relative. A kept ".." is never cancelled. For example, with folder x, "x/../.." becomes
    // "..".
    if (name == ".." && !names.empty() && names.back() != ".." && is_folder_not_link(joined_names(absolute, names))) {
      names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  // The empty input stays empty and "./." becomes ".". An absolute path that loses every name
  // falls through to "/".
  if (names.empty() && !absolute) return std::string(path.empty() ? "" : ".");
  std::string shown = joined_names(absolute, names);
  // A trailing separator is kept, so "a/./b/" becomes "a/b/".
  if (!names.empty() && path.ends_with('/')) shown += '/';
  return shown;
}

std::string hex4(char32_t ch) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, std::uint32_t(ch), 16).ptr;
  std::string digits(buf, end);
  // to_chars writes lower-case hex. For example, 0xe9 becomes "e9", then "E9", then "00E9". Codes
  // of five or more digits, such as "1F600", are not padded.
  for (char& c : digits) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

void Arg::append(std::string& out, std::string_view spec) const {
  char buf[32];
  switch (kind_) {
    case Kind::Text:
      if (spec == "?") {
        out += quoted(text_);
      } else {
        // The text is decoded and re-encoded rather than appended whole, so malformed bytes come
        // out as utf8::next decodes them.
        for (std::size_t pos = 0; pos < text_.size();) utf8::append(out, utf8::next(text_, pos));
      }
      return;
    case Kind::Unsigned:
      if (spec == "04X") {
        out += hex4(char32_t(unsigned_));
      } else {
        out.append(buf, std::to_chars(buf, buf + sizeof buf, unsigned_).ptr);
      }
      return;
    case Kind::Signed:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, signed_).ptr);
      return;
    case Kind::Real:
      if (spec == ".1" || spec == ".2") {
        // Only ".1" and ".2" reach this point, so the digit count is 1 or 2.
        out += fixed(real_, spec[1] - '0');
      } else {
        append_shortest(out, real_);
      }
      return;
    case Kind::Char:
      if (spec == "04X") {
        out += hex4(char_);
      } else if (spec == "?") {
        out += quoted_char(char_);
      } else {
        utf8::append(out, char_);
      }
      return;
  }
}

std::string format(std::string_view pattern, std::initializer_list<Arg> args) {
  // A '{' that opens none of these forms is copied literally, and so is any '{' once the arguments
  // run out. Arguments beyond the last slot are never appended.
  static constexpr std::string_view slots[] = {"{}", "{:.1}", "{:.2}", "{:?}", "{:04X}"};
  std::string out;
  auto arg = args.begin();
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    std::string_view slot;
    if (pattern[pos] == '{' && arg != args.end()) {
      for (std::string_view candidate : slots) {
        if (pattern.substr(pos, candidate.size()) == candidate) slot = candidate;
      }
    }
    if (slot.empty()) {
      out += pattern[pos++];
      continue;
    }
    // The spec is the text between "{:" and the closing brace, for example "04X" from "{:04X}".
    // For "{}" the spec is empty.
    const std::string_view spec = slot.size() > 2 ? slot.substr(2, slot.size() - 3) : std::string_view();
    (arg++)->append(out, spec);
    pos += slot.size();
  }
  return out;
}

}  // namespace corvane::fmt
