#include "core/pdf/content.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace corvane::pdf {

namespace {

void append_components(std::string& out, const Color& color, std::string_view gray, std::string_view rgb,
                       std::string_view cmyk) {
  struct Visitor {
    std::string& out;
    std::string_view gray, rgb, cmyk;
    void operator()(const Color::Gray& c) { append_ops(out, gray, {c.g}); }
    void operator()(const Color::Rgb& c) { append_ops(out, rgb, {c.r, c.g, c.b}); }
    void operator()(const Color::Cmyk& c) { append_ops(out, cmyk, {c.c, c.m, c.y, c.k}); }
  };
  std::visit(Visitor{out, gray, rgb, cmyk}, color.kind);
}

// The longest number text: the largest double has 309 digits before the
// point, then a sign, the point and four decimals.
constexpr std::size_t longest_number = 330;

// The exact route, for every value: fixed notation of the exact binary value,
// which only the standard library rounds correctly in every case.
char* put_exact(char* p, double value) {
  char* end = std::to_chars(p, p + longest_number, value, std::chars_format::fixed, 4).ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  if (end - p == 2 && p[0] == '-' && p[1] == '0') {
    p[0] = '0';
    end = p + 1;
  }
  return end;
}

// Below this magnitude, value × 10^4 is an integer plus a fraction known to
// within 2e-6, so away from a half the nearest integer is the rounding of the
// exact value; within `tie_margin` of a half the exact route decides.
constexpr double fast_limit = 1e6;
constexpr double tie_margin = 1e-4;

// The integer route, which page coordinates nearly always take: an order of
// magnitude cheaper than fixed-precision to_chars. Null when it cannot vouch
// for the rounding.
char* put_fast(char* p, double value) {
  const double scaled = std::fabs(value) * 10000;
  if (!(scaled < fast_limit * 10000)) return nullptr;
  // Truncation is the floor here, and the fraction left is exact.
  const std::uint64_t whole = std::uint64_t(scaled);
  const double fraction = scaled - double(whole);
  if (std::fabs(fraction - 0.5) < tie_margin) return nullptr;
  const std::uint64_t units = whole + (fraction > 0.5 ? 1 : 0);
  if (units == 0) {
    *p++ = '0';
    return p;
  }
  if (value < 0) *p++ = '-';
  p = std::to_chars(p, p + 24, units / 10000).ptr;
  if (const unsigned decimals = unsigned(units % 10000); decimals != 0) {
    const char digits[4] = {char('0' + decimals / 1000), char('0' + decimals / 100 % 10),
                            char('0' + decimals / 10 % 10), char('0' + decimals % 10)};
    std::size_t length = 4;
    while (digits[length - 1] == '0') --length;
    *p++ = '.';
    for (std::size_t i = 0; i < length; ++i) *p++ = digits[i];
  }
  return p;
}

// The largest integer a PDF reader must hold. A whole number past it would be
// read as an integer it cannot hold, and nothing drawn that far out shows on
// any page, so a number beyond it is written as the bound.
constexpr double largest_number = 2147483647;

// Writes the number form at p, which has room for longest_number characters.
char* put_num(char* p, double value) {
  if (!std::isfinite(value) || value == 0) {
    *p++ = '0';
    return p;
  }
  value = std::clamp(value, -largest_number, largest_number);
  if (char* end = put_fast(p, value)) return end;
  return put_exact(p, value);
}

}  // namespace

void append_num(std::string& out, double value) {
  char buf[longest_number];
  out.append(buf, put_num(buf, value));
}

std::string num(double value) {
  std::string out;
  append_num(out, value);
  return out;
}

// Staged on the stack, so that the page buffer grows once per call rather
// than once per piece.
void append_ops(std::string& out, std::string_view pattern, std::initializer_list<double> numbers) {
  char buf[4 * longest_number];
  char* p = buf;
  auto next = numbers.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (std::size_t(buf + sizeof buf - p) <= longest_number) {
      out.append(buf, p);
      p = buf;
    }
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != numbers.end()) {
      p = put_num(p, *next++);
      ++i;
    } else {
      *p++ = pattern[i];
    }
  }
  out.append(buf, p);
}

void append_rect(std::string& out, double x, double y, double width, double height) {
  char buf[4 * longest_number + 4];
  char* p = put_num(buf, x);
  *p++ = ' ';
  p = put_num(p, y);
  *p++ = ' ';
  p = put_num(p, width);
  *p++ = ' ';
  p = put_num(p, height);
  out.append(buf, p);
  out += " re\n";
}

void append_fill_color(std::string& out, const Color& color) {
  append_components(out, color, "{} g", "{} {} {} rg", "{} {} {} {} k");
}

void append_stroke_color(std::string& out, const Color& color) {
  append_components(out, color, "{} G", "{} {} {} RG", "{} {} {} {} K");
}

void append_glyph_code(std::string& out, std::uint16_t code) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(code >> shift) & 15];
}

bool append_adjustment(std::string& out, double adjust) {
  if (!(std::fabs(adjust) > 1e-6)) return false;
  out += '>';
  append_num(out, adjust * -1000);
  return true;
}

}  // namespace corvane::pdf
