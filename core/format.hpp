// Text formatting for messages: the one place where numbers, quoted texts and
// character codes are turned into the forms the system's messages show.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane::fmt {

// Shortest decimal text that reads back as the same double, never with an
// exponent: 6 -> "6", 0.1 -> "0.1", 1e-7 -> "0.0000001", -0.0 -> "-0".
// NaN and the infinities read "NaN", "inf" and "-inf".
std::string shortest(double value);
void append_shortest(std::string& out, double value);

// Fixed-point text with exactly `digits` digits after the point, rounded from
// the exact binary value with ties to even (12.25 with 1 digit -> "12.2").
std::string fixed(double value, int digits);

// The quoted, escaped form of a text: between double quotes, with \" \\ \n \r
// \t \0 escapes and \u{hex} for every other character that is not printable.
// Not printable: the control, format, surrogate, private-use and unassigned
// characters (general categories Cc, Cf, Cs, Co, Cn), the line and paragraph
// separators (Zl, Zp) and every space separator but U+0020 (Zs). Bytes that are
// not valid UTF-8 are shown as U+FFFD.
std::string quoted(std::string_view text);

// The text as a message shows it: every character that would move a
// terminal's cursor, change its state or reorder the line (the control and
// format characters, bidirectional controls among them, and the line and
// paragraph separators) escaped as `quoted` escapes it, so that a name or
// path holding them stays on the one line of its message; the rest as it is,
// with bytes that are not valid UTF-8 shown as U+FFFD.
std::string escape_controls(std::string_view text);

// A path as a message shows it: without the "." names and repeated
// separators, and without each ".." that steps back over a folder named
// before it, where that folder is one and not a link. After a link ".."
// leads back to where the link leads, not to the folder the text names
// before it, so there, and after a name that is no folder, ".." stays: the
// path shown leads where the path given leads. Only each folder before a
// ".." is looked at; the shown path is for messages only.
std::string path_shown(std::string_view path);

// The debug form of one character: between single quotes, escaped as above,
// with \' for a single quote and a double quote left bare.
std::string quoted_char(char32_t ch);

// A code point as upper-case hexadecimal with at least four digits.
std::string hex4(char32_t ch);

// One value for a message slot.
class Arg {
public:
  Arg(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Arg(const std::string& text) : kind_(Kind::Text), text_(text) {}
  Arg(const char* text) : kind_(Kind::Text), text_(text) {}
  Arg(std::uint64_t n) : kind_(Kind::Unsigned), unsigned_(n) {}
  Arg(std::uint32_t n) : kind_(Kind::Unsigned), unsigned_(n) {}
  Arg(int n) : kind_(Kind::Signed), signed_(n) {}
  Arg(std::int64_t n) : kind_(Kind::Signed), signed_(n) {}
  Arg(double x) : kind_(Kind::Real), real_(x) {}
  Arg(char32_t ch) : kind_(Kind::Char), char_(ch) {}

  // Appends the value in the form a slot asks for: "" (plain), ".1", ".2",
  // "?" (quoted) or "04X" (character code).
  void append(std::string& out, std::string_view spec) const;

private:
  enum class Kind { Text, Unsigned, Signed, Real, Char };
  Kind kind_;
  std::string_view text_;
  std::uint64_t unsigned_ = 0;
  std::int64_t signed_ = 0;
  double real_ = 0;
  char32_t char_ = 0;
};

// Fills the slots {} {:.1} {:.2} {:?} {:04X} of a pattern in order. Every other
// character is literal, braces included: "{{{}}}" with "Name" gives "{{Name}}".
std::string format(std::string_view pattern, std::initializer_list<Arg> args);

}  // namespace corvane::fmt
