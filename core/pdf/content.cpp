#include "core/pdf/content.hpp"

#include <charconv>
#include <cmath>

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

}  // namespace

void append_num(std::string& out, double value) {
  if (!std::isfinite(value) || value == 0) {
    out += '0';
    return;
  }
  // The largest double has 309 digits before the point.
  char buf[330];
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4).ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  std::string_view text(buf, std::size_t(end - buf));
  if (text == "-0") text = "0";
  out += text;
}

std::string num(double value) {
  std::string out;
  append_num(out, value);
  return out;
}

void append_ops(std::string& out, std::string_view pattern, std::initializer_list<double> numbers) {
  auto next = numbers.begin();
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t slot = pattern.find("{}", pos);
    if (slot == std::string_view::npos || next == numbers.end()) break;
    out += pattern.substr(pos, slot - pos);
    append_num(out, *next++);
    pos = slot + 2;
  }
  out += pattern.substr(pos);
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
