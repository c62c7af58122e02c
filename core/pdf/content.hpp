// The recurring pieces of page content: numbers, colours and glyph arrays,
// appended to the one buffer that holds a page's content stream.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/model/model.hpp"

namespace corvane::pdf {

// A number of page content: four decimals (rounded from the exact value, ties
// to even), then trailing zeros and the point removed; no negative zero and
// never an exponent. A value that is not finite is written as 0, so that no
// reader meets "nan" or "inf" in a content stream, and one beyond
// ±2,147,483,647, the largest integer a PDF reader must hold, as that bound.
std::string num(double value);
void append_num(std::string& out, double value);

// Fills each "{}" of `pattern` with the next number, written by `num`:
// append_ops(out, "{} {} m {} {} l S\n", {x0, y0, x1, y1}).
void append_ops(std::string& out, std::string_view pattern, std::initializer_list<double> numbers);

// "{x} {y} {width} {height} re\n": the operator every bar of a barcode takes,
// written without reading a pattern.
void append_rect(std::string& out, double x, double y, double width, double height);

// "g", "rg" or "k" with the colour's components, no line feed.
void append_fill_color(std::string& out, const Color& color);
// "G", "RG" or "K" with the colour's components, no line feed.
void append_stroke_color(std::string& out, const Color& color);

// Appends a glyph id as a 2-byte code, four upper-case hexadecimal digits.
void append_glyph_code(std::string& out, std::uint16_t code);
// Ends the hexadecimal string and appends the adjustment after a glyph, in
// thousandths of the text size, when there is one worth writing (above 1e-6 em
// either way); answers whether it did.
bool append_adjustment(std::string& out, double adjust);

// One TJ operator, array included, no line feed: "[<00030010>-250<0029>] TJ".
// `glyphs` is a list of items with `gid` (glyph id) and `adjust` (extra space
// after the glyph, in em); `code` turns a glyph id into the code written, such
// as an embedded font's renumbering. Glyphs without an adjustment share one
// hexadecimal string; a positive adjustment gives a negative number, which
// moves the next glyph to the right.
template <class Glyphs, class Code = std::identity>
void append_tj_array(std::string& out, const Glyphs& glyphs, Code code = {}) {
  out += '[';
  bool open = false;
  for (const auto& glyph : glyphs) {
    if (!open) out += '<';
    append_glyph_code(out, static_cast<std::uint16_t>(code(glyph.gid)));
    open = !append_adjustment(out, glyph.adjust);
  }
  if (open) out += '>';
  out += "] TJ";
}

}  // namespace corvane::pdf
