#include <charconv>

#include "core/data.hpp"
#include "core/files.hpp"
#include "core/data/csv.hpp"
#include "core/data/encoding.hpp"
#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::data {

namespace {

std::string_view choose_encoding(std::string_view bytes, const DataConfig& config) {
  if (config.encoding) return encoding_name(*config.encoding);
  if (const auto marked = bom_encoding(bytes)) return *marked;
  return detect_encoding(bytes);
}

Result<char> settle_delimiter(std::string_view text, const DataConfig& config) {
  if (!config.delimiter) return detect_delimiter(text);
  if (*config.delimiter > 0x7F) {
    return Error::message(fmt::format("delimiter {:?} is not a single ASCII character", {*config.delimiter}));
  }
  return char(*config.delimiter);
}

Error csv_error(const Path& path, const Error& reader_error) {
  return Error{Error::CsvRead{path, reader_error.text()}};
}

struct Columns {
  std::vector<std::string> headers;
  ColumnIndex index;
};

// Trims the names and renames repeats "name_2", "name_3", ... Only raw names
// are counted, so a generated name may equal a later real one; the index then
// names the last column bearing the key.
Columns dedupe_headers(const std::vector<std::string>& raw_names, Warnings& warnings) {
  Columns columns;
  std::unordered_map<std::string, std::uint64_t> seen;
  for (std::size_t i = 0; i < raw_names.size(); ++i) {
    const std::string trimmed(utf8::trim(raw_names[i]));
    const std::uint64_t count = ++seen[column_key(trimmed)];
    std::string name = trimmed;
    if (count > 1) {
      name = fmt::format("{}_{}", {trimmed, count});
      warnings.push(Warning{Warning::DuplicateColumn{trimmed, name}});
    }
    columns.index[column_key(name)] = i;
    columns.headers.push_back(std::move(name));
  }
  return columns;
}

std::vector<std::string> numbered_names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= count; ++i) names.push_back(std::to_string(i));
  return names;
}

// A line of white space, or one empty quoted field, is no record at all.
bool is_blank(const Row& row) { return row.size() == 1 && utf8::trim(row.front()).empty(); }

Status read_records(CsvReader& reader, const Path& path, std::size_t width, std::uint64_t max_fields,
                    std::vector<Row>& rows, Warnings& warnings) {
  while (auto record = reader.next()) {
    if (!record->ok()) return csv_error(path, record->error());
    Row& row = record->value();
    if (is_blank(row)) continue;
    if ((rows.size() + 1) * width > max_fields) {
      return Error::message(fmt::format("data row {} takes the data past the limit of {} fields ({} in every row)",
                                        {std::uint64_t(rows.size() + 1), max_fields, std::uint64_t(width)}));
    }
    if (row.size() != width) {
      warnings.push(Warning{Warning::FieldCount{rows.size() + 1, width, row.size()}});
      row.resize(width);
    }
    rows.push_back(std::move(row));
  }
  return {};
}

// An optional sign, then decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t copies_of(const Dataset& dataset, const Row& row, std::uint64_t number, const std::string& column,
                        Warnings& warnings) {
  const std::string value = Dataset::cell(dataset.index, row, column).value_or(std::string());
  const auto copies = parse_integer(utf8::trim(value));
  if (copies && *copies > 0) return std::uint64_t(*copies);
  warnings.push(Warning{Warning::BadCopies{number, value}});
  return 1;
}

bool passes_filter(const Dataset& dataset, const Row& row, const std::string& column) {
  const auto value = Dataset::cell(dataset.index, row, column);
  return value && !utf8::trim(*value).empty();
}

Status select_records(Dataset& dataset, const DataConfig& config, std::uint64_t max_records, Warnings& warnings) {
  for (std::size_t i = 0; i < dataset.rows.size(); ++i) {
    const Row& row = dataset.rows[i];
    const std::uint64_t number = i + 1;
    if (config.range && (number < config.range->first || number > config.range->last)) continue;
    if (config.filter_nonempty && !passes_filter(dataset, row, *config.filter_nonempty)) continue;
    const std::uint64_t copies =
        config.copies_column ? copies_of(dataset, row, number, *config.copies_column, warnings) : 1;
    if (copies > max_records - dataset.records.size()) {
      return Error::message(fmt::format(
          "data row {} takes the number of records past the limit of {}; lower its copies or set a record range",
          {number, max_records}));
    }
    dataset.records.insert(dataset.records.end(), copies, i);
  }
  return {};
}

// The header row, or with no header the first row's width named 1, 2, 3, ...
Status read_columns(CsvReader& reader, const Path& path, bool has_header, std::uint64_t max_fields, Dataset& dataset,
                    Warnings& warnings) {
  auto first = reader.next();
  if (!first) {
    if (has_header) return Error{Error::CsvNoHeader{path}};
    return {};
  }
  if (!first->ok()) return csv_error(path, first->error());
  std::vector<std::string> raw_names;
  if (has_header) {
    raw_names = std::move(first->value());
  } else {
    raw_names = numbered_names(first->value().size());
    dataset.rows.push_back(std::move(first->value()));
  }
  Columns columns = dedupe_headers(raw_names, warnings);
  dataset.headers = std::move(columns.headers);
  dataset.index = std::move(columns.index);
  return read_records(reader, path, dataset.headers.size(), max_fields, dataset.rows, warnings);
}

}  // namespace

Result<Dataset> load(const Path& path, const DataConfig& config, Warnings& warnings) {
  auto bytes = files::read_text(path);
  if (!bytes) return std::move(bytes).error();
  return load_bytes(std::move(*bytes), path, config, warnings);
}

Result<Dataset> load_bytes(std::string bytes, const Path& path, const DataConfig& config, Warnings& warnings,
                           const Limits& limits) {
  const std::string_view encoding = choose_encoding(bytes, config);
  const Decoded decoded = decode(std::move(bytes), encoding);
  if (decoded.malformed) warnings.push(Warning{Warning::Undecodable{path, count_replacements(decoded.text)}});
  const auto delimiter = settle_delimiter(decoded.text, config);
  if (!delimiter) return delimiter.error();

  Dataset dataset;
  dataset.encoding = encoding;
  dataset.delimiter = *delimiter;
  CsvReader reader(decoded.text, *delimiter);
  if (Status status = read_columns(reader, path, config.has_header, limits.fields, dataset, warnings); !status) {
    return std::move(status).error();
  }
  if (Status status = select_records(dataset, config, limits.records, warnings); !status) {
    return std::move(status).error();
  }
  return dataset;
}

}  // namespace corvane::data
