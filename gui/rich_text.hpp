// Rich text layout: a text split into sections, each in its own font, size,
// colour, background and underline, wrapped at a width and aligned; then the
// questions an editor asks of the result: where a character stands, which
// character is nearest a point, the caret's rectangle, the position one row
// up or down. Glyphs are measured through a Measurer, so this module knows
// no toolkit: the field draws with the toolkit's fonts, the tests measure
// with a fixed-width fake. Every index counts characters (code points) of
// the text, never bytes.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/inline_edit.hpp"
#include "gui/theme.hpp"

namespace corvane::rich_text {

inline constexpr float no_wrap = std::numeric_limits<float>::infinity();

// How a stretch of text is drawn.
struct Format {
  std::string family;  // a family of platform::Fonts; empty: "proportional"
  float size = 13;     // points
  Rgba colour{0, 0, 0, 255};
  Rgba background{0, 0, 0, 0};  // behind each glyph over the row's height
  float underline = 0;          // stroke width in points; 0 draws none
  float letter_spacing = 0;     // extra advance after every character
  float line_height = 0;        // the row height this format asks for; 0: the font's own
  bool operator==(const Format&) const = default;
};

// The characters [start, end) drawn in `format`.
struct Section {
  std::size_t start = 0;
  std::size_t end = 0;
  Format format;
};

enum class Align { Left, Center, Right };

struct Job {
  std::string text;  // UTF-8
  // In any order; where sections overlap the later one wins. Characters no
  // section covers, and the rows of an empty text, take `base`.
  std::vector<Section> sections;
  Format base;
  float wrap_width = no_wrap;
  // Within the wrap width, or within the widest row when nothing wraps.
  Align align = Align::Left;
};

struct FontMetrics {
  float height = 0;  // the font's own row height
  float ascent = 0;  // baseline below the row top
};

// The glyph measurements a layout needs; the field answers from the
// toolkit's fonts, tests from a fixed table.
class Measurer {
public:
  virtual ~Measurer() = default;
  virtual FontMetrics metrics(const Format& format) = 0;
  virtual float advance(const Format& format, char32_t ch) = 0;
};

// One character as laid out. The glyph of a line feed has no width.
struct Glyph {
  char32_t ch = 0;
  std::size_t format = 0;  // into Layout::formats
  float x = 0;             // left edge, from the layout's origin
  float y = 0;             // top of its font's box, baseline-aligned in its row
  float advance = 0;       // letter spacing included
  float right() const { return x + advance; }
};

// One row: the characters [start, end), a closing line feed or the spaces a
// wrap ends on included.
struct Row {
  std::size_t start = 0;
  std::size_t end = 0;
  float x = 0;       // left edge after alignment
  float y = 0;       // top
  float width = 0;   // trailing spaces and line feed left out
  float height = 0;  // the tallest of its formats
  float ascent = 0;  // baseline below the top
  bool hard_break = false;  // ends on a line feed
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Layout {
  std::vector<Glyph> glyphs;  // one per character of the text
  std::vector<Format> formats;
  std::vector<Row> rows;  // at least one
  float width = 0;        // widest row
  float height = 0;       // all rows
  std::size_t size() const { return glyphs.size(); }
};

Layout layout(const Job& job, Measurer& measurer);

// The row that shows the caret at `index` (a position past the text counts
// as its end): the position after a wrap stands at the start of the next row.
std::size_t row_of(const Layout& layout, std::size_t index);

// The caret at `index`: zero width, the height of its row.
Rect caret_rect(const Layout& layout, std::size_t index);

// The caret position nearest a point given from the layout's origin: above
// the text the first row, below it the last; on a row the nearest boundary
// between characters, the lower index on a tie; never after a row's closing
// line feed or wrap space.
std::size_t index_at(const Layout& layout, float x, float y);

// The first and the last caret position on the row showing `index`: Home
// and End.
std::size_t row_first(const Layout& layout, std::size_t index);
std::size_t row_last(const Layout& layout, std::size_t index);

// The word (letters and digits) at or just before `index`, as [first, second);
// an empty range at `index` when there is none: what a double click selects.
std::pair<std::size_t, std::size_t> word_at(const Layout& layout, std::size_t index);

// The caret position one row up (rows < 0) or down, nearest to `x`; past
// the first row the start of the text, past the last its end.
std::size_t vertical(const Layout& layout, std::size_t index, int rows, float x);

// One rectangle per row covering the characters [lo, hi) on it, over the
// row's height; line feeds cover nothing.
std::vector<Rect> selection_rects(const Layout& layout, std::size_t lo, std::size_t hi);

// The editing model's piece format as a section format ("" and the default
// family both mean "proportional").
Format from_text_format(const inline_edit::TextFormat& format);

}  // namespace corvane::rich_text
