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

// A delimiter that splits the sample evenly scores a hundred times its field
// count; an uneven split scores the first record's count; fewer than two
// fields score nothing.
std::uint64_t score(std::string_view sample, char delimiter) {
  CsvReader reader(sample, delimiter);
  std::vector<std::size_t> counts;
  for (std::size_t item = 0; item < sample_records; ++item) {
    auto record = reader.next();
    if (!record) break;
    if (record->ok()) counts.push_back(record->value().size());
  }
  if (counts.empty() || counts.front() < 2) return 0;
  const bool even = std::all_of(counts.begin(), counts.end(), [&](std::size_t n) { return n == counts.front(); });
  return even ? counts.front() * 100 : counts.front();
}

}  // namespace

CsvReader::CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

std::optional<Result<Row>> CsvReader::next() {
  while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
  if (pos_ >= text_.size()) return std::nullopt;
  Row row;
  row.reserve(width_hint_);
  while (true) {
    if (!read_field(row)) {
      const std::uint64_t line = line_of(pos_);
      pos_ = text_.size();
      return Result<Row>(Error::message(fmt::format("the quoted field that starts on line {} is not closed", {line})));
    }
    if (pos_ >= text_.size()) break;
    const char ended_by = text_[pos_++];
    if (ended_by == delimiter_) continue;
    if (ended_by == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    break;
  }
  width_hint_ = row.size();
  return Result<Row>(std::move(row));
}

std::size_t CsvReader::scan_unquoted(std::size_t from) const {
  while (from < text_.size() && !stops_unquoted(text_[from])) ++from;
  return from;
}

bool CsvReader::read_field(Row& row) {
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    const std::size_t end = scan_unquoted(pos_);
    row.emplace_back(text_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }
  const std::size_t content = pos_ + 1;
  std::size_t quote = text_.find('"', content);
  // Most quoted fields hold no quote of their own and end at their closing
  // quote: take them in one piece.
  if (quote != std::string_view::npos && (quote + 1 == text_.size() || stops_unquoted(text_[quote + 1]))) {
    row.emplace_back(text_.substr(content, quote - content));
    pos_ = quote + 1;
    return true;
  }
  std::string field;
  for (std::size_t from = content; quote != std::string_view::npos; quote = text_.find('"', from)) {
    field += text_.substr(from, quote - from);
    from = quote + 1;
    if (from < text_.size() && text_[from] == '"') {
      field += '"';
      ++from;
      continue;
    }
    const std::size_t end = scan_unquoted(from);
    field += text_.substr(from, end - from);
    pos_ = end;
    row.push_back(std::move(field));
    return true;
  }
  return false;
}

std::size_t CsvReader::line_of(std::size_t offset) const {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) ++line;
  }
  return line;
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
