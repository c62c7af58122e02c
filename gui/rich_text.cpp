/*
 * Lays out a UTF-8 text for editing and drawing. It decodes the text to code points, gives each
 * one a format index from the job's sections and measures every advance through the Measurer. It
 * then breaks rows at line feeds and at spaces before the wrap width, stacks them from the top,
 * and places the glyphs after each row is aligned. The queries below read only the finished
 * Layout: row_of maps a caret index to its row, and position_x, last_position and nearest_on_row
 * convert between caret indices and x positions for the caret, pointer, row and vertical helpers.
 */
#include "gui/rich_text.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"

namespace corvane::rich_text {

namespace {

// Sums of float advances drift by a few ulps; a row that fits exactly must
// not wrap because of them.
constexpr float fit_slack = 1e-3f;

bool is_space(char32_t ch) { return ch == U' ' || ch == U'\t'; }

// Reserving one slot per byte is always enough, since every code point takes at least one byte;
// utf8::next moves pos past each one.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(utf8::next(text, pos));
  return chars;
}

// formats[0] is the base; character i takes formats[format_of[i]].
struct Styled {
  std::vector<Format> formats;
  std::vector<std::size_t> format_of;
};

// Each section that covers a character adds its own entry to formats, even one equal to an earlier
// entry, and overwrites the indices of its range, so the section listed last wins on overlaps.
// Ranges are cut to the text's length and empty ones add nothing: a section 5..9 over a
// 7-character text styles characters 5 and 6 only.
Styled style(const Job& job, std::size_t count) {
  Styled styled{{job.base}, std::vector<std::size_t>(count, 0)};
  for (const Section& section : job.sections) {
    const std::size_t end = std::min(section.end, count);
    if (section.start >= end) continue;
    styled.formats.push_back(section.format);
    std::fill(styled.format_of.begin() + std::ptrdiff_t(section.start), styled.format_of.begin() + std::ptrdiff_t(end),
              styled.formats.size() - 1);
  }
  return styled;
}

// The end of the row starting at `start`: after a line feed; else, where the
// next character would pass the width, after the last run of spaces, or
// before that character when the row holds a single word; a row always takes
// at least one character.
std::size_t row_end(const std::vector<char32_t>& chars, const std::vector<Glyph>& glyphs, std::size_t start,
                    float wrap_width) {
  // Spaces never cause a wrap themselves and may run past the width; only a non-space glyph is
  // tested. With advances of 10 and a wrap width of 25, "ab cd" reaches x = 30 after the space, so
  // c fails the test and the row ends at 3, after the space; "abcd" has no space, so it breaks
  // before c, at 2.
  float x = 0;
  std::size_t after_spaces = start;
  for (std::size_t i = start; i < chars.size(); ++i) {
    if (chars[i] == U'\n') return i + 1;
    if (is_space(chars[i])) {
      x += glyphs[i].advance;
      after_spaces = i + 1;
      continue;
    }
    // The i > start test lets the first character through whatever its width, so a call with start
    // < size always advances and the row loop in layout ends.
    if (i > start && x + glyphs[i].advance > wrap_width + fit_slack) return after_spaces > start ? after_spaces : i;
    x += glyphs[i].advance;
  }
  return chars.size();
}

float visible_width(const std::vector<char32_t>& chars, const std::vector<Glyph>& glyphs, const Row& row) {
  std::size_t end = row.end;
  while (end > row.start && (chars[end - 1] == U'\n' || is_space(chars[end - 1]))) --end;
  float width = 0;
  for (std::size_t i = row.start; i < end; ++i) width += glyphs[i].advance;
  return width;
}

// Each format's box is its line height with the font centred in it; a row
// reaches from the highest box top to the lowest box bottom, baselines level.
struct Box {
  float above = 0;  // baseline below the box top
  float below = 0;
};

// Extra line height is split evenly above and below the font. A line height of 20 on a font 14
// high with ascent 11 puts the baseline 3 + 11 = 14 below the box top and leaves 6 below it. A
// line height of 0 or less keeps the font's own height.
Box box_of(const Format& format, const FontMetrics& metrics) {
  const float height = format.line_height > 0 ? format.line_height : metrics.height;
  const float above = (height - metrics.height) / 2 + metrics.ascent;
  return {above, height - above};
}

float row_left(const Row& row, Align align, float span) {
  switch (align) {
    case Align::Left: return 0;
    case Align::Center: return (span - row.width) / 2;
    case Align::Right: return span - row.width;
  }
  return 0;
}

// The last caret position shown on a row: before its closing line feed or
// wrap space, else its end.
std::size_t last_position(const Layout& layout, const Row& row) {
  if (row.end > row.start) {
    const char32_t last = layout.glyphs[row.end - 1].ch;
    // The last row keeps a trailing space as a caret position, because no row starts after it; an
    // earlier row that ends on a space ended there by wrapping.
    const bool wrapped_on_space = &row != &layout.rows.back() && is_space(last);
    if (row.hard_break || wrapped_on_space) return row.end - 1;
  }
  return row.end;
}

float position_x(const Layout& layout, const Row& row, std::size_t index) {
  if (index < row.end && index < layout.size()) return layout.glyphs[index].x;
  if (index > row.start) return layout.glyphs[index - 1].right();
  return row.x;
}

std::size_t nearest_on_row(const Layout& layout, const Row& row, float x) {
  const std::size_t last = last_position(layout, row);
  std::size_t best = row.start;
  float best_distance = std::abs(x - position_x(layout, row, row.start));
  // Strict comparison keeps the lower index on a tie, and the scan stops at last_position, so a
  // click never lands after a line feed or a wrap space.
  for (std::size_t i = row.start + 1; i <= last; ++i) {
    const float distance = std::abs(x - position_x(layout, row, i));
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

Layout layout(const Job& job, Measurer& measurer) {
  const std::vector<char32_t> chars = decode(job.text);
  Styled styled = style(job, chars.size());
  std::vector<FontMetrics> metrics;
  metrics.reserve(styled.formats.size());
  for (const Format& format : styled.formats) metrics.push_back(measurer.metrics(format));

  Layout result;
  result.glyphs.resize(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Format& format = styled.formats[styled.format_of[i]];
    Glyph& glyph = result.glyphs[i];
    glyph.ch = chars[i];
    glyph.format = styled.format_of[i];
    glyph.advance = chars[i] == U'\n' ? 0 : measurer.advance(format, chars[i]) + format.letter_spacing;
  }

  // An empty row (empty text, or after a final line feed) takes the format of
  // the character before it, so a new line is as tall as the one it follows.
  for (std::size_t start = 0;;) {
    Row row;
    row.start = start;
    row.end = row_end(chars, result.glyphs, start, job.wrap_width);
    row.hard_break = row.end > start && chars[row.end - 1] == U'\n';
    row.width = visible_width(chars, result.glyphs, row);
    Box box;
    // The row's box is the union of its glyphs' boxes, baselines level: boxes of 14 above and 6
    // below and of 10 above and 8 below give a row with ascent 14 and height 22.
    for (std::size_t i = row.start; i < row.end; ++i) {
      const Box glyph_box = box_of(styled.formats[styled.format_of[i]], metrics[styled.format_of[i]]);
      box.above = std::max(box.above, glyph_box.above);
      box.below = std::max(box.below, glyph_box.below);
    }
    if (row.end == row.start) {
      const std::size_t format = start > 0 ? styled.format_of[start - 1] : 0;
      box = box_of(styled.formats[format], metrics[format]);
    }
    row.ascent = box.above;
    row.height = box.above + box.below;
    row.y = result.height;
    result.height += row.height;
    result.width = std::max(result.width, row.width);
    result.rows.push_back(row);
    start = row.end;
    // The loop ends once the text is used up, except after a line feed, which gets one more pass
    // that adds the empty row after it; an empty text thus gets a single empty row.
    if (start == chars.size() && !row.hard_break) break;
  }

  const float span = std::isfinite(job.wrap_width) ? job.wrap_width : result.width;
  for (Row& row : result.rows) {
    row.x = row_left(row, job.align, span);
    float x = row.x;
    for (std::size_t i = row.start; i < row.end; ++i) {
      Glyph& glyph = result.glyphs[i];
      glyph.x = x;
      // Glyph tops differ by format so that every baseline sits row.ascent below the row top: a
      // font with ascent 11 in a row of ascent 14 starts 3 lower.
      glyph.y = row.y + row.ascent - metrics[glyph.format].ascent;
      x += glyph.advance;
    }
  }
  result.formats = std::move(styled.formats);
  return result;
}

// An index equal to a row's end goes to the next row, so the position after a wrap or a line feed
// shows at the start of that row; an index past the text falls back to the last row.
std::size_t row_of(const Layout& layout, std::size_t index) {
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    if (index < layout.rows[r].end) return r;
  }
  return layout.rows.size() - 1;
}

Rect caret_rect(const Layout& layout, std::size_t index) {
  index = std::min(index, layout.size());
  const Row& row = layout.rows[row_of(layout, index)];
  return {position_x(layout, row, index), row.y, 0, row.height};
}

std::size_t index_at(const Layout& layout, float x, float y) {
  std::size_t r = 0;
  while (r + 1 < layout.rows.size() && y >= layout.rows[r].y + layout.rows[r].height) ++r;
  return nearest_on_row(layout, layout.rows[r], x);
}

std::size_t row_first(const Layout& layout, std::size_t index) {
  return layout.rows[row_of(layout, index)].start;
}

std::size_t row_last(const Layout& layout, std::size_t index) {
  return last_position(layout, layout.rows[row_of(layout, index)]);
}

// For "ab cd" with index 2 (the space), first walks back over b and a to 0 while last stays at 2,
// giving [0, 2); an index inside a word spans the whole word.
std::pair<std::size_t, std::size_t> word_at(const Layout& layout, std::size_t index) {
  index = std::min(index, layout.size());
  const auto in_word = [&](std::size_t i) { return utf8::is_alphanumeric(layout.glyphs[i].ch); };
  std::size_t first = index;
  while (first > 0 && in_word(first - 1)) --first;
  std::size_t last = index;
  while (last < layout.size() && in_word(last)) ++last;
  return {first, last};
}

std::size_t vertical(const Layout& layout, std::size_t index, int rows, float x) {
  const long target = long(row_of(layout, index)) + rows;
  if (target < 0) return 0;
  if (target >= long(layout.rows.size())) return layout.size();
  return nearest_on_row(layout, layout.rows[std::size_t(target)], x);
}

// Each row's range has its trailing line feeds cut while spaces stay covered; the rectangle runs
// from the first covered glyph's left edge to the last one's right edge.
std::vector<Rect> selection_rects(const Layout& layout, std::size_t lo, std::size_t hi) {
  std::vector<Rect> rects;
  hi = std::min(hi, layout.size());
  for (const Row& row : layout.rows) {
    const std::size_t from = std::max(lo, row.start);
    std::size_t to = std::min(hi, row.end);
    while (to > from && layout.glyphs[to - 1].ch == U'\n') --to;
    if (from >= to) continue;
    const float left = layout.glyphs[from].x;
    rects.push_back({left, row.y, layout.glyphs[to - 1].right() - left, row.height});
  }
  return rects;
}

Format from_text_format(const inline_edit::TextFormat& format) {
  const auto rgba = [](inline_edit::Rgba c) { return Rgba{c.r, c.g, c.b, c.a}; };
  Format result;
  result.family = format.family;
  result.size = float(format.size);
  result.colour = rgba(format.colour);
  result.background = rgba(format.background);
  result.underline = float(format.underline_width);
  return result;
}

}  // namespace corvane::rich_text
