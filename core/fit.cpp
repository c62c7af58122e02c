#include "core/fit.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "core/utf8.hpp"

namespace corvane {

namespace {

constexpr double height_tolerance = 0.01;
constexpr double shrink_step = 0.02;

// One character as shaped, with the kerning towards the next one.
struct Shaped {
  Color color;
  std::size_t font = 0;
  double advance = 0;  // em
  double size = 0;     // points, before scaling
  char32_t ch = 0;
  std::uint16_t gid = 0;
  bool underline = false;
  bool from_field = false;
  // A combining mark on the letter before it: no width of its own, set at
  // `place` (em of its size, from the letter's origin).
  bool mark = false;
  MarkPlace place{};
  // em; 0 unless the next character has the same font and size. A letter's
  // marks take no part: the kerning towards the next letter sits on its last
  // mark.
  double kern_next = 0;
};

// A source line: one input Line, shaped, with its text for line breaking.
struct SourceLine {
  std::vector<Shaped> chars;
  std::string text;
  // Running sums over the first k characters of size × (advance + kerning
  // with the next), and of the same terms' magnitudes: in em × points, so
  // one set serves every scale tried.
  std::vector<double> sums;
  std::vector<double> magnitudes;
  bool has_marks = false;
  // The break positions, found when a line first needs breaking: most lines
  // fit whole and never ask.
  mutable std::optional<std::vector<std::size_t>> breaks;

  const std::vector<std::size_t>& break_positions() const {
    if (!breaks) breaks = fit::break_positions(text);
    return *breaks;
  }
};

// One laid line: a range of a source line's characters.
struct Range {
  std::size_t source = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Extent {
  double ascent = 0;
  double descent = 0;
};

// ---- Shaping ----

std::size_t piece_font(const Shaper& shaper, const SpanStyle& style) {
  const bool bold = style.bold.value_or(false);
  const bool italic = style.italic.value_or(false);
  if (!style.family) return shaper.own_family_font(bold, italic);
  const std::string key = fit::family_key(*style.family);
  if (const auto found = shaper.styles.find({key, bold, italic}); found != shaper.styles.end()) return found->second;
  if (const auto found = shaper.styles.find({key, false, false}); found != shaper.styles.end()) return found->second;
  return shaper.primary;
}

double piece_size(const SpanStyle& style, double size_pt) {
  if (!style.size) return size_pt;
  if (const auto* points = std::get_if<SpanSize::Points>(&style.size->kind)) return points->pt;
  return std::get<SpanSize::Relative>(style.size->kind).factor * size_pt;
}

void add_kerning(std::vector<Shaped>& chars, const Shaper& shaper) {
  for (std::size_t i = 0; i + 1 < chars.size();) {
    std::size_t next = i + 1;
    while (next < chars.size() && chars[next].mark) ++next;
    if (next == chars.size()) break;
    const Shaped& left = chars[i];
    const Shaped& right = chars[next];
    if (left.font == right.font && left.size == right.size) {
      chars[next - 1].kern_next = shaper.kern(left.font, left.gid, right.gid);
    }
    i = next;
  }
}

// A combining mark that sets no width of its own (nonspacing or enclosing).
// None lies below U+0300, which keeps the question off most text.
bool is_mark(char32_t ch) {
  return ch >= 0x300 && (U_GET_GC_MASK(UChar32(ch)) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

// Whether the character from byte `pos` is a combining mark: every character
// from U+0300 on starts with a byte of 0xCC or more.
bool mark_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || static_cast<unsigned char>(text[pos]) < 0xCC) return false;
  return is_mark(utf8::next(text, pos));
}

std::u32string normalized(std::u32string_view text, bool compose) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form =
      compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::u32string(text);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), std::int32_t(text.size()));
  const icu::UnicodeString result = form->normalize(source, status);
  if (U_FAILURE(status)) return std::u32string(text);
  std::u32string out(std::size_t(result.countChar32()), U'\0');
  result.toUTF32(reinterpret_cast<UChar32*>(out.data()), std::int32_t(out.size()), status);
  return out;
}

// The form a letter and its marks are set in. The composed form, so that
// text written either way prints alike, unless some character of it has no
// glyph and the decomposed form has all of them (a composed letter that no
// font has, whose letter and marks some font has).
std::u32string cluster_form(const Shaper& shaper, std::size_t font, std::u32string_view cluster) {
  const auto covered = [&](std::u32string_view form) {
    return std::ranges::all_of(form, [&](char32_t c) { return shaper.find_glyph(font, c).has_value(); });
  };
  std::u32string composed = normalized(cluster, true);
  if (covered(composed)) return composed;
  std::u32string decomposed = normalized(cluster, false);
  return covered(decomposed) ? decomposed : composed;
}

// Finds the glyph of every character of a line's pieces: start(piece) before
// a piece's characters, then visit(found, ch, written) for each character,
// where `written` is the character as the text has it; a missing one is
// reported and shown as '?', or dropped (found null) when even that is
// missing. A letter
// followed by combining marks, or a letter without glyph, is shaped as a
// cluster in the form fonts have (`cluster_form`).
template <class Start, class Visit>
void shape_pieces(const Line& line, const Block& block, const Shaper& shaper, std::vector<Warning>& warnings,
                  Start&& start, Visit&& visit) {
  const auto show = [&](std::size_t font, char32_t ch, std::optional<Shaper::Found> found) {
    if (!found) {
      warnings.push_back(Warning{Warning::MissingGlyph{block.id, utf8::encode(ch), ch}});
      found = shaper.find_glyph(font, U'?');
      visit(found ? &*found : nullptr, U'?', ch);
      return;
    }
    visit(&*found, ch, ch);
  };
  std::u32string cluster;
  for (const Piece& piece : line.pieces) {
    start(piece);
    const std::size_t font = piece_font(shaper, piece.style);
    for (std::size_t pos = 0; pos < piece.text.size();) {
      const char32_t ch = utf8::next(piece.text, pos);
      const auto found = shaper.find_glyph(font, ch);
      if (found && !mark_at(piece.text, pos)) {
        visit(&*found, ch, ch);
        continue;
      }
      cluster.assign(1, ch);
      while (mark_at(piece.text, pos)) cluster += utf8::next(piece.text, pos);
      if (cluster.size() == 1 && ch < 0xC0) {
        show(font, ch, found);
        continue;
      }
      for (char32_t c : cluster_form(shaper, font, cluster)) show(font, c, shaper.find_glyph(font, c));
    }
  }
}

// The characters of a line with their glyphs, without kerning, into `out`,
// whose buffers are reused.
void shape_glyphs(const Line& line, const Block& block, const Shaper& shaper, std::vector<Warning>& warnings,
                  SourceLine& out) {
  out.chars.clear();
  out.text.clear();
  out.breaks.reset();
  out.has_marks = false;
  std::size_t bytes = 0;
  for (const Piece& piece : line.pieces) bytes += piece.text.size();
  out.chars.reserve(bytes);
  out.text.reserve(bytes);
  Shaped style;
  shape_pieces(
      line, block, shaper, warnings,
      [&](const Piece& piece) {
        style = Shaped{
            .color = piece.style.color.value_or(block.color),
            .size = piece_size(piece.style, block.size_pt),
            .underline = piece.style.underline.value_or(false),
            .from_field = piece.from_field,
        };
      },
      [&](const Shaper::Found* found, char32_t ch, char32_t written) {
        // Line breaking reads the characters as shaped, so that its positions
        // count the shaped list, dropped characters aside.
        utf8::append(out.text, written);
        if (!found) return;
        // A mark at the start of a line has no letter to stand on: it is set
        // as a character of its own.
        const bool mark = !out.chars.empty() && is_mark(ch);
        Shaped& shaped = out.chars.emplace_back(style);
        shaped.font = found->font;
        shaped.advance = found->glyph.advance;
        shaped.ch = ch;
        shaped.gid = found->glyph.id;
        shaped.mark = mark;
        out.has_marks |= mark;
      });
}

// Marks from another font than their letter's, or that the face cannot
// place, stand centred on the letter.
void centre_marks(std::span<Shaped> cluster, const Shaper& shaper) {
  const Shaped& letter = cluster.front();
  for (Shaped& mark : cluster.subspan(1)) {
    const double letter_width = mark.size > 0 ? letter.advance * letter.size / mark.size : 0;
    const double middle = shaper.fonts[mark.font]->ink_middle(mark.gid).value_or(mark.advance * 0.5);
    mark.place = {letter_width * 0.5 - middle, 0};
  }
}

void place_cluster(std::span<Shaped> cluster, const Shaper& shaper) {
  const Shaped& letter = cluster.front();
  const bool one_face = std::ranges::all_of(
      cluster, [&](const Shaped& c) { return c.font == letter.font && c.size == letter.size; });
  if (one_face) {
    std::u32string chars;
    std::vector<std::uint16_t> glyphs;
    for (const Shaped& c : cluster) {
      chars += c.ch;
      glyphs.push_back(c.gid);
    }
    if (const auto places = shaper.fonts[letter.font]->place_marks(chars, glyphs)) {
      for (std::size_t k = 1; k < cluster.size(); ++k) cluster[k].place = (*places)[k - 1];
      return;
    }
  }
  centre_marks(cluster, shaper);
}

void place_marks(std::vector<Shaped>& chars, const Shaper& shaper) {
  for (std::size_t letter = 0; letter < chars.size();) {
    std::size_t end = letter + 1;
    while (end < chars.size() && chars[end].mark) ++end;
    if (end > letter + 1) place_cluster(std::span(chars).subspan(letter, end - letter), shaper);
    letter = end;
  }
}

void add_sums(SourceLine& line) {
  line.sums.assign(1, 0.0);
  line.magnitudes.assign(1, 0.0);
  line.sums.reserve(line.chars.size() + 1);
  line.magnitudes.reserve(line.chars.size() + 1);
  for (const Shaped& c : line.chars) {
    const double advance = c.mark ? 0 : c.size * c.advance;
    const double kerning = c.size * c.kern_next;
    line.sums.push_back(line.sums.back() + advance + kerning);
    line.magnitudes.push_back(line.magnitudes.back() + std::fabs(advance) + std::fabs(kerning));
  }
}

void shape_line(const Line& line, const Block& block, const Shaper& shaper, std::vector<Warning>& warnings,
                SourceLine& out) {
  shape_glyphs(line, block, shaper, warnings, out);
  if (out.has_marks) place_marks(out.chars, shaper);
  add_kerning(out.chars, shaper);
  add_sums(out);
}

// The shaped lines of the thread's last fit, whose buffers the next one takes
// over: fitting record after record would otherwise allocate them all anew.
std::vector<SourceLine>& shaped_lines(std::size_t count) {
  thread_local std::vector<SourceLine> lines;
  if (lines.size() < count) lines.resize(count);
  return lines;
}

void append_glyphs(const SourceLine& line, std::vector<ShapedGlyph>& glyphs) {
  for (const Shaped& c : line.chars) glyphs.push_back({c.font, c.gid, c.ch});
}

// ---- Measuring ----

struct Measure {
  const std::vector<Shaped>& chars;
  double scale = 1;
  double letter_spacing = 0;

  // A mark takes neither width nor letter spacing.
  double advance(std::size_t i) const {
    return chars[i].mark ? 0 : letter_spacing + scale * chars[i].advance * chars[i].size;
  }
  // Kerning between character i and the next.
  double kerning(std::size_t i) const { return scale * chars[i].size * chars[i].kern_next; }
};

// The width of [start, end), grown one character at a time in the order a
// whole measurement adds them, so growing and measuring afresh agree.
struct Width {
  const Measure& measure;
  std::size_t start = 0;
  std::size_t end = 0;
  double value = 0;

  Width(const Measure& m, std::size_t from) : measure(m), start(from), end(from) {}

  double to(std::size_t new_end) {
    for (; end < new_end; ++end) {
      if (end > start) value += measure.kerning(end - 1);
      value += measure.advance(end);
    }
    return value;
  }
};

double range_width(const Measure& measure, std::size_t start, std::size_t end) {
  return Width(measure, start).to(end);
}

bool white_space_at(const std::vector<Shaped>& chars, std::size_t i) { return utf8::is_white_space(chars[i].ch); }

// Whether [start, end) is wider than the box beyond doubt, found in constant
// time from the running sums. Their estimate and the width measured character
// by character (which decides) each lie within a rounding error of the true
// sum; `bound` is twice the sum of both errors. Without certainty the caller
// measures: a long word is then judged at once against a line's width instead
// of being measured to its end from every line it is cut into.
// Marks would need their own count for the letter spacing: such lines measure.
bool surely_wider(const SourceLine& line, const Measure& measure, std::size_t start, std::size_t end, double box) {
  if (end <= start || line.has_marks) return false;
  const Shaped& last = line.chars[end - 1];
  const double count = double(end - start);
  const double estimate = measure.letter_spacing * count +
                          measure.scale * (line.sums[end] - line.sums[start] - last.size * last.kern_next);
  const double magnitude = std::fabs(measure.letter_spacing) * count + std::fabs(measure.scale) * line.magnitudes[end];
  const double bound = (4 * double(end) + 32) * std::numeric_limits<double>::epsilon() * magnitude;
  return std::isfinite(estimate) && std::isfinite(bound) && estimate - bound > box;
}

// The end of the widest break-opportunity line that fits from `start`.
std::optional<std::size_t> best_break(const SourceLine& line, const Measure& measure, std::size_t start, double box) {
  const std::size_t n = line.chars.size();
  std::optional<std::size_t> best;
  Width width(measure, start);
  const std::vector<std::size_t>& breaks = line.break_positions();
  for (auto p = std::upper_bound(breaks.begin(), breaks.end(), start); p != breaks.end(); ++p) {
    const std::size_t end = std::min(*p, n);
    // A mark never starts a line (the rules allow a break before a mark
    // after a space).
    if (end < n && line.chars[end].mark) continue;
    std::size_t measured = end;
    while (measured > start && white_space_at(line.chars, measured - 1)) --measured;
    if (surely_wider(line, measure, start, measured, box) || width.to(measured) > box) break;
    best = end;
    if (*p >= n) break;
  }
  return best;
}

// At least one character, even one wider than the box.
std::size_t cut_by_characters(const SourceLine& line, const Measure& measure, std::size_t start, double box) {
  const std::size_t n = line.chars.size();
  Width width(measure, start);
  std::size_t end = start + 1;
  while (end < n && width.to(end + 1) <= box) ++end;
  while (end < n && line.chars[end].mark) ++end;  // never cut from its letter
  return end;
}

// Whether every start of the line, its trailing white space left out, fits
// the box. Then every break opportunity fits and the widest is the end of the
// text, so breaking would give the whole line: its break positions are not
// needed.
bool fits_whole(const SourceLine& line, const Measure& measure, double box) {
  std::size_t end = line.chars.size();
  while (end > 0 && white_space_at(line.chars, end - 1)) --end;
  Width width(measure, 0);
  for (std::size_t k = 0; k <= end; ++k) {
    if (width.to(k) > box) return false;
  }
  return true;
}

void break_line(const SourceLine& line, std::size_t source, const Measure& measure, double box,
                std::vector<Range>& out) {
  const std::size_t n = line.chars.size();
  if (n == 0 || fits_whole(line, measure, box)) {
    out.push_back({source, 0, n});
    return;
  }
  for (std::size_t start = 0; start < n;) {
    const auto best = best_break(line, measure, start, box);
    const std::size_t end = best ? *best : cut_by_characters(line, measure, start, box);
    out.push_back({source, start, end});
    start = end;
  }
}

// ---- Heights ----

struct Layout {
  const Block& block;
  const Shaper& shaper;
  std::span<const SourceLine> lines;
  fit::FitDetail detail = fit::FitDetail::Full;

  Measure measure(std::size_t source, double scale) const {
    return Measure{lines[source].chars, scale, block.letter_spacing};
  }

  void break_all(double scale, std::vector<Range>& ranges) const {
    ranges.clear();
    for (std::size_t source = 0; source < lines.size(); ++source) {
      break_line(lines[source], source, measure(source, scale), block.rect.width, ranges);
    }
  }

  double pitch(double scale) const {
    if (const auto* multiple = std::get_if<LineHeight::Multiple>(&block.line_height.kind)) {
      return multiple->factor * block.size_pt * scale;
    }
    return std::get<LineHeight::Absolute>(block.line_height.kind).pt;
  }

  // An empty range takes the primary font's metrics at the block's size.
  Extent extent(const Range& range, double scale) const {
    const Font& primary = *shaper.fonts[shaper.primary];
    if (range.start == range.end) {
      return {scale * block.size_pt * primary.ascent, scale * block.size_pt * primary.descent};
    }
    Extent extent{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (std::size_t i = range.start; i < range.end; ++i) {
      const Shaped& c = lines[range.source].chars[i];
      const Font& font = *shaper.fonts[c.font];
      extent.ascent = std::max(extent.ascent, scale * font.ascent * c.size);
      extent.descent = std::min(extent.descent, scale * c.size * font.descent);
    }
    return extent;
  }

  double text_height(const std::vector<Range>& ranges, double scale) const {
    if (ranges.empty()) {
      const Font& primary = *shaper.fonts[shaper.primary];
      return scale * block.size_pt * (primary.ascent - primary.descent);
    }
    return double(ranges.size() - 1) * pitch(scale) + extent(ranges.front(), scale).ascent -
           extent(ranges.back(), scale).descent;
  }
};

// A NaN or negative minimum (a value mid-edit) must not keep the loop going:
// NaN means no shrinking, and the scale never goes below 0.
double minimum_scale(const Block& block) {
  const auto* shrink = std::get_if<Overflow::Shrink>(&block.overflow.kind);
  if (!shrink || !(block.size_pt > 0)) return 1.0;
  const double minimum = shrink->min_pt / block.size_pt;
  if (std::isnan(minimum)) return 1.0;
  return std::max(minimum, 0.0);
}

struct Broken {
  std::vector<Range> ranges;
  double scale = 1;
  double height = 0;
};

// Steps down from 1 by repeated subtraction until the text fits or the next
// step would pass the minimum; the last layout tried is kept.
Broken shrink_to_fit(const Layout& layout) {
  const bool shrinking = std::holds_alternative<Overflow::Shrink>(layout.block.overflow.kind);
  const double minimum = minimum_scale(layout.block);
  Broken broken;
  for (;;) {
    layout.break_all(broken.scale, broken.ranges);
    broken.height = layout.text_height(broken.ranges, broken.scale);
    if (broken.height <= layout.block.rect.height + height_tolerance || !shrinking) break;
    const double next = broken.scale - shrink_step;
    if (next < minimum) break;
    broken.scale = next;
  }
  return broken;
}

// ---- Placement ----

std::size_t trimmed_length(const std::vector<Shaped>& chars, const Range& range) {
  std::size_t end = range.end;
  while (end > range.start && white_space_at(chars, end - 1)) --end;
  return end - range.start;
}

bool same_run(const Run& run, const Shaped& c, double size) {
  return run.font == c.font && std::fabs(run.size - size) < 1e-9 && run.color == c.color &&
         run.underline == c.underline && run.from_field == c.from_field;
}

// What moves the pen after a character besides its advance and letter
// spacing: kerning and a space's justification share; for a letter carrying
// marks, what brings the pen to its first mark, and for a mark, to the next
// mark or past the letter. A mark's glyph is drawn where its letter's pen
// stood plus its place.
struct Pen {
  const std::vector<Shaped>& chars;
  const Measure& measure;
  double space_share = 0;
  double x = 0;
  double letter_x = 0;    // where the letter under the marks stands
  double letter_end = 0;  // where the pen stands past that letter
  bool letter_is_space = false;

  double adjustment(std::size_t i, bool has_next) {
    const Shaped& c = chars[i];
    const double size = measure.scale * c.size;
    const bool marks_follow = has_next && chars[i + 1].mark;
    if (!c.mark && !marks_follow) {
      double adjustment = has_next ? size * c.kern_next : 0;
      if (c.ch == U' ' && has_next) adjustment += space_share;
      return adjustment;
    }
    const double own = measure.letter_spacing + size * c.advance;
    if (!c.mark) {
      letter_x = x;
      letter_end = x + own;
      letter_is_space = c.ch == U' ';
    }
    if (marks_follow) return letter_x + mark_offset(chars[i + 1]) - x - own;
    const double after = has_next ? size * c.kern_next + (letter_is_space ? space_share : 0) : 0;
    return letter_end + after - x - own;
  }

  double mark_offset(const Shaped& mark) const { return measure.scale * mark.size * mark.place.x; }
};

std::vector<Run> make_runs(const std::vector<Shaped>& chars, std::size_t start, std::size_t count,
                           const Measure& measure, double space_share) {
  std::vector<Run> runs;
  Pen pen{chars, measure, space_share};
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = start + k;
    const Shaped& c = chars[i];
    const double size = measure.scale * c.size;
    const double adjustment = pen.adjustment(i, k + 1 < count);
    if (runs.empty() || !same_run(runs.back(), c, size)) {
      runs.push_back(Run{.color = c.color, .glyphs = {}, .font = c.font, .size = size, .x = pen.x, .width = 0,
                         .underline = c.underline, .from_field = c.from_field});
      // Most lines are one run: room for the rest of the line saves the
      // vector's doublings.
      runs.back().glyphs.reserve(count - k);
    }
    Run& run = runs.back();
    run.glyphs.push_back({size > 0 ? adjustment / size : 0, c.gid, c.mark, c.mark ? float(c.place.y) : 0.0f});
    const double total = adjustment + measure.letter_spacing + size * c.advance;
    run.width += total;
    pen.x += total;
  }
  return runs;
}

double alignment_offset(HAlign align, double box, double width) {
  switch (align) {
    case HAlign::Center: return (box - width) * 0.5;
    case HAlign::Right: return box - width;
    case HAlign::Left:
    case HAlign::Justify: return 0;
  }
  return 0;
}

LaidLine lay_line(const Layout& layout, const std::vector<Range>& ranges, std::size_t k, double scale, double y) {
  const Range& range = ranges[k];
  const std::vector<Shaped>& chars = layout.lines[range.source].chars;
  const Measure measure = layout.measure(range.source, scale);
  const Block& block = layout.block;
  const Extent extent = layout.extent(range, scale);

  const std::size_t count = trimmed_length(chars, range);
  const double width = range_width(measure, range.start, range.start + count);
  // The last line of a paragraph is never stretched, nor a line without U+0020.
  const bool paragraph_goes_on = k + 1 < ranges.size() && ranges[k + 1].source == range.source;
  const bool justify = block.align_h == HAlign::Justify && paragraph_goes_on;
  const double extra = justify ? std::max(block.rect.width - width, 0.0) : 0;
  std::size_t spaces = 0;
  for (std::size_t i = range.start; i < range.start + count; ++i) spaces += chars[i].ch == U' ';
  const double share = extra > 0 && spaces > 0 ? extra / double(spaces) : 0;

  LaidLine line;
  line.runs = make_runs(chars, range.start, count, measure, share);
  if (layout.detail == fit::FitDetail::Full) {
    for (std::size_t i = range.start; i < range.start + count; ++i) utf8::append(line.text, chars[i].ch);
  }
  line.width = width + share * double(spaces);
  line.x = alignment_offset(block.align_h, block.rect.width, line.width);
  line.y = y;
  line.ascent = extent.ascent;
  line.descent = extent.descent;
  return line;
}

double first_baseline(const Layout& layout, const Broken& broken) {
  const double ascent = broken.ranges.empty() ? layout.extent(Range{}, broken.scale).ascent
                                              : layout.extent(broken.ranges.front(), broken.scale).ascent;
  const double room = layout.block.rect.height - broken.height;
  switch (layout.block.align_v) {
    case VAlign::Top: return ascent;
    case VAlign::Middle: return ascent + room * 0.5;
    case VAlign::Bottom: return ascent + room;
  }
  return ascent;
}

// Lines under policy clip are judged one by one; dropped lines keep their slot.
void place_lines(const Layout& layout, const Broken& broken, Fitted& fitted) {
  const bool clip = std::holds_alternative<Overflow::Clip>(layout.block.overflow.kind);
  const double y0 = first_baseline(layout, broken);
  const double pitch = layout.pitch(broken.scale);
  for (std::size_t k = 0; k < broken.ranges.size(); ++k) {
    const double y = y0 + double(k) * pitch;
    if (clip && y - layout.extent(broken.ranges[k], broken.scale).descent >
                    layout.block.rect.height + height_tolerance) {
      ++fitted.clipped;
      continue;
    }
    fitted.lines.push_back(lay_line(layout, broken.ranges, k, broken.scale, y));
  }
}

std::unique_ptr<icu::BreakIterator> new_line_breaker() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaker(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) breaker.reset();
  return breaker;
}

// Byte offset -> number of characters that start before it.
std::vector<std::size_t> character_indices(std::string_view text) {
  std::vector<std::size_t> index(text.size() + 1, 0);
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    utf8::next(text, pos);
    ++count;
    for (std::size_t byte = start + 1; byte <= pos; ++byte) index[byte] = count;
  }
  return index;
}

}  // namespace

Shaper::Shaper(SharedFont font, std::vector<SharedFont> fallback_fonts) {
  family = fit::family_key(font->family);
  fonts.push_back(std::move(font));
  for (SharedFont& fallback : fallback_fonts) {
    fallbacks.push_back(fonts.size());
    fonts.push_back(std::move(fallback));
  }
  styles.emplace(StyleKey{family, false, false}, 0);
}

void Shaper::add(std::string_view family_name, bool bold, bool italic, SharedFont font) {
  StyleKey key{fit::family_key(family_name), bold, italic};
  if (styles.contains(key)) return;
  styles.emplace(std::move(key), fonts.size());
  fonts.push_back(std::move(font));
  own_styles_ = {};
}

std::size_t Shaper::own_family_font(bool bold, bool italic) const {
  std::optional<std::size_t>& kept = own_styles_[std::size_t(bold) * 2 + std::size_t(italic)];
  if (!kept) {
    if (const auto found = styles.find({family, bold, italic}); found != styles.end()) {
      kept = found->second;
    } else if (const auto plain = styles.find({family, false, false}); plain != styles.end()) {
      kept = plain->second;
    } else {
      kept = primary;
    }
  }
  return *kept;
}

namespace {

std::optional<Shaper::Found> look_up_glyph(const Shaper& shaper, std::size_t font, char32_t ch) {
  if (const auto glyph = shaper.fonts[font]->glyph(ch)) return Shaper::Found{font, *glyph};
  for (std::size_t fallback : shaper.fallbacks) {
    if (fallback == font) continue;
    if (const auto glyph = shaper.fonts[fallback]->glyph(ch)) return Shaper::Found{fallback, *glyph};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Shaper::Found> Shaper::find_glyph(std::size_t font, char32_t ch) const {
  if (ch >= kept_chars || fonts.size() > 0xFFFF) return look_up_glyph(*this, font, ch);
  std::vector<std::vector<FoundEntry>>& found = tables_.tables->found;
  if (found.size() <= font) found.resize(font + 1);
  std::vector<FoundEntry>& table = found[font];
  if (table.size() <= ch) {
    table.resize(std::clamp<std::size_t>(std::bit_ceil(std::size_t(ch) + 1), first_found_size, kept_chars));
  }
  FoundEntry& entry = table[ch];
  if (entry.state == FoundEntry::State::Unknown) {
    const std::optional<Found> found = look_up_glyph(*this, font, ch);
    entry.state = found ? FoundEntry::State::Found : FoundEntry::State::Missing;
    if (found) {
      entry.advance = found->glyph.advance;
      entry.font = std::uint16_t(found->font);
      entry.gid = found->glyph.id;
    }
  }
  if (entry.state == FoundEntry::State::Missing) return std::nullopt;
  return Found{entry.font, Glyph{entry.gid, entry.advance}};
}

double Shaper::kern(std::size_t font, std::uint16_t left, std::uint16_t right) const {
  std::vector<KernTable>& kerns = tables_.tables->kerns;
  if (kerns.size() <= font) kerns.resize(font + 1);
  KernTable& table = kerns[font];
  // A table that missed as often as it has slots is too small for the text:
  // it starts over at twice the size, up to the largest.
  if (table.slots.empty() || (table.misses >= table.slots.size() && table.bits < most_kern_bits)) {
    table.bits = table.slots.empty() ? first_kern_bits : table.bits + 1;
    table.slots.assign(std::size_t(1) << table.bits, KernEntry{});
    table.misses = 0;
  }
  const std::uint32_t pair = std::uint32_t(left) << 16 | right;
  // Fibonacci hashing: the top bits of the product pick one of the slots.
  KernEntry& entry = table.slots[(pair * 2654435761u) >> (32 - table.bits)];
  if (!entry.known || entry.pair != pair) {
    entry = KernEntry{pair, true, fonts[font]->kern(left, right)};
    ++table.misses;
  }
  return entry.value;
}

void Shaper::share_tables(const Shaper& other) {
  if (fonts == other.fonts && fallbacks == other.fallbacks) tables_.tables = other.tables_.tables;
}

namespace fit {

std::string family_key(std::string_view name) {
  std::string key;
  for (char c : utf8::trim(name)) {
    if (c == ' ' || c == '-' || c == '_') continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return key;
}

std::vector<std::size_t> break_positions(std::string_view text) {
  // Making a line breaker loads rules; one per thread is kept for every call.
  thread_local const std::unique_ptr<icu::BreakIterator> breaker = new_line_breaker();
  const std::vector<std::size_t> index = character_indices(text);
  if (!breaker) return {index.back()};
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
  breaker->setText(utext, status);
  std::vector<std::size_t> positions;
  if (U_FAILURE(status)) {
    positions.push_back(index.back());
  } else {
    for (std::int32_t at = breaker->next(); at != icu::BreakIterator::DONE; at = breaker->next()) {
      positions.push_back(index[std::min(std::size_t(at), text.size())]);
    }
  }
  utext_close(utext);
  return positions;
}

std::optional<Fitted> fit(const Block& block, const std::vector<Line>& lines, const Shaper& shaper,
                          std::vector<Warning>& warnings, FitDetail detail) {
  std::vector<SourceLine>& reused = shaped_lines(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) shape_line(lines[i], block, shaper, warnings, reused[i]);
  const std::span<const SourceLine> shaped(reused.data(), lines.size());
  const Layout layout{block, shaper, shaped, detail};
  const Broken broken = shrink_to_fit(layout);

  Fitted fitted;
  if (broken.height > block.rect.height + height_tolerance) {
    if (std::holds_alternative<Overflow::Error>(block.overflow.kind)) return std::nullopt;
    // Shrunk to its minimum and still too tall, the text reaches past its
    // box as under the overflow policy, and is reported the same way.
    if (std::holds_alternative<Overflow::Visible>(block.overflow.kind) ||
        std::holds_alternative<Overflow::Shrink>(block.overflow.kind)) {
      warnings.push_back(Warning{Warning::Overflows{block.id, 0}});
      fitted.overflowed = true;
    }
  }
  place_lines(layout, broken, fitted);
  if (fitted.clipped > 0) warnings.push_back(Warning{Warning::Clipped{block.id, 0, fitted.clipped}});
  if (detail == FitDetail::Full) {
    for (const SourceLine& line : shaped) append_glyphs(line, fitted.glyphs);
    fitted.fonts = shaper.fonts;
  }
  fitted.scale = broken.scale;
  fitted.shrunk = std::fabs(broken.scale - 1) > 1e-9;
  fitted.size = block.size_pt;
  fitted.final_size = block.size_pt * broken.scale;
  return fitted;
}

void append_shaped_glyphs(const Block& block, const std::vector<Line>& lines, const Shaper& shaper,
                          std::vector<Warning>& warnings, std::vector<ShapedGlyph>& glyphs) {
  for (const Line& line : lines) {
    shape_pieces(
        line, block, shaper, warnings, [](const Piece&) {},
        [&](const Shaper::Found* found, char32_t ch, char32_t) {
          if (found) glyphs.push_back({found->font, found->glyph.id, ch});
        });
  }
}

}  // namespace fit

}  // namespace corvane
