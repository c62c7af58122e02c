#include <algorithm>
#include <charconv>

#include "core/data.hpp"
#include "core/files.hpp"
#include "core/data/csv.hpp"
#include "core/data/encoding.hpp"
#include "core/data/source.hpp"
#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::data {

namespace {

// A stretch of text without a CR or LF longer than this lies within one
// record and makes it longer than a row may be, whatever quotes and
// delimiters it holds: a byte counted in a row takes at most three
// characters of text (an empty quoted field and its delimiter: "",).
std::uint64_t overlong_text(const Limits& limits) { return 4 * (limits.row_bytes + 1); }

// The same in bytes of the file, whatever its encoding: two bytes give at
// least one byte of text, and only CR and LF bytes give line ends. Escape
// bytes end the stretch too, since ISO-2022-JP's escapes give no text.
std::uint64_t overlong_bytes(const Limits& limits) { return 2 * overlong_text(limits) + 4; }

// The encoding the data is read with, and what a look over its bytes found.
struct Chosen {
  std::string_view name;  // configured or detected: the one the dataset names
  Decoding decoding;      // what decodes the bytes after a byte order mark
  Survey survey;
};

// The bytes up to `end` in one piece, for the encoding detector.
Result<std::string> read_until(ByteSource& bytes, std::uint64_t end) {
  std::string held;
  held.reserve(end);
  while (held.size() < end) {
    const Result<std::string_view> piece = bytes.read(held.size(), std::min<std::uint64_t>(piece_bytes, end - held.size()));
    if (!piece) return piece.error();
    if (piece->empty()) break;
    held += *piece;
  }
  return held;
}

// What the detector is fed of a file that is refused whatever its encoding.
constexpr std::uint64_t refused_file_sample = std::uint64_t(4) << 20;

// The configured encoding, else the one a byte order mark names, else the
// detector's guess on the whole file. A file with a stretch that no row can
// hold is refused whatever its encoding: the detector then sees no more than
// the bytes before that stretch, and at most a sample of them.
Result<Chosen> choose_encoding(ByteSource& bytes, const DataConfig& config, const Limits& limits) {
  const Result<std::string_view> start = bytes.read(0, 4);
  if (!start) return start.error();
  const std::string head(*start);
  const std::optional<std::string_view> marked = bom_encoding(head);
  const bool detect = !config.encoding && !marked;
  Result<Survey> surveyed = survey(bytes, 0, detect, overlong_bytes(limits));
  if (!surveyed) return surveyed.error();
  std::string_view name = config.encoding ? encoding_name(*config.encoding) : marked.value_or(std::string_view());
  if (detect && surveyed->utf8) {
    name = encoding_name(Encoding::Utf8);
  } else if (detect) {
    const Result<std::string> held =
        read_until(bytes, surveyed->overlong ? std::min(surveyed->end, refused_file_sample) : surveyed->end);
    if (!held) return held.error();
    name = detect_encoding(*held);
  }
  return Chosen{name, decoding_of(head, name), *surveyed};
}

// The configured delimiter, or the one the first lines read best with.
Result<char> settle_delimiter(ByteSource& bytes, const Chosen& chosen, const DataConfig& config,
                              const Limits& limits) {
  if (config.delimiter) {
    if (*config.delimiter > 0x7F) {
      return Error::message(fmt::format("delimiter {:?} is not a single ASCII character", {*config.delimiter}));
    }
    return char(*config.delimiter);
  }
  DecodedText text(bytes, chosen.decoding.mark, chosen.decoding.encoding);
  // A line cut short is one no row can hold: the file is refused whatever
  // the delimiter.
  LineSample sample(delimiter_sample_lines, overlong_text(limits));
  std::string piece;
  do {
    piece.clear();
  } while (text.more(piece) && sample.add(piece));
  if (text.error()) return *text.error();
  return sample_delimiter(sample.take());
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

// Appends the fields of each record to the rows' text as the reader hands
// them on. A record past a limit is neither kept nor read further.
class RowWriter final : public FieldSink {
public:
  enum class TooLong { No, Field, Row };

  RowWriter(Rows& rows, const Limits& limits) : rows_(rows), limits_(limits) {}

  // A row is counted as its fields and the delimiters between them: its
  // line end is not part of it.
  void piece(std::string_view text) override {
    if (delimited_) ++row_bytes_;
    delimited_ = false;
    field_bytes_ += text.size();
    row_bytes_ += text.size();
    if (too_long_ != TooLong::No) return;
    if (field_bytes_ > limits_.field_bytes) {
      too_long_ = TooLong::Field;
    } else if (row_bytes_ > limits_.row_bytes) {
      too_long_ = TooLong::Row;
    } else {
      rows_.text += text;
    }
  }
  void end_field() override {
    field_bytes_ = 0;
    delimited_ = true;
    if (too_long_ == TooLong::No) rows_.field_ends.push_back(rows_.text.size());
  }
  bool stop() const override { return too_long_ != TooLong::No; }
  // Which limit the record just read went past.
  TooLong too_long() const { return too_long_; }

  // The fields of the record just read, not yet a row.
  std::size_t pending() const { return rows_.field_ends.size() - first_pending(); }
  std::string_view pending_field(std::size_t k) const {
    return RowView(rows_, first_pending(), rows_.field_ends.size())[k];
  }
  void drop_pending() {
    cut_pending(0);
    start_record();
  }
  // Pads the record with empty fields, or drops the fields past `width`.
  void fit_pending(std::size_t width) {
    if (pending() > width) cut_pending(width);
    while (pending() < width) rows_.field_ends.push_back(rows_.text.size());
  }
  void keep_pending() {
    rows_.row_ends.push_back(rows_.field_ends.size());
    start_record();
  }

private:
  void start_record() {
    field_bytes_ = 0;
    row_bytes_ = 0;
    delimited_ = false;
  }
  std::size_t first_pending() const { return rows_.row_ends.empty() ? 0 : rows_.row_ends.back(); }
  void cut_pending(std::size_t width) {
    rows_.field_ends.resize(first_pending() + width);
    rows_.text.resize(rows_.field_ends.empty() ? 0 : rows_.field_ends.back());
  }

  Rows& rows_;
  const Limits& limits_;
  std::uint64_t field_bytes_ = 0;  // of the field being read
  std::uint64_t row_bytes_ = 0;    // of the record being read
  bool delimited_ = false;         // a delimiter came before the next piece
  TooLong too_long_ = TooLong::No;
};

// The refusal of a record that went past a limit: data row `row`, or the
// header row when there is none. Named only when refused: a row is read in
// far less time than its name is written.
std::optional<Error> too_long(const RowWriter& writer, std::optional<std::uint64_t> row, const Limits& limits) {
  if (writer.too_long() == RowWriter::TooLong::No) return std::nullopt;
  const std::string name = row ? fmt::format("data row {}", {*row}) : std::string("the header row");
  if (writer.too_long() == RowWriter::TooLong::Field) {
    return Error::message(
        fmt::format("{} has a field longer than {} bytes, the most a field may hold", {name, limits.field_bytes}));
  }
  return Error::message(fmt::format("{} is longer than {} bytes, the most a row may hold", {name, limits.row_bytes}));
}

// The reports of the reading, at least one a mebibyte of the file.
class ReadReports {
public:
  ReadReports(const ReadProgress& progress, const DecodedText& text, std::uint64_t total)
      : progress_(progress), text_(text), total_(total) {}

  // After `decoded` bytes of text; the end is told by done() alone.
  Status at(std::uint64_t decoded) {
    const std::uint64_t done = text_.byte_position(decoded);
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
  const DecodedText& text_;
  std::uint64_t total_;
  std::uint64_t next_ = 0;  // the first report comes once the header is read and the text measured
};

// A line of white space, or one empty quoted field, is no record at all.
bool is_blank(const RowWriter& writer) { return writer.pending() == 1 && utf8::trim(writer.pending_field(0)).empty(); }

// Rows read are kept, or only counted and let go: a count refuses a file of
// more fields than the data may hold before it holds them.
enum class Take { Keep, Count };

Status read_records(CsvReader& reader, const Path& path, std::size_t width, const Limits& limits, RowWriter& writer,
                    std::uint64_t rows, Take take, ReadReports& reports, Warnings& warnings) {
  while (true) {
    if (Status reported = reports.at(reader.position()); !reported) return reported;
    const std::optional<Status> record = reader.next(writer);
    if (!record) break;
    if (!record->ok()) return csv_error(path, record->error());
    if (auto refused = too_long(writer, rows + 1, limits)) {
      return std::move(*refused);
    }
    if (is_blank(writer)) {
      writer.drop_pending();
      continue;
    }
    if ((rows + 1) * width > limits.fields) {
      return Error::message(fmt::format("data row {} takes the data past the limit of {} fields ({} in every row)",
                                        {rows + 1, limits.fields, std::uint64_t(width)}));
    }
    ++rows;
    if (writer.pending() != width) warnings.push(Warning{Warning::FieldCount{rows, width, writer.pending()}});
    if (take == Take::Count) {
      writer.drop_pending();
      continue;
    }
    writer.fit_pending(width);
    writer.keep_pending();
  }
  return take == Take::Keep ? reports.done() : Status();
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

// Room for every row the file can hold: a row ends at a line break or at
// the end, and holds `width` fields. Ends that grew by doubling would leave
// each outgrown copy behind in the heap, a third again of what they hold;
// room reserved and never used is never touched.
void reserve_rows(Rows& rows, std::uint64_t line_breaks, std::size_t width, std::uint64_t max_fields) {
  const std::uint64_t most_rows = line_breaks + 1;
  const std::uint64_t most_fields = width > 0 && most_rows > max_fields / width ? max_fields : most_rows * width;
  rows.row_ends.reserve(rows.row_ends.size() + std::min(most_rows, max_fields));
  rows.field_ends.reserve(rows.field_ends.size() + most_fields + width);
}

// The header row, or with no header the first row's width named 1, 2, 3, ...;
// then every further row.
Status read_rows(CsvReader& reader, const Path& path, bool has_header, const Limits& limits, Take take,
                 std::uint64_t line_breaks, Dataset& dataset, ReadReports& reports, Warnings& warnings) {
  RowWriter writer(dataset.rows, limits);
  const std::optional<Status> first = reader.next(writer);
  if (!first) {
    if (has_header) return Error{Error::CsvNoHeader{path}};
    return take == Take::Keep ? reports.done() : Status();
  }
  if (!first->ok()) return csv_error(path, first->error());
  const std::optional<std::uint64_t> first_row = has_header ? std::nullopt : std::optional<std::uint64_t>(1);
  if (auto refused = too_long(writer, first_row, limits)) return std::move(*refused);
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
  const std::size_t width = dataset.headers.size();
  // No more rows than line breaks: a count stops where the rows cannot
  // reach the limit, which is almost always at once.
  const std::uint64_t most_rows = line_breaks + 1;
  if (take == Take::Count && (width == 0 || most_rows <= limits.fields / width)) return {};
  if (take == Take::Keep) reserve_rows(dataset.rows, line_breaks, width, limits.fields);
  return read_records(reader, path, width, limits, writer, dataset.rows.size(), take, reports, warnings);
}

// Hands on warnings collected apart, as if they had been pushed in turn.
void pass_on(const Warnings& collected, Warnings& warnings) {
  for (const Warning& warning : collected.items) warnings.push(warning);
  warnings.suppressed += collected.suppressed;
}

// One reading of the text from its start, the rows taken as `take` says.
// The text is decoded as it is read, so its count of replacements is known
// only at the end: the warnings of the rows wait for it, to come after it.
// A count that ends without a refusal leaves no trace: the reading that
// keeps the rows tells what it met.
Status read_text(ByteSource& bytes, const Chosen& chosen, char delimiter, const Path& path, const DataConfig& config,
                 const Limits& limits, Take take, const ReadProgress& progress, Dataset& dataset, Warnings& warnings) {
  DecodedText text(bytes, chosen.decoding.mark, chosen.decoding.encoding);
  CsvReader reader(text, delimiter);
  ReadReports reports(progress, text, bytes.size());
  Warnings met;
  met.cap = warnings.cap;
  Status read = read_rows(reader, path, config.has_header, limits, take, chosen.survey.line_breaks, dataset,
                          reports, met);
  if (take == Take::Count && read.ok()) return read;
  if (text.malformed()) warnings.push(Warning{Warning::Undecodable{path, text.replacements()}});
  pass_on(met, warnings);
  if (text.error()) return *text.error();
  return read;
}

Result<Dataset> load_from(ByteSource& bytes, const Path& path, const DataConfig& config, Warnings& warnings,
                          const Limits& limits, const ReadProgress& progress) {
  const Result<Chosen> chosen = choose_encoding(bytes, config, limits);
  if (!chosen) return chosen.error();
  const Result<char> delimiter = settle_delimiter(bytes, *chosen, config, limits);
  if (!delimiter) return delimiter.error();

  Dataset counted;
  if (Status count = read_text(bytes, *chosen, *delimiter, path, config, limits, Take::Count, progress, counted,
                               warnings);
      !count) {
    return std::move(count).error();
  }
  Dataset dataset;
  dataset.encoding = chosen->name;
  dataset.delimiter = *delimiter;
  // The fields of UTF-8 text take no more room than the file; room never
  // written is never touched.
  dataset.rows.text.reserve(bytes.size());
  if (Status read = read_text(bytes, *chosen, *delimiter, path, config, limits, Take::Keep, progress, dataset,
                              warnings);
      !read) {
    return std::move(read).error();
  }
  if (Status status = select_records(dataset, config, limits.records, warnings); !status) {
    return std::move(status).error();
  }
  return dataset;
}

}  // namespace

Result<Dataset> load(const Path& path, const DataConfig& config, Warnings& warnings, const ReadProgress& progress) {
  if (progress && !progress(0, 1)) return Error{Error::Cancelled{}};
  Result<files::ReadFile> file = files::open_regular(path);
  if (!file) return std::move(file).error();
  const files::FileId read_from = file->id();
  FileBytes bytes(path, std::move(file).value());
  Result<Dataset> dataset = load_from(bytes, path, config, warnings, {}, progress);
  if (dataset) dataset->file = read_from;
  return dataset;
}

Result<Dataset> load_bytes(std::string bytes, const Path& path, const DataConfig& config, Warnings& warnings,
                           const Limits& limits, const ReadProgress& progress) {
  MemoryBytes source(std::move(bytes));
  return load_from(source, path, config, warnings, limits, progress);
}

}  // namespace corvane::data
