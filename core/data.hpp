// Records: a delimited data file decoded, split into rows and narrowed to the
// output records by range, filter and copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/model/settings.hpp"
#include "core/report.hpp"

namespace corvane {

// A row of the caller's own, one text per field.
using Row = std::vector<std::string>;
// Column key (see data::column_key) to its 0-based column.
using ColumnIndex = std::unordered_map<std::string, std::size_t>;

struct Rows;

// A stored row: its fields are views of the text of the rows it belongs to.
class RowView {
public:
  RowView(const Rows& rows, std::size_t first_field, std::size_t end_field)
      : rows_(&rows), first_(first_field), end_(end_field) {}
  std::size_t size() const { return end_ - first_; }
  std::string_view operator[](std::size_t field) const;

private:
  const Rows* rows_;
  std::size_t first_;
  std::size_t end_;
};

// Every data row of a dataset in one piece: a million rows are three
// allocations rather than millions, and no more than their text and two
// numbers a field.
struct Rows {
  std::string text;                       // the fields' text back to back
  std::vector<std::uint64_t> field_ends;  // where in `text` each field ends
  std::vector<std::uint64_t> row_ends;    // where in `field_ends` each row ends

  std::size_t size() const { return row_ends.size(); }
  bool empty() const { return row_ends.empty(); }
  RowView operator[](std::size_t row) const {
    return RowView(*this, row == 0 ? 0 : row_ends[row - 1], row_ends[row]);
  }
  void push_back(const Row& row);
};

inline std::string_view RowView::operator[](std::size_t field) const {
  const std::size_t i = first_ + field;
  const std::uint64_t start = i == 0 ? 0 : rows_->field_ends[i - 1];
  return std::string_view(rows_->text).substr(start, rows_->field_ends[i] - start);
}

class Dataset {
public:
  std::vector<std::string> headers;  // cleaned column names, in file order
  Rows rows;                         // every non-blank data row, padded to the column count, untrimmed
  std::vector<std::size_t> records;  // output records as indices into rows, ascending, copies adjacent
  ColumnIndex index;
  std::string_view encoding;  // "UTF-8", "UTF-16LE", "windows-1252", ...: static text
  char delimiter = ',';
  std::optional<files::FileId> file;  // the file the rows were read from; none for bytes given

  bool has_column(std::string_view name) const;
  // The 0-based column of that name, matched by column key.
  std::optional<std::size_t> column(std::string_view name) const;
  // The row's field in the named column as stored; the empty text when the
  // row is too short for it; nothing when no column has the name.
  std::optional<std::string_view> get(RowView row, std::string_view name) const;
  std::optional<std::string_view> get(const Row& row, std::string_view name) const;
  // The same lookup against an index, before the Dataset exists.
  static std::optional<std::string_view> cell(const ColumnIndex& index, RowView row, std::string_view name);
};

namespace data {

// Ceilings that keep a small file from filling memory: copies multiply rows
// into records, and short rows are padded to the header's width.
struct Limits {
  std::uint64_t records = 10'000'000;
  std::uint64_t fields = 100'000'000;  // stored in all rows together
  // A field or row past these is refused, so that a file that is one long
  // line, or one huge field, cannot make its way to the text fitting. A field
  // of a mebibyte is some five hundred pages of prose; a row of 16 MiB holds
  // sixteen such fields. Both count bytes of UTF-8 text; a row is its fields
  // and the delimiters between them, without its line end. The reading stops
  // where a record goes past one, so the rest of a long line is never held.
  std::uint64_t field_bytes = std::uint64_t(1) << 20;
  std::uint64_t row_bytes = std::uint64_t(16) << 20;
};

// Told how far the load has come, in bytes of the file whose text has been
// read: before the file is read (0 of 1), after its header row, at every
// mebibyte and at the end; answering false stops the load with
// Error::Cancelled.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Reads the data file in pieces and loads it as load_bytes does: besides
// the rows it keeps, no more of it is held than a piece, a sample of its
// first lines and, when its encoding is guessed and it is not UTF-8, its
// bytes for the guess.
Result<Dataset> load(const Path& path, const DataConfig& config, Warnings& warnings, const ReadProgress& progress = {});
// Loads a data file already in memory; `path` only names it in messages.
Result<Dataset> load_bytes(std::string bytes, const Path& path, const DataConfig& config, Warnings& warnings,
                           const Limits& limits = {}, const ReadProgress& progress = {});

// The key column names match by: trimmed of white space, then lower-cased
// character by character (" Name" and "NAME" share the key "name").
std::string column_key(std::string_view name);

}  // namespace data

}  // namespace corvane
