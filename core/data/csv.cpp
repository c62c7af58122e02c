#include "core/data/csv.hpp"

#include <algorithm>
#include <limits>

#include "core/format.hpp"

namespace corvane::data {

namespace {

constexpr std::size_t sample_records = 10;

// The first CR or LF in [from, to), or `to`: each byte looked at once, so
// that a text of bare CRs costs what one of LFs does.
std::size_t find_line_end(std::string_view text, std::size_t from, std::size_t to) {
  const char* const data = text.data();
  while (from < to && data[from] != '\r' && data[from] != '\n') ++from;
  return from;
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

CsvReader::CsvReader(TextSource& source, char delimiter) : source_(&source), delimiter_(delimiter) {}

std::optional<Result<Row>> CsvReader::next() {
  RowSink sink(width_hint_);
  std::optional<Status> status = next(sink);
  if (!status) return std::nullopt;
  if (!status->ok()) return Result<Row>(std::move(*status).error());
  width_hint_ = sink.row.size();
  return Result<Row>(std::move(sink.row));
}

bool CsvReader::more() {
  if (source_ == nullptr) return false;
  held_.erase(0, pos_);
  dropped_ += pos_;
  pos_ = 0;
  const std::size_t before = held_.size();
  while (held_.size() == before) {
    if (!source_->more(held_)) {
      source_ = nullptr;
      break;
    }
  }
  text_ = held_;
  return held_.size() > before;
}

bool CsvReader::has(std::size_t ahead) {
  while (pos_ + ahead >= text_.size()) {
    if (!more()) return false;
  }
  return true;
}

std::optional<Status> CsvReader::next(FieldSink& sink) {
  while (has(0) && (text_[pos_] == '\r' || text_[pos_] == '\n')) step();
  if (!has(0)) return std::nullopt;
  while (true) {
    if (!read_field(sink)) {
      return Status(Error::message(fmt::format("the quoted field that starts on line {} is not closed", {line_})));
    }
    if (sink.stop() || !has(0)) break;
    const char ended_by = text_[pos_];
    step();
    if (ended_by == delimiter_) continue;
    if (ended_by == '\r' && has(0) && text_[pos_] == '\n') step();
    break;
  }
  return Status();
}

std::size_t CsvReader::scan_unquoted(std::size_t from) const {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  while (from < size && !stops_unquoted(text[from])) ++from;
  return from;
}

bool CsvReader::ends_line(std::size_t at) {
  if (text_[at] == '\n') return true;
  if (text_[at] != '\r') return false;
  const std::size_t ahead = at + 1 - pos_;
  return !has(ahead) || text_[pos_ + ahead] != '\n';
}

void CsvReader::step() {
  line_ += ends_line(pos_);
  ++pos_;
}

bool CsvReader::read_unquoted(FieldSink& sink) {
  while (true) {
    const std::size_t end = scan_unquoted(pos_);
    sink.piece(text_.substr(pos_, end - pos_));
    pos_ = end;
    if (sink.stop()) return false;
    if (end < text_.size() || !more()) return true;
  }
}

bool CsvReader::read_field(FieldSink& sink) {
  if (!has(0) || text_[pos_] != '"') {
    if (read_unquoted(sink)) sink.end_field();
    return true;
  }
  ++pos_;
  return read_quoted(sink);
}

// Lines are counted before each piece goes out, and only once the field is
// known to close: the error names the line the field starts on.
bool CsvReader::read_quoted(FieldSink& sink) {
  std::uint64_t lines = 0;
  const auto hand_on = [&](std::size_t end) {
    for (std::size_t at = find_line_end(text_, pos_, end); at < end; at = find_line_end(text_, at + 1, end)) {
      lines += ends_line(at);
    }
    sink.piece(text_.substr(pos_, end - pos_));
    pos_ = end;
  };
  while (true) {
    const std::size_t quote = text_.find('"', pos_);
    if (quote == std::string_view::npos) {
      // A CR at the end of what is held may pair with an LF still to come:
      // it goes on with the next piece.
      const bool cr_last = text_.size() > pos_ && text_.back() == '\r';
      hand_on(text_.size() - (cr_last ? 1 : 0));
      if (more()) continue;
      hand_on(text_.size());
      return false;
    }
    hand_on(quote);
    pos_ = quote + 1;
    if (has(0) && text_[pos_] == '"') {
      sink.piece(text_.substr(pos_, 1));
      ++pos_;
      continue;
    }
    line_ += lines;
    if (read_unquoted(sink)) sink.end_field();
    return true;
  }
}

bool LineSample::add(std::string_view text) {
  if (cr_last_ && !text.empty()) {
    cr_last_ = false;
    if (text.front() == '\n') text.remove_prefix(1);
  }
  while (!full_ && !text.empty()) {
    if (!line_started_) {
      if (lines_ > 0) sample_ += '\n';
      line_started_ = true;
    }
    const std::size_t end = find_line_end(text, 0, text.size());
    if (end > longest_ - run_) {
      sample_ += text.substr(0, longest_ - run_ + 1);
      full_ = true;
      break;
    }
    sample_ += text.substr(0, end);
    run_ += end;
    if (end == text.size()) break;
    const bool cr = text[end] == '\r';
    text.remove_prefix(end + 1);
    run_ = 0;
    line_started_ = false;
    full_ = ++lines_ == count_;
    // An LF after a CR belongs to its line end, in this piece or the next.
    if (cr) {
      cr_last_ = text.empty();
      if (!cr_last_ && text.front() == '\n') text.remove_prefix(1);
    }
  }
  return !full_;
}

char sample_delimiter(std::string_view sample) {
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

char detect_delimiter(std::string_view text) {
  LineSample sample(delimiter_sample_lines, std::numeric_limits<std::uint64_t>::max());
  sample.add(text);
  return sample_delimiter(sample.take());
}

}  // namespace corvane::data
