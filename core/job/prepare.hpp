// The job's preparation before its passes: fonts, blocks and their checks.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/job/job.hpp"

namespace corvane::job {

// The first of "Helvetica", "Arial", "DejaVu Sans" and "Liberation Sans"
// that loads; nothing when none does.
std::optional<SharedFont> fallback_font(FontDb& fonts);

// Every block of the project with its parsed text, its fonts and its
// placeholders' columns, in project order. Fails when a block's own font
// cannot be loaded.
Result<std::vector<PreparedBlock>> prepare_blocks(const Project& project, const Dataset& dataset,
                                                  const std::optional<SharedFont>& fallback, FontDb& fonts);

// Warns about every placeholder naming a column the data lacks and, unless
// that is allowed, fails naming them all.
Status check_placeholders(std::span<const PreparedBlock> blocks, const Dataset& dataset, bool allow_missing,
                          Warnings& warnings);

}  // namespace corvane::job
