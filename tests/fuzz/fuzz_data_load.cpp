// Any bytes as a data file, under settings chosen by the first byte: a
// Dataset that keeps its invariants, or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/data.hpp"

namespace {

// Each bit of the first byte turns on one setting. Bit 0 clear means a header row, and bit 1 sets
// the delimiter, ';' or a double quote by bit 2. Bit 3 picks one of four encodings by bits 4-5.
// Bits 6 and 7 set the copies and filter columns, and bits 4 and 5 both set add the record range
// {2, 5}.
corvane::DataConfig config_from(std::uint8_t flags) {
  using corvane::Encoding;
  corvane::DataConfig config;
  config.has_header = (flags & 1) == 0;
  if (flags & 2) config.delimiter = (flags & 4) ? U';' : U'"';
  static constexpr Encoding encodings[] = {Encoding::Utf8, Encoding::Utf16le, Encoding::Utf16be,
                                           Encoding::Windows1252};
  if (flags & 8) config.encoding = encodings[(flags >> 4) & 3];
  if (flags & 64) config.copies_column = "c";
  if (flags & 128) config.filter_nonempty = "1";
  if ((flags & 0x30) == 0x30) config.range = corvane::RecordRange{2, 5};
  return config;
}

// Aborts unless every row has one field per header, every record index is in range and
// non-decreasing, and every indexed column exists.
void check(const corvane::Dataset& dataset) {
  for (std::size_t r = 0; r < dataset.rows.size(); ++r) {
    if (dataset.rows[r].size() != dataset.headers.size()) std::abort();
  }
  for (std::size_t i = 0; i < dataset.records.size(); ++i) {
    if (dataset.records[i] >= dataset.rows.size()) std::abort();
    if (i > 0 && dataset.records[i] < dataset.records[i - 1]) std::abort();
  }
  for (const auto& [key, column] : dataset.index) {
    if (column >= dataset.headers.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no settings byte, so it is skipped; the remaining bytes are the file text.
  if (size == 0) return 0;
  const corvane::DataConfig config = config_from(data[0]);
  corvane::Warnings warnings;
  // Smaller ceilings than a real load's keep each run's memory small.
  const corvane::data::Limits limits{.records = 100'000, .fields = 1'000'000};
  const auto dataset = corvane::data::load_bytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                                                 "fuzz.csv", config, warnings, limits);
  if (dataset.ok()) check(*dataset);
  return 0;
}
