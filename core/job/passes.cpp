#include "core/job/passes.hpp"

namespace corvane::job {

Status report(const ProgressFn& progress, std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (progress && !progress(stage, done, total)) return Error{Error::Cancelled{}};
  return {};
}

Status report_walk(const ProgressFn& progress, std::string_view stage, std::uint64_t from, std::uint64_t to,
                   std::uint64_t total) {
  if (!progress) return {};
  for (std::uint64_t i = (from + report_every - 1) / report_every * report_every; i < to; i += report_every) {
    if (Status status = report(progress, stage, i, total); !status) return status;
  }
  return {};
}

std::optional<std::vector<Line>> block_lines(const PreparedBlock& block, const Dataset& dataset,
                                             std::optional<std::uint64_t> record) {
  RecordSource source;
  if (record) {
    if (*record >= dataset.records.size() || dataset.records[*record] >= dataset.rows.size()) return std::nullopt;
    source = RecordSource{&dataset, dataset.records[*record], &block.columns};
  }
  std::vector<Line> lines = block.template_.render(source, block.block->suppress_empty_lines);
  if (const auto transform = block.block->transform) {
    for (Line& line : lines) line = line.transformed(*transform);
  }
  return lines;
}

}  // namespace corvane::job
