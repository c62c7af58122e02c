// What the passes of a job share: progress reports along the placements and
// the lines of a block for one cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/job/job.hpp"

namespace corvane::job {

// The placements between two progress reports.
inline constexpr std::uint64_t report_every = 64;

// One report; a refusal is Error::Cancelled.
Status report(const ProgressFn& progress, std::string_view stage, std::uint64_t done, std::uint64_t total);

// The reports a walk over the placements [from, to) of `total` makes: one at
// every multiple of report_every.
Status report_walk(const ProgressFn& progress, std::string_view stage, std::uint64_t from, std::uint64_t to,
                   std::uint64_t total);

// The block's text rendered for a cell's record (or for none) and
// transformed; nothing when the record lies outside the data.
std::optional<std::vector<Line>> block_lines(const PreparedBlock& block, const Dataset& dataset,
                                             std::optional<std::uint64_t> record);

}  // namespace corvane::job
