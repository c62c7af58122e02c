#include "core/data/csv.hpp"

#include <algorithm>

#include "core/format.hpp"

namespace corvane::data {

namespace {

constexpr std::size_t sample_lines = 10;
constexpr std::size_t sample_records = 10;

// The first lines of the text, each without its LF or CR LF, joined by LF.
std::string first_lines(std::string_view text, std::size_t count) {
  std::string sample;
  std::size_t pos = 0;
  for (std::size_t line = 0; line < count && pos < text.size(); ++line) {
    const std::size_t lf = text.find('\n', pos);
    std::string_view content = text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
    if (lf != std::string_view::npos && content.ends_with('\r')) content.remove_suffix(1);
    if (line > 0) sample += '\n';
    sample += content;
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return sample;
}

// Counts the fields of a record and keeps none: a line of millions of
// fields costs nothing to score.
class FieldCounter final : public FieldSink {
public:
  void piece(std::string_view) override {}
  void end_field() override { ++fields; }
  std::size_t fields = 0;
};

// A delimiter that splits the sample evenly scores a hundred times its field
// count; an uneven split scores the first record's count; fewer than two
// fields score nothing.
std::uint64_t score(std::string_view sample, char delimiter) {
  CsvReader reader(sample, delimiter);
  std::vector<std::size_t> counts;
  for (std::size_t item = 0; item < sample_records; ++item) {
    FieldCounter counter;
    const std::optional<Status> record = reader.next(counter);
    if (!record) break;
    if (record->ok()) counts.push_back(counter.fields);
  }
  if (counts.empty() || counts.front() < 2) return 0;
  const bool even = std::all_of(counts.begin(), counts.end(), [&](std::size_t n) { return n == counts.front(); });
  return even ? counts.front() * 100 : counts.front();
}

// Collects the fields of one record as texts of their own.
class RowSink final : public FieldSink {
public:
  explicit RowSink(std::size_t width_hint) { row.reserve(width_hint); }
  void piece(std::string_view text) override { field += text; }
  void end_field() override {
    row.push_back(std::move(field));
    field.clear();
  }

  Row row;

private:
  std::string field;
};

}  // namespace

CsvReader::CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

std::optional<Result<Row>> CsvReader::next() {
  RowSink sink(width_hint_);
  std::optional<Status> status = next(sink);
  if (!status) return std::nullopt;
  if (!status->ok()) return Result<Row>(std::move(*status).error());
  width_hint_ = sink.row.size();
  return Result<Row>(std::move(sink.row));
}

std::optional<Status> CsvReader::next(FieldSink& sink) {
  while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) step();
  if (pos_ >= text_.size()) return std::nullopt;
  while (true) {
    if (!read_field(sink)) {
      const std::uint64_t line = line_;
      pos_ = text_.size();
      return Status(Error::message(fmt::format("the quoted field that starts on line {} is not closed", {line})));
    }
    if (pos_ >= text_.size()) break;
    const char ended_by = text_[pos_];
    step();
    if (ended_by == delimiter_) continue;
    if (ended_by == '\r' && pos_ < text_.size() && text_[pos_] == '\n') step();
    break;
  }
  return Status();
}

std::size_t CsvReader::scan_unquoted(std::size_t from) const {
  while (from < text_.size() && !stops_unquoted(text_[from])) ++from;
  return from;
}

bool CsvReader::ends_line(std::size_t at) const {
  return text_[at] == '\n' || (text_[at] == '\r' && (at + 1 >= text_.size() || text_[at + 1] != '\n'));
}

std::uint64_t CsvReader::line_ends(std::size_t from, std::size_t to) const {
  std::uint64_t count = 0;
  for (std::size_t at = from; at < to; ++at) count += ends_line(at);
  return count;
}

void CsvReader::step() {
  line_ += ends_line(pos_);
  ++pos_;
}

bool CsvReader::read_field(FieldSink& sink) {
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    const std::size_t end = scan_unquoted(pos_);
    sink.piece(text_.substr(pos_, end - pos_));
    sink.end_field();
    pos_ = end;
    return true;
  }
  const std::size_t content = pos_ + 1;
  std::size_t quote = text_.find('"', content);
  // Most quoted fields hold no quote of their own and end at their closing
  // quote: take them in one piece.
  if (quote != std::string_view::npos && (quote + 1 == text_.size() || stops_unquoted(text_[quote + 1]))) {
    line_ += line_ends(content, quote);
    sink.piece(text_.substr(content, quote - content));
    sink.end_field();
    pos_ = quote + 1;
    return true;
  }
  // Lines are counted before each piece goes out, and only once the field
  // is known to close: the error names the line the field starts on.
  std::uint64_t lines = 0;
  for (std::size_t from = content; quote != std::string_view::npos; quote = text_.find('"', from)) {
    lines += line_ends(from, quote);
    sink.piece(text_.substr(from, quote - from));
    from = quote + 1;
    if (from < text_.size() && text_[from] == '"') {
      sink.piece(text_.substr(from, 1));
      ++from;
      continue;
    }
    const std::size_t end = scan_unquoted(from);
    sink.piece(text_.substr(from, end - from));
    sink.end_field();
    line_ += lines;
    pos_ = end;
    return true;
  }
  return false;
}

char detect_delimiter(std::string_view text) {
  const std::string sample = first_lines(text, sample_lines);
  char best = ',';
  std::uint64_t best_score = 0;
  for (char candidate : {',', ';', '\t', '|'}) {
    const std::uint64_t candidate_score = score(sample, candidate);
    if (candidate_score > best_score) {
      best = candidate;
      best_score = candidate_score;
    }
  }
  return best;
}

}  // namespace corvane::data
