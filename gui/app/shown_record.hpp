// The data row the editor fills its previews from, when it fills them at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/data.hpp"

namespace corvane::app {

// The row of the shown record: only with data loaded, the data preview on and
// the record within the records, whose row exists.
inline std::optional<std::size_t> shown_row(const Dataset* dataset, bool data_preview, std::uint64_t record) {
  if (!dataset || !data_preview || record >= dataset->records.size()) return std::nullopt;
  const std::size_t row = dataset->records[record];
  if (row >= dataset->rows.size()) return std::nullopt;
  return row;
}

}  // namespace corvane::app
