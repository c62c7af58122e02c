// Block-text templates: literal text, line breaks, {{placeholders|fallback}},
// style tags and escapes, parsed once per block and rendered per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "core/span.hpp"

namespace corvane {

class Dataset;

struct Segment {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Field {
    std::string name;                     // as written, trimmed
    std::optional<std::string> fallback;  // after the first '|', untrimmed
    bool operator==(const Field&) const = default;
  };
  struct Break { bool operator==(const Break&) const = default; };
  struct Open {
    SpanStyle style;
    std::string name;  // canonical tag name
    bool operator==(const Open&) const = default;
  };
  struct Close {
    std::optional<std::string> name;  // unset for [/]
    bool operator==(const Close&) const = default;
  };
  std::variant<Text, Field, Break, Open, Close> kind;
  bool operator==(const Segment&) const = default;
};

// A run of rendered text with its style.
struct Piece {
  SpanStyle style;
  std::string text;
  bool from_field = false;  // the text came from a placeholder
  bool operator==(const Piece&) const = default;
};

struct Line {
  std::vector<Piece> pieces;

  Line transformed(TextTransform transform) const;
  bool operator==(const Line&) const = default;
};

// The data column of each placeholder of a template, in the order they
// stand; none where the data has no such column.
using FieldColumns = std::vector<std::optional<std::size_t>>;

// Where a record's placeholders are looked up: a dataset row, or nothing for
// a cell without a record (placeholders then give their fallback). Cheap to
// pass by value for every record.
struct RecordSource {
  const Dataset* dataset = nullptr;
  std::size_t row = 0;  // index into dataset->rows; a row past them renders as no record
  // The template's placeholders resolved against this dataset once, so that
  // rendering many records looks no column name up; absent: looked up by name.
  const FieldColumns* columns = nullptr;
  // Every placeholder shows its own name between double braces, "{{Name}}":
  // the editor's picture of a block without data.
  bool names = false;
};

struct Template {
  std::vector<Segment> segments;

  // One line per line break, those inside placeholder values included; with
  // suppression, lines whose placeholders all came out empty and whose text
  // is only spaces and separators are left out.
  std::vector<Line> render(RecordSource record, bool suppress_empty_lines) const;
  // How many bytes of text a render gives, a line break counting one, found
  // without rendering.
  std::uint64_t rendered_size(RecordSource record) const;
  // The placeholder names as written, distinct, in byte order.
  std::set<std::string> fields() const;
  // The column of every placeholder in the dataset, for RecordSource::columns.
  FieldColumns columns(const Dataset& dataset) const;
  // The default style, then every distinct style an opening tag puts in force.
  std::vector<SpanStyle> effective_styles() const;
};

// One segment of block text as the editors see it.
struct SourceSpan {
  enum Kind : std::uint8_t { Literal = 0, Placeholder = 1, Tag = 2 };
  SpanStyle style;
  std::size_t start = 0;  // character indices into the source, end excluded
  std::size_t end = 0;
  Kind kind = Literal;
  bool operator==(const SourceSpan&) const = default;
};

namespace text {

// The most style tags in force at once: a tag opened while this many are
// open changes nothing. Far deeper than any styling nests, and it keeps each
// closing tag's search for its opening one short.
inline constexpr std::size_t max_tag_depth = 100;

struct Token {
  std::size_t start = 0;  // character indices, end excluded
  std::size_t end = 0;
  Segment segment;
};

std::vector<Token> tokenize(std::string_view text);
Template parse(std::string_view text);
std::vector<SourceSpan> analyze(std::string_view text);
// The style common to every literal or placeholder span the selection touches.
SpanStyle style_of_selection(const std::vector<SourceSpan>& spans, std::size_t start, std::size_t end);

}  // namespace text

}  // namespace corvane
