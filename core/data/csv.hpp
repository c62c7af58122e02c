// The CSV reader: records of delimited fields from UTF-8 text, whole in
// memory or handed on in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data.hpp"
#include "core/error.hpp"

namespace corvane::data {

// Where a reader hands the fields of a record: each field as one or more
// pieces of its text in order (a doubled quote splits a field, and so does
// the end of a piece of the text), then its end. A piece is valid only
// during the call.
class FieldSink {
public:
  virtual void piece(std::string_view text) = 0;
  virtual void end_field() = 0;
  // True once the sink wants no more of the record: the reader then leaves
  // the rest unread, at once or, inside a quoted field, once the field's
  // closing quote is found (a quote never closed is still the reader's error).
  virtual bool stop() const { return false; }

protected:
  ~FieldSink() = default;
};

// Text handed to a reader in pieces, so that no more of it is held than the
// reader is at.
class TextSource {
public:
  // Appends the next piece of the text to `out` (possibly nothing); false
  // once the text is used up.
  virtual bool more(std::string& out) = 0;

protected:
  ~TextSource() = default;
};

// Double quotes quote a field that starts with one, and a doubled quote
// inside stands for one; no escapes, no comments, no trimming. A record ends
// at CR, LF or CR LF, and a line with nothing on it gives no record. A quote
// later in an unquoted field is kept as text, and text after a closing quote
// joins the field ("ab"cd reads abcd).
class CsvReader {
public:
  // The text whole, in memory.
  CsvReader(std::string_view text, char delimiter);
  // The text as a source hands it on: only the piece being read is held.
  CsvReader(TextSource& source, char delimiter);

  // The next record, or the error that stops reading (a quoted field still
  // open at the end of the text); nothing once the text is used up.
  std::optional<Result<Row>> next();
  // The same, with the fields handed to `sink`; on an error, the pieces of the
  // field left open have been handed on already.
  std::optional<Status> next(FieldSink& sink);
  // How much of the text has been read.
  std::uint64_t position() const { return dropped_ + pos_; }

private:
  bool stops_unquoted(char byte) const { return byte == delimiter_ || byte == '\r' || byte == '\n'; }
  std::size_t scan_unquoted(std::size_t from) const;
  // Whether the text holds a character `ahead` places past pos_, reading
  // more of it when needed.
  bool has(std::size_t ahead);
  // Reads the next piece of the source past what is held, dropping what has
  // been read; false once the source is used up.
  bool more();
  // Hands on the unquoted text at pos_ up to a delimiter or line end, and
  // moves past it; false when the sink stops the record first.
  bool read_unquoted(FieldSink& sink);
  // Hands on the field at pos_ and moves past it; false, at the end of the
  // text, when a quoted field is not closed.
  bool read_field(FieldSink& sink);
  bool read_quoted(FieldSink& sink);
  // Whether the CR or LF at `at` ends a line: a CR followed by LF does not.
  bool ends_line(std::size_t at);
  // Moves past one separator byte, counting the line it may end.
  void step();

  std::string_view text_;       // what is held of the text; pos_ is in it
  std::string held_;            // the pieces of a source, once read
  TextSource* source_ = nullptr;
  char delimiter_;
  std::size_t pos_ = 0;
  std::uint64_t dropped_ = 0;   // text read and let go before text_
  std::uint64_t line_ = 1;      // of pos_
  std::size_t width_hint_ = 0;  // fields of the last record, to size the next
};

// The first `count` lines of text handed in pieces, each without its line
// end, joined by LF. A line ends at CR, LF or CR LF, as a record does: a
// file of bare CRs gives its first lines, not the whole text. A line that
// runs on for more than `longest` bytes without a CR or LF is cut there and
// ends the sample.
class LineSample {
public:
  LineSample(std::size_t count, std::uint64_t longest) : count_(count), longest_(longest) {}
  // Takes the next piece of text; false once the sample needs no more.
  bool add(std::string_view text);
  std::string take() { return std::move(sample_); }

private:
  std::string sample_;
  std::size_t count_;
  std::uint64_t longest_;
  std::size_t lines_ = 0;       // ended so far
  std::uint64_t run_ = 0;       // bytes since the last CR or LF
  bool line_started_ = false;   // the line being added has begun
  bool cr_last_ = false;        // the last piece ended a line at a CR: an LF next is part of that end
  bool full_ = false;
};

// How many lines the delimiter is detected on.
inline constexpr std::size_t delimiter_sample_lines = 10;

// The delimiter the first ten lines read best with: comma, semicolon, tab or
// vertical bar, favouring the earlier on a tie and the comma when none splits
// the lines into two or more fields.
char detect_delimiter(std::string_view text);
// The same, on the lines as LineSample takes them.
char sample_delimiter(std::string_view sample);

}  // namespace corvane::data
