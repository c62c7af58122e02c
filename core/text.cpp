#include "core/text.hpp"

#include <algorithm>

#include "core/data.hpp"
#include "core/utf8.hpp"

namespace corvane {

namespace {

constexpr char32_t no_char = char32_t(-1);

bool is_line_end(char32_t ch) { return ch == U'\n' || ch == U'\r'; }

// Splits block text into segments. Works on characters so that token ranges
// are character indices, which is what the editors count in.
class Tokenizer {
public:
  explicit Tokenizer(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) chars_.push_back(utf8::next(text, pos));
  }

  std::vector<text::Token> run() {
    std::size_t i = 0;
    while (i < chars_.size()) i = step(i);
    flush(chars_.size());
    return std::move(tokens_);
  }

private:
  char32_t at(std::size_t i) const { return i < chars_.size() ? chars_[i] : no_char; }

  std::string encode(std::size_t from, std::size_t to) const {
    std::string out;
    for (std::size_t i = from; i < to; ++i) utf8::append(out, chars_[i]);
    return out;
  }

  // A literal character; `at_index` is where the buffer starts when it is
  // empty (for an escape, the backslash).
  void literal(char32_t ch, std::size_t at_index) {
    if (buffer_.empty()) buffer_start_ = at_index;
    utf8::append(buffer_, ch);
  }

  void flush(std::size_t end) {
    if (buffer_.empty()) return;
    tokens_.push_back({buffer_start_, end, Segment{Segment::Text{std::move(buffer_)}}});
    buffer_.clear();
  }

  void emit(std::size_t start, std::size_t end, Segment segment) {
    flush(start);
    tokens_.push_back({start, end, std::move(segment)});
  }

  // Handles the character at i; returns where scanning goes on.
  std::size_t step(std::size_t i) {
    const char32_t ch = chars_[i];
    if (ch == U'\n') {
      emit(i, i + 1, Segment{Segment::Break{}});
      return i + 1;
    }
    if (ch == U'\r') {
      const std::size_t end = at(i + 1) == U'\n' ? i + 2 : i + 1;
      emit(i, end, Segment{Segment::Break{}});
      return end;
    }
    if (ch == U'[') return bracket(i);
    if (ch == U'\\') return backslash(i);
    if (ch == U'{' && at(i + 1) == U'{') return placeholder(i);
    literal(ch, i);
    return i + 1;
  }

  std::size_t bracket(std::size_t i) {
    std::size_t j = i + 1;
    while (j < chars_.size() && chars_[j] != U']' && chars_[j] != U'[' && !is_line_end(chars_[j])) ++j;
    if (at(j) == U']') {
      const std::string inner_text = encode(i + 1, j);
      const std::string_view inner = utf8::trim(inner_text);
      if (inner.starts_with('/')) {
        emit(i, j + 1, Segment{Segment::Close{span::parse_close_tag(inner)}});
        return j + 1;
      }
      if (auto style = span::parse_open_tag(inner)) {
        emit(i, j + 1, Segment{Segment::Open{std::move(*style), span::open_tag_name(inner)}});
        return j + 1;
      }
    }
    literal(U'[', i);
    return i + 1;
  }

  std::size_t backslash(std::size_t i) {
    if (at(i + 1) == U'[') {
      literal(U'[', i);
      return i + 2;
    }
    if (at(i + 1) == U'\\' && at(i + 2) == U'{' && at(i + 3) == U'{') {
      literal(U'\\', i);
      return i + 2;
    }
    if (at(i + 1) == U'{' && at(i + 2) == U'{') {
      literal(U'{', i);
      literal(U'{', i);
      return i + 3;
    }
    literal(U'\\', i);
    return i + 1;
  }

  std::size_t placeholder(std::size_t i) {
    const auto close = closing_braces(i + 2);
    if (!close) {
      literal(U'{', i);
      return i + 1;
    }
    std::size_t bar = i + 2;
    while (bar < *close && chars_[bar] != U'|') ++bar;
    Segment::Field field{std::string(utf8::trim(encode(i + 2, bar))), std::nullopt};
    if (bar < *close) field.fallback = encode(bar + 1, *close);
    emit(i, *close + 2, Segment{std::move(field)});
    return *close + 2;
  }

  // The first "}}" at or after `from` before the line ends. Searches start
  // at increasing positions, so the last search's result is reused while it
  // still lies ahead: a line full of unclosed "{{" stays linear.
  std::optional<std::size_t> closing_braces(std::size_t from) {
    if (!brace_scan_ || from > brace_scan_->stop) {
      std::size_t k = from;
      while (k < chars_.size() && !is_line_end(chars_[k]) && !(chars_[k] == U'}' && at(k + 1) == U'}')) ++k;
      brace_scan_ = BraceScan{k, at(k) == U'}'};
    }
    if (!brace_scan_->found) return std::nullopt;
    return brace_scan_->stop;
  }

  struct BraceScan {
    std::size_t stop;  // the "}}" found, or the line end or text end met
    bool found;
  };

  std::vector<char32_t> chars_;
  std::vector<text::Token> tokens_;
  std::string buffer_;
  std::size_t buffer_start_ = 0;
  std::optional<BraceScan> brace_scan_;
};

// The style in force while walking segments, with the stack of open tags.
// A tag opened while `text::max_tag_depth` tags are open changes nothing, so
// that a close looks through a short stack however many tags a text opens.
class TagStack {
public:
  const SpanStyle& current() const { return current_; }

  void open(const Segment::Open& tag) {
    if (entries_.size() >= text::max_tag_depth) return;
    entries_.push_back({tag.name, current_});
    current_ = current_.merge(tag.style);
  }

  // [/] closes the innermost tag; [/name] the nearest open tag of that name
  // and every tag opened inside it; a name not open changes nothing.
  void close(const Segment::Close& tag) {
    auto entry = entries_.rbegin();
    if (tag.name) {
      entry = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& e) { return e.name == *tag.name; });
    }
    if (entry == entries_.rend()) return;
    current_ = std::move(entry->saved);
    entries_.erase(std::prev(entry.base()), entries_.end());
  }

  // Applies a tag segment; false for any other segment.
  bool apply(const Segment& segment) {
    if (const auto* open_tag = std::get_if<Segment::Open>(&segment.kind)) {
      open(*open_tag);
      return true;
    }
    if (const auto* close_tag = std::get_if<Segment::Close>(&segment.kind)) {
      close(*close_tag);
      return true;
    }
    return false;
  }

private:
  struct Entry {
    std::string name;
    SpanStyle saved;
  };
  std::vector<Entry> entries_;
  SpanStyle current_;
};

struct LineState {
  std::vector<Piece> pieces;
  std::string literal;
  std::size_t fields = 0;
  std::size_t filled = 0;

  // Neighbouring literal texts of one style share a piece; placeholder texts
  // always stand alone so that callers can tell them apart.
  void push(std::string_view text, const SpanStyle& style, bool from_field) {
    if (text.empty()) return;
    if (!pieces.empty() && !from_field && !pieces.back().from_field && pieces.back().style == style) {
      pieces.back().text += text;
      return;
    }
    pieces.push_back({style, std::string(text), from_field});
  }
};

bool is_separator(char32_t ch) {
  switch (ch) {
    case U',': case U'-': case U'/': case U':': case U';': case U'\u2013': case U'\u2014':
      return true;
    default:
      return false;
  }
}

// A line whose placeholders all came out empty and whose literal text is only
// white space and separators ("{{city}}, {{zip}}") says nothing.
bool says_nothing(const LineState& line) {
  if (line.fields == 0 || line.filled > 0) return false;
  for (std::size_t pos = 0; pos < line.literal.size();) {
    const char32_t ch = utf8::next(line.literal, pos);
    if (!utf8::is_white_space(ch) && !is_separator(ch)) return false;
  }
  return true;
}

// `ordinal` counts the placeholders before this one.
std::optional<std::string_view> value_of(RecordSource record, const Segment::Field& field, std::size_t ordinal) {
  if (!record.dataset || record.row >= record.dataset->rows.size()) return std::nullopt;
  const RowView row = record.dataset->rows[record.row];
  if (!record.columns || ordinal >= record.columns->size()) return record.dataset->get(row, field.name);
  const std::optional<std::size_t> column = (*record.columns)[ordinal];
  if (!column) return std::nullopt;
  return *column < row.size() ? row[*column] : std::string_view();
}

std::string_view placeholder_text(const Segment::Field& field, RecordSource record, std::size_t ordinal) {
  const auto value = value_of(record, field, ordinal);
  if (value && !value->empty()) return *value;
  return field.fallback ? std::string_view(*field.fallback) : std::string_view();
}

// A value may hold line breaks (an address kept in one cell); each ends its
// line as a break written in the text does. Every line the value reaches
// counts the placeholder, filled where its part of the value is not empty, so
// that suppression judges the lines that result.
void push_placeholder(std::vector<LineState>& states, std::string_view value, const SpanStyle& style) {
  while (true) {
    const std::size_t end = value.find_first_of("\r\n");
    const std::string_view part = value.substr(0, end);
    LineState& line = states.back();
    ++line.fields;
    if (!part.empty()) ++line.filled;
    line.push(part, style, true);
    if (end == std::string_view::npos) return;
    value.remove_prefix(end + (value.substr(end, 2) == "\r\n" ? 2 : 1));
    states.emplace_back();
  }
}

// Rewrites every piece's text character by character; `map` appends the
// replacement of one character.
template <class Map>
void map_chars(Line& line, Map map) {
  for (Piece& piece : line.pieces) {
    std::string out;
    out.reserve(piece.text.size());
    for (std::size_t pos = 0; pos < piece.text.size();) map(out, utf8::next(piece.text, pos));
    piece.text = std::move(out);
  }
}

void trim_ends(Line& line) {
  if (line.pieces.empty()) return;
  line.pieces.front().text = std::string(utf8::trim_start(line.pieces.front().text));
  line.pieces.back().text = std::string(utf8::trim_end(line.pieces.back().text));
}

void title_case(Line& line) {
  bool word_start = true;
  map_chars(line, [&](std::string& out, char32_t ch) {
    if (!utf8::is_alphanumeric(ch)) {
      utf8::append(out, ch);
      word_start = true;
      return;
    }
    if (word_start) {
      utf8::append_upper(out, ch);
    } else {
      utf8::append_lower(out, ch);
    }
    word_start = false;
  });
}

void collapse_white_space(Line& line) {
  bool in_space = true;
  map_chars(line, [&](std::string& out, char32_t ch) {
    if (!utf8::is_white_space(ch)) {
      utf8::append(out, ch);
      in_space = false;
      return;
    }
    if (!in_space) out += ' ';
    in_space = true;
  });
  trim_ends(line);
}

// Two styles agree where both set a field to one value; elsewhere the
// common style leaves the field unset.
template <class T>
void keep_if_equal(std::optional<T>& common, const std::optional<T>& other) {
  if (common != other) common.reset();
}

}  // namespace

Line Line::transformed(TextTransform transform) const {
  Line line = *this;
  switch (transform) {
    case TextTransform::Upper:
      map_chars(line, [](std::string& out, char32_t ch) { utf8::append_upper(out, ch); });
      break;
    case TextTransform::Lower:
      map_chars(line, [](std::string& out, char32_t ch) { utf8::append_lower(out, ch); });
      break;
    case TextTransform::Title:
      title_case(line);
      break;
    case TextTransform::Trim:
      trim_ends(line);
      break;
    case TextTransform::CollapseWhitespace:
      collapse_white_space(line);
      break;
  }
  return line;
}

std::vector<Line> Template::render(RecordSource record, bool suppress_empty_lines) const {
  std::vector<LineState> states(1);
  TagStack tags;
  std::size_t ordinal = 0;
  for (const Segment& segment : segments) {
    if (tags.apply(segment)) continue;
    if (const auto* text = std::get_if<Segment::Text>(&segment.kind)) {
      states.back().push(text->text, tags.current(), false);
      states.back().literal += text->text;
    } else if (const auto* field = std::get_if<Segment::Field>(&segment.kind)) {
      if (record.names) {
        push_placeholder(states, "{{" + field->name + "}}", tags.current());
        continue;
      }
      push_placeholder(states, placeholder_text(*field, record, ordinal++), tags.current());
    } else {
      states.emplace_back();
    }
  }
  std::vector<Line> lines;
  lines.reserve(states.size());
  for (LineState& state : states) {
    if (suppress_empty_lines && says_nothing(state)) continue;
    lines.push_back(Line{std::move(state.pieces)});
  }
  return lines;
}

std::uint64_t Template::rendered_size(RecordSource record) const {
  std::uint64_t size = 0;
  std::size_t ordinal = 0;
  for (const Segment& segment : segments) {
    if (const auto* text = std::get_if<Segment::Text>(&segment.kind)) {
      size += text->text.size();
    } else if (const auto* field = std::get_if<Segment::Field>(&segment.kind)) {
      size += record.names ? field->name.size() + 4 : placeholder_text(*field, record, ordinal++).size();
    } else if (std::holds_alternative<Segment::Break>(segment.kind)) {
      ++size;
    }
  }
  return size;
}

std::set<std::string> Template::fields() const {
  std::set<std::string> names;
  for (const Segment& segment : segments) {
    if (const auto* field = std::get_if<Segment::Field>(&segment.kind)) names.insert(field->name);
  }
  return names;
}

FieldColumns Template::columns(const Dataset& dataset) const {
  FieldColumns columns;
  for (const Segment& segment : segments) {
    if (const auto* field = std::get_if<Segment::Field>(&segment.kind)) columns.push_back(dataset.column(field->name));
  }
  return columns;
}

std::vector<SpanStyle> Template::effective_styles() const {
  std::vector<SpanStyle> styles(1);
  TagStack tags;
  for (const Segment& segment : segments) {
    tags.apply(segment);
    if (!std::holds_alternative<Segment::Open>(segment.kind)) continue;
    if (std::find(styles.begin(), styles.end(), tags.current()) == styles.end()) styles.push_back(tags.current());
  }
  return styles;
}

namespace text {

std::vector<Token> tokenize(std::string_view text) { return Tokenizer(text).run(); }

Template parse(std::string_view text) {
  Template parsed;
  for (Token& token : tokenize(text)) parsed.segments.push_back(std::move(token.segment));
  return parsed;
}

std::vector<SourceSpan> analyze(std::string_view text) {
  std::vector<SourceSpan> spans;
  TagStack tags;
  for (const Token& token : tokenize(text)) {
    const auto& kind = token.segment.kind;
    if (std::holds_alternative<Segment::Open>(kind)) {
      tags.apply(token.segment);
      spans.push_back({tags.current(), token.start, token.end, SourceSpan::Tag});
    } else if (std::holds_alternative<Segment::Close>(kind)) {
      spans.push_back({tags.current(), token.start, token.end, SourceSpan::Tag});
      tags.apply(token.segment);
    } else {
      const auto span_kind = std::holds_alternative<Segment::Field>(kind) ? SourceSpan::Placeholder : SourceSpan::Literal;
      spans.push_back({tags.current(), token.start, token.end, span_kind});
    }
  }
  return spans;
}

SpanStyle style_of_selection(const std::vector<SourceSpan>& spans, std::size_t start, std::size_t end) {
  const auto touches = [&](const SourceSpan& span) {
    if (span.kind == SourceSpan::Tag) return false;
    if (start == end) return span.start <= start && start <= span.end;
    return span.start < end && start < span.end;
  };
  std::optional<SpanStyle> common;
  for (const SourceSpan& span : spans) {
    if (!touches(span)) continue;
    if (!common) {
      common = span.style;
      continue;
    }
    keep_if_equal(common->size, span.style.size);
    keep_if_equal(common->color, span.style.color);
    keep_if_equal(common->family, span.style.family);
    keep_if_equal(common->bold, span.style.bold);
    keep_if_equal(common->italic, span.style.italic);
    keep_if_equal(common->underline, span.style.underline);
  }
  return common.value_or(SpanStyle{});
}

}  // namespace text

}  // namespace corvane
