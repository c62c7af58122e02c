// Records: a delimited data file decoded, split into rows and narrowed to the
// output records by range, filter and copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/model/settings.hpp"
#include "core/report.hpp"

namespace corvane {

using Row = std::vector<std::string>;
// Column key (see data::column_key) to its 0-based column.
using ColumnIndex = std::unordered_map<std::string, std::size_t>;

class Dataset {
public:
  std::vector<std::string> headers;  // cleaned column names, in file order
  std::vector<Row> rows;             // every non-blank data row, padded to the column count, untrimmed
  std::vector<std::size_t> records;  // output records as indices into rows, ascending, copies adjacent
  ColumnIndex index;
  std::string_view encoding;  // "UTF-8", "UTF-16LE", "windows-1252", ...: static text
  char delimiter = ',';

  bool has_column(std::string_view name) const;
  // The 0-based column of that name, matched by column key.
  std::optional<std::size_t> column(std::string_view name) const;
  // The row's field in the named column as stored; the empty text when the
  // row is too short for it; nothing when no column has the name.
  std::optional<std::string_view> get(const Row& row, std::string_view name) const;
  // The same lookup against an index, before the Dataset exists.
  static std::optional<std::string> cell(const ColumnIndex& index, const Row& row, std::string_view name);
};

namespace data {

// Ceilings that keep a small file from filling memory: copies multiply rows
// into records, and short rows are padded to the header's width.
struct Limits {
  std::uint64_t records = 10'000'000;
  std::uint64_t fields = 100'000'000;  // stored in all rows together
};

// Reads the data file whole and loads it as load_bytes does.
Result<Dataset> load(const Path& path, const DataConfig& config, Warnings& warnings);
// Loads a data file already in memory; `path` only names it in messages.
Result<Dataset> load_bytes(std::string bytes, const Path& path, const DataConfig& config, Warnings& warnings,
                           const Limits& limits = {});

// The key column names match by: trimmed of white space, then lower-cased
// character by character (" Name" and "NAME" share the key "name").
std::string column_key(std::string_view name);

}  // namespace data

}  // namespace corvane
