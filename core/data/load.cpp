#include <algorithm>
#include <charconv>
#include <cstring>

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

// Writes the fields of each record over the text they are read from, which
// the rows then keep: a field is never longer than the text it is read from,
// and the reader never looks back, so the writing never overtakes the
// reading. Nothing is copied and no field is allocated on its own.
class RowWriter final : public FieldSink {
public:
  enum class TooLong { No, Field, Row };

  RowWriter(Rows& rows, const Limits& limits) : rows_(rows), limits_(limits) {}

  // Past a limit the rest of the record is only counted, so that a row of
  // millions of fields takes no room for their ends.
  void piece(std::string_view text) override {
    field_bytes_ += text.size();
    row_bytes_ += text.size();
    check_limits();
    if (too_long_ != TooLong::No) return;
    std::memmove(rows_.text.data() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void end_field() override {
    field_bytes_ = 0;
    ++row_bytes_;  // the delimiter or line end
    check_limits();
    if (too_long_ == TooLong::No) rows_.field_ends.push_back(size_);
  }
  // Which limit the record just read went past.
  TooLong too_long() const { return too_long_; }

  // The fields of the record just read, not yet a row.
  std::size_t pending() const { return rows_.field_ends.size() - first_pending(); }
  std::string_view pending_field(std::size_t k) const {
    return RowView(rows_, first_pending(), rows_.field_ends.size())[k];
  }
  void drop_pending() {
    cut_pending(0);
    row_bytes_ = 0;
  }
  // Pads the record with empty fields, or drops the fields past `width`.
  void fit_pending(std::size_t width) {
    if (pending() > width) cut_pending(width);
    while (pending() < width) end_field();
  }
  void keep_pending() {
    rows_.row_ends.push_back(rows_.field_ends.size());
    row_bytes_ = 0;
  }
  // Lets go of the text past the last field.
  void finish() { rows_.text.resize(size_); }

private:
  void check_limits() {
    if (too_long_ != TooLong::No) return;
    if (field_bytes_ > limits_.field_bytes) too_long_ = TooLong::Field;
    else if (row_bytes_ > limits_.row_bytes) too_long_ = TooLong::Row;
  }
  std::size_t first_pending() const { return rows_.row_ends.empty() ? 0 : rows_.row_ends.back(); }
  void cut_pending(std::size_t width) {
    rows_.field_ends.resize(first_pending() + width);
    size_ = rows_.field_ends.empty() ? 0 : rows_.field_ends.back();
  }

  Rows& rows_;
  const Limits& limits_;
  std::uint64_t size_ = 0;
  std::uint64_t field_bytes_ = 0;  // of the field being read
  std::uint64_t row_bytes_ = 0;    // of the record being read
  TooLong too_long_ = TooLong::No;
};

// The refusal of a record that went past a limit; `row` names it.
std::optional<Error> too_long(const RowWriter& writer, std::string_view row, const Limits& limits) {
  switch (writer.too_long()) {
    case RowWriter::TooLong::No:
      return std::nullopt;
    case RowWriter::TooLong::Field:
      return Error::message(fmt::format("{} has a field longer than {} bytes, the most a field may hold",
                                        {row, limits.field_bytes}));
    case RowWriter::TooLong::Row:
      return Error::message(fmt::format("{} is longer than {} bytes, the most a row may hold", {row, limits.row_bytes}));
  }
  return std::nullopt;
}

// The reports of the reading, at least one a mebibyte of text.
class ReadReports {
public:
  ReadReports(const ReadProgress& progress, std::uint64_t total) : progress_(progress), total_(total) {}

  // The end is told by done() alone.
  Status at(std::uint64_t done) {
    if (done < next_ || done >= total_) return {};
    next_ = (done / step + 1) * step;
    return report(done);
  }
  Status done() { return report(total_); }

private:
  static constexpr std::uint64_t step = std::uint64_t(1) << 20;

  Status report(std::uint64_t done) const {
    if (progress_ && !progress_(done, std::max<std::uint64_t>(total_, 1))) return Error{Error::Cancelled{}};
    return {};
  }

  const ReadProgress& progress_;
  std::uint64_t total_;
  std::uint64_t next_ = 0;  // the first report comes once the header is read and the text measured
};

// A line of white space, or one empty quoted field, is no record at all.
bool is_blank(const RowWriter& writer) { return writer.pending() == 1 && utf8::trim(writer.pending_field(0)).empty(); }

Status read_records(CsvReader& reader, const Path& path, std::size_t width, const Limits& limits, RowWriter& writer,
                    const Rows& rows, ReadReports& reports, Warnings& warnings) {
  while (true) {
    if (Status reported = reports.at(reader.position()); !reported) return reported;
    const std::optional<Status> record = reader.next(writer);
    if (!record) break;
    if (!record->ok()) return csv_error(path, record->error());
    if (auto refused = too_long(writer, fmt::format("data row {}", {std::uint64_t(rows.size() + 1)}), limits)) {
      return std::move(*refused);
    }
    if (is_blank(writer)) {
      writer.drop_pending();
      continue;
    }
    if ((rows.size() + 1) * width > limits.fields) {
      return Error::message(fmt::format("data row {} takes the data past the limit of {} fields ({} in every row)",
                                        {std::uint64_t(rows.size() + 1), limits.fields, std::uint64_t(width)}));
    }
    if (writer.pending() != width) {
      warnings.push(Warning{Warning::FieldCount{rows.size() + 1, width, writer.pending()}});
      writer.fit_pending(width);
    }
    writer.keep_pending();
  }
  return reports.done();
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

std::uint64_t copies_of(const Dataset& dataset, RowView row, std::uint64_t number, const std::string& column,
                        Warnings& warnings) {
  const std::string_view value = Dataset::cell(dataset.index, row, column).value_or(std::string_view());
  const auto copies = parse_integer(utf8::trim(value));
  if (copies && *copies > 0) return std::uint64_t(*copies);
  warnings.push(Warning{Warning::BadCopies{number, std::string(value)}});
  return 1;
}

bool passes_filter(const Dataset& dataset, RowView row, const std::string& column) {
  const auto value = Dataset::cell(dataset.index, row, column);
  return value && !utf8::trim(*value).empty();
}

Status select_records(Dataset& dataset, const DataConfig& config, std::uint64_t max_records, Warnings& warnings) {
  // Without copies no row is taken twice.
  if (!config.copies_column) dataset.records.reserve(dataset.rows.size());
  for (std::size_t i = 0; i < dataset.rows.size(); ++i) {
    const RowView row = dataset.rows[i];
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

// Room for every row the rest of the text can hold: a row ends at a line
// break or at the end, and holds `width` fields. Ends that grew by doubling
// would leave each outgrown copy behind in the heap, a third again of what
// they hold; room reserved and never used is never touched.
void reserve_rows(Rows& rows, std::string_view rest, std::size_t width, std::uint64_t max_fields) {
  const std::uint64_t most_rows = std::uint64_t(std::count(rest.begin(), rest.end(), '\n')) +
                                  std::uint64_t(std::count(rest.begin(), rest.end(), '\r')) + 1;
  const std::uint64_t most_fields = width > 0 && most_rows > max_fields / width ? max_fields : most_rows * width;
  rows.row_ends.reserve(rows.row_ends.size() + std::min(most_rows, max_fields));
  rows.field_ends.reserve(rows.field_ends.size() + most_fields + width);
}

// The header row, or with no header the first row's width named 1, 2, 3, ...;
// then every further row.
Status read_rows(CsvReader& reader, const Path& path, bool has_header, const Limits& limits, Dataset& dataset,
                 ReadReports& reports, Warnings& warnings) {
  RowWriter writer(dataset.rows, limits);
  const std::optional<Status> first = reader.next(writer);
  if (!first) {
    if (has_header) return Error{Error::CsvNoHeader{path}};
    writer.finish();
    return reports.done();
  }
  if (!first->ok()) return csv_error(path, first->error());
  if (auto refused = too_long(writer, has_header ? "the header row" : "data row 1", limits)) return std::move(*refused);
  std::vector<std::string> raw_names;
  if (has_header) {
    for (std::size_t k = 0; k < writer.pending(); ++k) raw_names.emplace_back(writer.pending_field(k));
    writer.drop_pending();
  } else {
    raw_names = numbered_names(writer.pending());
    writer.keep_pending();
  }
  Columns columns = dedupe_headers(raw_names, warnings);
  dataset.headers = std::move(columns.headers);
  dataset.index = std::move(columns.index);
  reserve_rows(dataset.rows, reader.rest(), dataset.headers.size(), limits.fields);
  Status read = read_records(reader, path, dataset.headers.size(), limits, writer, dataset.rows, reports, warnings);
  writer.finish();
  return read;
}

}  // namespace

Result<Dataset> load(const Path& path, const DataConfig& config, Warnings& warnings, const ReadProgress& progress) {
  if (progress && !progress(0, 1)) return Error{Error::Cancelled{}};
  auto bytes = files::read_text(path);
  if (!bytes) return std::move(bytes).error();
  return load_bytes(std::move(*bytes), path, config, warnings, {}, progress);
}

Result<Dataset> load_bytes(std::string bytes, const Path& path, const DataConfig& config, Warnings& warnings,
                           const Limits& limits, const ReadProgress& progress) {
  const std::string_view encoding = choose_encoding(bytes, config);
  Decoded decoded = decode(std::move(bytes), encoding);
  if (decoded.malformed) warnings.push(Warning{Warning::Undecodable{path, count_replacements(decoded.text)}});
  const auto delimiter = settle_delimiter(decoded.text, config);
  if (!delimiter) return delimiter.error();

  Dataset dataset;
  dataset.encoding = encoding;
  dataset.delimiter = *delimiter;
  // The rows are written over the decoded text as it is read (see RowWriter).
  dataset.rows.text = std::move(decoded.text);
  CsvReader reader(dataset.rows.text, *delimiter);
  ReadReports reports(progress, dataset.rows.text.size());
  if (Status status = read_rows(reader, path, config.has_header, limits, dataset, reports, warnings);
      !status) {
    return std::move(status).error();
  }
  if (Status status = select_records(dataset, config, limits.records, warnings); !status) {
    return std::move(status).error();
  }
  return dataset;
}

}  // namespace corvane::data
