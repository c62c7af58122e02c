/*
 * Checks how a job's sheets are cut into output files. chunk_ranges splits a half-open sheet span
 * into pieces of n, and ranges_in_window keeps the pieces a window overlaps. job::batches is
 * driven through batches_of with a real layout plan, and chooses the piece size from the output's
 * batch settings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/job/job.hpp"

namespace corvane {
namespace {

using Ranges = std::vector<SheetRange>;

TEST(JobBatches, ChunksOfSheets) {
  struct Case {
    std::uint64_t start, end, n;
    Ranges ranges;
  };
  // An empty or reversed span, or a size of 0, gives no pieces; a size at or above the span's
  // length gives one piece.
  const Case cases[] = {
      {0, 5, 2, {{0, 2}, {2, 4}, {4, 5}}},
      {0, 5, 5, {{0, 5}}},
      {0, 5, 9, {{0, 5}}},
      {2, 9, 3, {{2, 5}, {5, 8}, {8, 9}}},
      {3, 3, 2, {}},
      {5, 3, 2, {}},
      {0, 5, 0, {}},
      {0, 3, 1, {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(job::chunk_ranges(c.start, c.end, c.n), c.ranges) << c.start << ".." << c.end << " by " << c.n;
  }
}

TEST(JobBatches, RangesOverlappingAWindowStayWhole) {
  const Ranges ranges = {{0, 2}, {2, 3}, {3, 6}};
  EXPECT_EQ(job::ranges_in_window(ranges, 0, 6), ranges);
  EXPECT_EQ(job::ranges_in_window(ranges, 1, 4), ranges);
  // Ranges are half-open, so {0, 2} only touches the window 2..3 and is dropped, while {3, 6}
  // overlaps 4..5 and is kept whole.
  EXPECT_EQ(job::ranges_in_window(ranges, 2, 3), (Ranges{{2, 3}}));
  EXPECT_EQ(job::ranges_in_window(ranges, 4, 5), (Ranges{{3, 6}}));
  EXPECT_EQ(job::ranges_in_window(ranges, 2, 2), Ranges{});
}

// A project of `records` records on sheets of four cells (2 × 2), with the
// output's batch settings changed by `setup`.
template <class Setup>
Ranges batches_of(std::uint64_t records, Setup setup, RenderOptions options = {}) {
  Project project;
  project.layout.grid = GridMode{GridMode::Pinned{2, 2}};
  project.instance = Size{100, 100};
  setup(project.output);
  const Plan plan = layout::plan(project, records, 100, 100).value();
  SheetRange window{0, plan.sheets};
  // The requested sheets are clamped to the plan, so 7..9 on a five-sheet plan becomes the empty
  // window 5..5.
  if (options.sheets) {
    window = {std::min(options.sheets->start, plan.sheets), std::min(options.sheets->end, plan.sheets)};
  }
  return job::batches(project, plan, options, window);
}

TEST(JobBatches, OutputFilesOfAJob) {
  const auto none = [](OutputConfig&) {};
  const auto by = [](std::uint64_t n, BatchBy unit) { return [=](OutputConfig& o) { o.batch = Batch{n, unit}; }; };
  const auto by_sheets = [&](std::uint64_t n) { return by(n, BatchBy::Sheets); };
  const auto by_records = [&](std::uint64_t n) { return by(n, BatchBy::Records); };
  RenderOptions window;
  window.sheets = SheetRange{2, 3};
  RenderOptions past_the_end;
  past_the_end.sheets = SheetRange{7, 9};

  // Twenty records on four-cell sheets make five sheets, which with no batch setting form one
  // file.
  EXPECT_EQ(batches_of(20, none), (Ranges{{0, 5}}));
  EXPECT_EQ(batches_of(20, by_sheets(2)), (Ranges{{0, 2}, {2, 4}, {4, 5}}));
  EXPECT_EQ(batches_of(20, by_sheets(5)), (Ranges{{0, 5}}));
  EXPECT_EQ(batches_of(7, by_records(3)), (Ranges{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(batches_of(20, by_sheets(2), window), (Ranges{{2, 3}}));
  // An empty window still yields one empty range, and so does a plan of no records.
  EXPECT_EQ(batches_of(20, none, past_the_end), (Ranges{{5, 5}}));
  EXPECT_EQ(batches_of(0, by_sheets(2)), (Ranges{{0, 0}}));
  // A sheet batch of 0 falls back to split_every, here two sheets; a record batch of 0 with no
  // split gives one file.
  EXPECT_EQ(batches_of(20, [](OutputConfig& o) {
              o.batch = Batch{0, BatchBy::Sheets};
              o.split_every = 2;
            }),
            (Ranges{{0, 2}, {2, 4}, {4, 5}}));
  EXPECT_EQ(batches_of(20, [](OutputConfig& o) { o.batch = Batch{0, BatchBy::Records}; }), (Ranges{{0, 5}}));
}

}  // namespace
}  // namespace corvane
