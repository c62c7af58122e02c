#include "gui/inline_edit.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "gui/colour_management.hpp"

namespace corvane::inline_edit {

namespace {

// A text decoded once: its characters and the byte offset of each, plus the
// text's end, so that character ranges can be cut from the original bytes.
struct Chars {
  std::string_view text;
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;

  explicit Chars(std::string_view source) : text(source) {
    for (std::size_t pos = 0; pos < source.size();) {
      offsets.push_back(pos);
      chars.push_back(utf8::next(source, pos));
    }
    offsets.push_back(source.size());
  }

  std::size_t size() const { return chars.size(); }
  char32_t at(std::size_t i) const { return i < chars.size() ? chars[i] : U'\0'; }

  // The source bytes of characters [from, to), both limited to the text.
  std::string_view slice(std::size_t from, std::size_t to) const {
    from = std::min(from, size());
    to = std::clamp(to, from, size());
    return text.substr(offsets[from], offsets[to] - offsets[from]);
  }
};

struct Shown {
  std::string text;
  std::size_t consumed;
};

// What the characters at i of a text span show. Mirrors the tokenizer's
// escapes, reading past the span as it does.
Shown shown_at(const Chars& c, std::size_t i) {
  const char32_t ch = c.at(i);
  // A carriage return, alone or before a line feed, is one line break: kept
  // as two pieces, typing between them would split one break into two.
  if (ch == U'\r') return {"\n", c.at(i + 1) == U'\n' ? 2u : 1u};
  if (ch != U'\\') return {utf8::encode(ch), 1};
  if (c.at(i + 1) == U'[') return {"[", 2};
  if (c.at(i + 1) == U'{' && c.at(i + 2) == U'{') return {"{{", 3};
  if (c.at(i + 1) == U'\\' && c.at(i + 2) == U'{' && c.at(i + 3) == U'{') return {"\\", 2};
  return {"\\", 1};
}

std::string encode_range(const Chars& c, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < c.size(); ++i) utf8::append(out, c.chars[i]);
  return out;
}

bool is_backslash(const EditPiece& piece) { return !piece.from_field && piece.text == "\\"; }

// Builds markup from shown stretches and tags. The grammar has no escape for
// a backslash, and a backslash right before "[" escapes it: a shown
// backslash followed by a tag would turn the tag into text and vanish. So a
// backslash is held back until the next shown text, the tags in between
// going in front of it; before "[" or "{{" it is written as "\\", which
// shows one backslash and leaves the bracket or braces their own meaning.
class MarkupWriter {
public:
  void tag(std::string_view markup) { append(markup); }

  void shown(std::string_view markup) {
    if (markup.empty()) return;
    release(markup);
    append(markup);
  }

  void backslash() {
    release("\\");
    held_ = true;
  }

  std::size_t length() const { return length_; }
  bool holding() const { return held_; }
  // Where the last held backslash was written; the character after it is
  // where a caret after that backslash belongs.
  std::size_t last_backslash_at() const { return last_backslash_at_; }

  std::string finish() {
    release({});
    return std::move(out_);
  }

private:
  void append(std::string_view markup) {
    out_ += markup;
    length_ += utf8::length(markup);
  }

  void release(std::string_view next) {
    if (!held_) return;
    held_ = false;
    last_backslash_at_ = length_;
    append(next.starts_with('[') || next.starts_with("{{") ? "\\\\" : "\\");
  }

  std::string out_;
  std::size_t length_ = 0;
  bool held_ = false;
  std::size_t last_backslash_at_ = 0;
};

// Shown markup whose last shown character may be a backslash.
void write_shown(MarkupWriter& out, std::string_view markup, bool ends_in_backslash) {
  if (!ends_in_backslash) return out.shown(markup);
  out.shown(markup.substr(0, markup.size() - 1));
  out.backslash();
}

struct Range {
  std::size_t start;
  std::size_t end;
  std::size_t lo;  // selection ends limited to the pieces
  std::size_t hi;
};

Range source_range(std::span<const EditPiece> p, std::size_t a, std::size_t b, std::size_t no_piece_at,
                   std::size_t length) {
  const std::size_t n = p.size();
  // Ends past the last piece mean the end: read as given, hi − 1 would index
  // beyond the pieces.
  const std::size_t lo = std::min(std::min(a, b), n);
  const std::size_t hi = std::min(std::max(a, b), n);
  std::size_t start = 0;
  std::size_t end = 0;
  if (n == 0) {
    start = end = no_piece_at;
  } else if (lo < n) {
    start = p[lo].src_start;
    end = hi > lo ? std::max(start, p[hi - 1].src_end) : start;
  } else {
    start = end = p[n - 1].src_end;
  }
  start = std::min(start, length);
  return {start, std::clamp(end, start, length), lo, hi};
}

Insertion edit(std::string_view text, std::span<const EditPiece> p, std::size_t a, std::size_t b,
               std::string_view new_text, std::size_t no_piece_at) {
  const Chars c(text);
  const Range r = source_range(p, a, b, no_piece_at, c.size());
  MarkupWriter out;

  const EditPiece* before = r.lo > 0 ? &p[r.lo - 1] : nullptr;
  if (before && is_backslash(*before) && before->src_end == r.start) {
    out.shown(c.slice(0, before->src_start));
    out.backslash();
  } else {
    out.shown(c.slice(0, r.start));
  }

  write_shown(out, escape(new_text), new_text.ends_with('\\'));
  // A backslash still held here ends the inserted text, or stands before it
  // when nothing was typed; either way the caret belongs after it.
  const bool backslash_last = out.holding();
  const std::size_t after_inserted = out.length();

  // What follows the selection: the tags up to the next piece, then the rest.
  const std::size_t next = r.hi < p.size() ? p[r.hi].src_start : c.size();
  out.tag(c.slice(r.end, next));
  out.shown(c.slice(next, c.size()));
  std::string result = out.finish();
  const std::size_t caret = backslash_last ? out.last_backslash_at() + 1 : after_inserted;
  return {std::move(result), caret};
}

constexpr std::array properties = {"font", "size", "color", "b", "i", "u"};

double unit_interval(double v) { return v > 1 ? 1 : (v >= 0 ? v : 0); }  // NaN reads as 0

long percent(double v) { return std::lround(unit_interval(v) * 100); }

std::uint8_t byte(double v) { return std::uint8_t(std::min(255L, std::lround(unit_interval(v) * 255))); }

// Integers in per cent. When none exceeds 1 the reader takes them as
// fractions ("k(1)" is full black), so then each carries a "%".
std::string percent_list(std::initializer_list<double> values) {
  std::vector<long> numbers;
  for (double v : values) numbers.push_back(percent(v));
  const bool marked = *std::max_element(numbers.begin(), numbers.end()) == 1;
  std::string out;
  for (long n : numbers) {
    if (!out.empty()) out += ',';
    out += std::to_string(n);
    if (marked) out += '%';
  }
  return out;
}

std::string hex_byte(std::uint8_t v) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[v >> 4], digits[v & 15]};
}

std::string colour_text(const Color& colour) {
  if (const auto* gray = std::get_if<Color::Gray>(&colour.kind)) return "k(" + percent_list({1 - gray->g}) + ")";
  if (const auto* cmyk = std::get_if<Color::Cmyk>(&colour.kind)) {
    return "cmyk(" + percent_list({cmyk->c, cmyk->m, cmyk->y, cmyk->k}) + ")";
  }
  const auto& rgb = std::get<Color::Rgb>(colour.kind);
  // Appended piece by piece: GCC 12 misreads "#" + string temporaries at -O2 (-Wrestrict).
  std::string out = "#";
  for (double channel : {rgb.r, rgb.g, rgb.b}) out += hex_byte(byte(channel));
  return out;
}

// A number that rounds to 0 at two decimals would write a size the reader
// refuses, and the whole tag would show as text.
std::string size_number(double value) { return format_number(std::max(value, 0.01)); }

std::string size_text(const SpanSize& size) {
  if (const auto* points = std::get_if<SpanSize::Points>(&size.kind)) return size_number(points->pt);
  return size_number(std::get<SpanSize::Relative>(size.kind).factor * 100) + "%";
}

// A family the tag can carry: the reader refuses an empty value and ends the
// tag at a bracket or a line end.
bool writable_family(std::string_view family) {
  return !family.empty() && family.find_first_of("[]\r\n") == std::string_view::npos;
}

double size_factor(const std::optional<SpanSize>& size, double block_size_pt) {
  if (!size) return 1;
  if (const auto* points = std::get_if<SpanSize::Points>(&size->kind)) {
    return block_size_pt > 0 ? points->pt / block_size_pt : 1;
  }
  return std::get<SpanSize::Relative>(size->kind).factor;
}

Rgba rgba_of(const Color& colour) {
  const auto rgb = colour_management::screen_rgb(colour);
  return {rgb[0], rgb[1], rgb[2], 255};
}

}  // namespace

std::vector<EditPiece> pieces(std::string_view text) {
  const Chars c(text);
  std::vector<EditPiece> out;
  for (const SourceSpan& span : text::analyze(text)) {
    if (span.kind == SourceSpan::Tag) continue;
    if (span.kind == SourceSpan::Placeholder) {
      out.push_back({span.style, encode_range(c, span.start, span.end), span.start, span.end, true});
      continue;
    }
    for (std::size_t i = span.start; i < span.end;) {
      Shown shown = shown_at(c, i);
      out.push_back({span.style, std::move(shown.text), i, std::min(span.end, i + shown.consumed), false});
      i += shown.consumed;
    }
  }
  return out;
}

std::string escape(std::string_view shown) {
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '[') {
      out += "\\[";
    } else if (shown.substr(i).starts_with("{{")) {
      out += "\\{{";
      ++i;
    } else {
      out += shown[i];
    }
  }
  return out;
}

std::string replace_range(std::string_view text, std::span<const EditPiece> p, std::size_t a, std::size_t b,
                          std::string_view new_text, std::size_t no_piece_at) {
  return edit(text, p, a, b, new_text, no_piece_at).text;
}

Insertion insert(std::string_view text, std::span<const EditPiece> p, std::size_t a, std::size_t b,
                 std::string_view new_text, std::size_t no_piece_at) {
  return edit(text, p, a, b, new_text, no_piece_at);
}

std::string to_markup(std::span<const EditPiece> p, std::span<const SpanStyle> styles, std::string_view text) {
  const Chars c(text);
  const auto style_of = [&](std::size_t i) -> const SpanStyle& { return i < styles.size() ? styles[i] : p[i].style; };
  MarkupWriter out;
  for (std::size_t i = 0; i < p.size();) {
    const SpanStyle& style = style_of(i);
    std::vector<std::string_view> opened;
    for (std::string_view property : properties) {
      if (const auto tag = open_tag(property, style)) {
        out.tag(*tag);
        opened.push_back(property);
      }
    }
    for (; i < p.size() && style_of(i) == style; ++i) {
      if (is_backslash(p[i])) {
        out.backslash();
      } else {
        out.shown(c.slice(p[i].src_start, p[i].src_end));
      }
    }
    for (auto property = opened.rbegin(); property != opened.rend(); ++property) {
      out.tag("[/" + std::string(*property) + "]");
    }
  }
  return out.finish();
}

std::optional<std::string> open_tag(std::string_view property, const SpanStyle& style) {
  const auto flag = [](const std::optional<bool>& set, std::string_view tag) -> std::optional<std::string> {
    if (set.value_or(false)) return std::string(tag);
    return std::nullopt;
  };
  if (property == "b") return flag(style.bold, "[b]");
  if (property == "i") return flag(style.italic, "[i]");
  if (property == "u") return flag(style.underline, "[u]");
  if (property == "font" && style.family && writable_family(*style.family)) return "[font=" + *style.family + "]";
  if (property == "size" && style.size) return "[size=" + size_text(*style.size) + "]";
  if (property == "color" && style.color) return "[color=" + colour_text(*style.color) + "]";
  return std::nullopt;
}

std::string format_number(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  std::string out(buffer.data(), result.ptr);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // A tiny negative rounds to "-0", which reads as a sign without a value.
  if (out == "-0") out = "0";
  return out;
}

TextFormat text_format(const SpanStyle& style, Rgba default_colour, double block_size_pt, double display_size) {
  TextFormat format;
  format.size = display_size * std::clamp(size_factor(style.size, block_size_pt), 0.6, 2.2);
  if (style.bold.value_or(false)) {
    format.family = "preview-bold";
  } else if (style.italic.value_or(false)) {
    format.family = "preview-italic";
  }
  format.colour = style.color ? rgba_of(*style.color) : default_colour;
  if (style.underline.value_or(false)) format.underline_width = 1;
  return format;
}

}  // namespace corvane::inline_edit
