// What the passes of a job share: progress reports along the placements, the
// lines of a block for one cell, which blocks a cell's sides show, and the
// picture a picture block chooses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.hpp"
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

// Calls visit(placement, index) for every placement on `sheets`, in plan order, with
// the reports a walk over all the plan's placements makes, so that the
// placements of other files count too. Stops at a refusal or a failed visit.
template <class Visit>
Status walk_sheets(const Plan& plan, SheetRange sheets, const ProgressFn& progress, std::string_view stage,
                   Visit&& visit) {
  const std::uint64_t total = plan.placements.size();
  if (sheets.start >= sheets.end) return report_walk(progress, stage, 0, total, total);
  const std::size_t begin = plan.first_on_sheet(sheets.start);
  const std::size_t end = plan.first_on_sheet(sheets.end);
  if (Status status = report_walk(progress, stage, 0, begin, total); !status) return status;
  for (std::size_t i = begin; i < end; ++i) {
    if (i % report_every == 0) {
      if (Status status = report(progress, stage, i, total); !status) return status;
    }
    if (Status status = visit(plan.placements[i], std::uint64_t(i)); !status) return status;
  }
  return report_walk(progress, stage, end, total, total);
}

// The block's text rendered for a cell's record (or for none) and
// transformed. Fails when the record lies outside the data, and when the
// record's fields would make the text longer than a block may hold: a few
// placeholders of long fields would otherwise fill memory.
Result<std::vector<Line>> block_lines(const PreparedBlock& block, const Dataset& dataset,
                                      std::optional<std::uint64_t> record);

// The data row of a cell's record counted from 1, as messages name it; 0
// without a record. Asked only once the record is known to be in the data.
std::uint64_t record_number(const Dataset& dataset, std::optional<std::uint64_t> record);

// The template page a side of a cell shows: the record's front page, on the
// back of two-sided output the page after it; 0 without template pages.
std::uint64_t template_page_on(const TemplatePages* pages, std::optional<std::uint64_t> record, int side);

// Whether a block is drawn on a side (0 front, 1 back) of a cell showing
// `template_page`, in output of `sides` sides.
bool drawn_on(const Block& block, int side, int sides, std::uint64_t template_page);

// A cell's value of a picture block's column: none without a record or when
// the data has no such column. Asked only once the record is known to be in
// the data.
std::optional<std::string_view> column_value(const ImageRef& ref, const Dataset& dataset,
                                             std::optional<std::uint64_t> record);

// The picture a picture block shows on a cell, given its lines for the cell.
// The picture pass, which embeds the pictures, and the drawing pass, which
// looks them up, both choose through here, so that what one lists is what the
// other draws.
image::Selection choose_picture(const PreparedBlock& block, std::span<const Line> lines, const Dataset& dataset,
                                std::optional<std::uint64_t> record, image::PatternCache& patterns);

// The name of the picture that choose_picture finds, before it is looked up
// in the block's folder.
ImageChoice choose_picture_name(const PreparedBlock& block, std::span<const Line> lines, const Dataset& dataset,
                                std::optional<std::uint64_t> record, image::PatternCache& patterns);

// A barcode block's payload: the text of each line, lines joined by a line
// feed.
std::string barcode_payload(std::span<const Line> lines);

}  // namespace corvane::job
