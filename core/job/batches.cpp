// How the sheets of a job are cut into output files.
#include "core/job/job.hpp"

namespace corvane::job {

// Cuts [start, end) into consecutive ranges of n sheets, the last one shorter; start 0, end 10, n
// 4 gives [0,4), [4,8), [8,10). Since a + n is taken only when it is below end, it cannot
// overflow. n of 0 gives nothing.
std::vector<SheetRange> chunk_ranges(std::uint64_t start, std::uint64_t end, std::uint64_t n) {
  std::vector<SheetRange> ranges;
  if (n == 0) return ranges;
  for (std::uint64_t a = start; a < end; a = end - a > n ? a + n : end) {
    ranges.push_back({a, end - a > n ? a + n : end});
  }
  return ranges;
}

std::vector<SheetRange> ranges_in_window(std::span<const SheetRange> ranges, std::uint64_t start, std::uint64_t end) {
  std::vector<SheetRange> kept;
  for (const SheetRange& range : ranges) {
    // Ranges that overlap the window at all are kept whole, not clipped: [3,8) stays as it is for
    // window [5,10).
    if (range.start < end && range.end > start) kept.push_back(range);
  }
  return kept;
}

std::vector<SheetRange> batches(const Project& project, const Plan& plan, const RenderOptions& options,
                                SheetRange window) {
  // Explicit sheets make a single file of the whole window.
  if (options.sheets) return {window};
  const OutputConfig& output = project.output;
  std::vector<SheetRange> ranges;
  if (output.batch && output.batch->size != 0) {
    ranges = output.batch->by == BatchBy::Sheets ? chunk_ranges(window.start, window.end, output.batch->size)
                                                  : ranges_in_window(plan.sheet_ranges, window.start, window.end);
  } else if (output.split_every && *output.split_every != 0) {
    ranges = chunk_ranges(window.start, window.end, *output.split_every);
  } else {
    ranges = ranges_in_window(plan.sheet_ranges, window.start, window.end);
  }
  // An empty window, or plan ranges that miss it, still yields one range covering the window.
  if (ranges.empty()) ranges.push_back(window);
  return ranges;
}

}  // namespace corvane::job
