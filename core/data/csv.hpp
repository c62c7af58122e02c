// The CSV reader: records of delimited fields from UTF-8 text in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/data.hpp"
#include "core/error.hpp"

namespace corvane::data {

// Double quotes quote a field that starts with one, and a doubled quote
// inside stands for one; no escapes, no comments, no trimming. A record ends
// at CR, LF or CR LF, and a line with nothing on it gives no record. A quote
// later in an unquoted field is kept as text, and text after a closing quote
// joins the field ("ab"cd reads abcd).
class CsvReader {
public:
  CsvReader(std::string_view text, char delimiter);

  // The next record, or the error that stops reading (a quoted field still
  // open at the end of the text); nothing once the text is used up.
  std::optional<Result<Row>> next();

private:
  bool stops_unquoted(char byte) const { return byte == delimiter_ || byte == '\r' || byte == '\n'; }
  std::size_t scan_unquoted(std::size_t from) const;
  // Appends the field at pos_ and moves past it; false, leaving pos_ at its
  // opening quote, when a quoted field runs to the end of the text.
  bool read_field(Row& row);
  std::size_t line_of(std::size_t offset) const;

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::size_t width_hint_ = 0;  // fields of the last record, to size the next
};

// The delimiter the first ten lines read best with: comma, semicolon, tab or
// vertical bar, favouring the earlier on a tie and the comma when none splits
// the lines into two or more fields.
char detect_delimiter(std::string_view text);

}  // namespace corvane::data
