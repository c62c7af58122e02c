// The CSV reader: records of delimited fields from UTF-8 text in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/data.hpp"
#include "core/error.hpp"

namespace corvane::data {

// Where a reader hands the fields of a record: each field as one or more
// pieces of its text in order (a doubled quote splits a field), then its end.
class FieldSink {
public:
  virtual void piece(std::string_view text) = 0;
  virtual void end_field() = 0;

protected:
  ~FieldSink() = default;
};

// Double quotes quote a field that starts with one, and a doubled quote
// inside stands for one; no escapes, no comments, no trimming. A record ends
// at CR, LF or CR LF, and a line with nothing on it gives no record. A quote
// later in an unquoted field is kept as text, and text after a closing quote
// joins the field ("ab"cd reads abcd).
//
// The reader never looks back: each piece it hands on is a view of the text
// at or after the end of the pieces before it, so a sink may write the fields
// over the text already read.
class CsvReader {
public:
  CsvReader(std::string_view text, char delimiter);

  // The next record, or the error that stops reading (a quoted field still
  // open at the end of the text); nothing once the text is used up.
  std::optional<Result<Row>> next();
  // The same, with the fields handed to `sink`; on an error, the pieces of the
  // field left open have been handed on already.
  std::optional<Status> next(FieldSink& sink);
  // How far the text has been read, and what is left.
  std::size_t position() const { return pos_; }
  std::string_view rest() const { return text_.substr(pos_); }

private:
  bool stops_unquoted(char byte) const { return byte == delimiter_ || byte == '\r' || byte == '\n'; }
  std::size_t scan_unquoted(std::size_t from) const;
  // Hands on the field at pos_ and moves past it; false, leaving pos_ at its
  // opening quote, when a quoted field runs to the end of the text.
  bool read_field(FieldSink& sink);
  bool ends_line(std::size_t at) const;
  std::uint64_t line_ends(std::size_t from, std::size_t to) const;
  // Moves past one separator byte, counting the line it may end.
  void step();

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::uint64_t line_ = 1;      // of pos_: counted as the text is read, since a sink may overwrite it
  std::size_t width_hint_ = 0;  // fields of the last record, to size the next
};

// The delimiter the first ten lines read best with: comma, semicolon, tab or
// vertical bar, favouring the earlier on a tie and the comma when none splits
// the lines into two or more fields.
char detect_delimiter(std::string_view text);

}  // namespace corvane::data
