/*
 * Carries out the progress reports and per-cell helpers that the passes share. report turns a
 * refusal into Error::Cancelled. report_walk and WalkReports report at multiples of report_every.
 * WalkReports also keeps the last index reported and when it was made, so again and keep_up can
 * repeat that report. block_lines renders a block's text for a record and bounds its size;
 * choose_picture and barcode_payload then read those lines.
 */
#include "core/job/passes.hpp"

#include <algorithm>

#include "core/format.hpp"

namespace corvane::job {

Status report(const ProgressFn& progress, std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (progress && !progress(stage, done, total)) return Error{Error::Cancelled{}};
  return {};
}

Status report_walk(const ProgressFn& progress, std::string_view stage, std::uint64_t from, std::uint64_t to,
                   std::uint64_t total) {
  if (!progress) return {};
  // Rounds `from` up to a multiple of report_every: from 65 starts at 128, from 64 at 64. A walk
  // split at any point therefore reports each multiple once.
  for (std::uint64_t i = (from + report_every - 1) / report_every * report_every; i < to; i += report_every) {
    if (Status status = report(progress, stage, i, total); !status) return status;
  }
  return {};
}

WalkReports::WalkReports(const ProgressFn& progress, std::string_view stage, std::uint64_t placements)
    : progress_(progress), stage_(stage), total_(placements) {}

Status WalkReports::made(std::uint64_t done) {
  last_ = done;
  last_at_ = std::chrono::steady_clock::now();
  return report(progress_, stage_, done, total_);
}

Status WalkReports::before(std::uint64_t end) {
  end = std::min(end, total_);
  // next_ is the first placement not yet passed, so a multiple already reported is not repeated.
  // With next_ 0 and end 130 this reports 0, 64 and 128 and leaves next_ at 130.
  for (std::uint64_t due = (next_ + report_every - 1) / report_every * report_every; due < end; due += report_every) {
    next_ = due + 1;
    if (Status status = made(due); !status) return status;
  }
  // An end below next_ leaves it where it is, so the position never moves back.
  next_ = std::max(next_, end);
  return {};
}

Status WalkReports::reached(std::uint64_t index) {
  if (Status status = through(index); !status) return status;
  // No report for an index past the placements or no later than the last one reported, so the
  // reported counts never fall.
  if (index >= total_ || (last_ && *last_ >= index)) return {};
  return made(index);
}

Status WalkReports::again() {
  if (!last_) return through(0);
  return made(*last_);
}

Status WalkReports::keep_up() {
  // Repeats the last report only once report_again_after has passed since it was made, or at once
  // when none has been made.
  if (last_ && std::chrono::steady_clock::now() - last_at_ < report_again_after) return {};
  return again();
}

Result<std::vector<Line>> block_lines(const PreparedBlock& block, const Dataset& dataset,
                                      std::optional<std::uint64_t> record) {
  RecordSource source;
  if (record) {
    // Both the record index and the row it names are checked, since record_number and column_value
    // index without checking.
    if (*record >= dataset.records.size() || dataset.records[*record] >= dataset.rows.size()) {
      return Error::message(fmt::format("record {} is out of range", {*record}));
    }
    source = RecordSource{&dataset, dataset.records[*record], &block.columns};
  }
  // The size is measured before rendering, so an oversized text is refused before its memory is
  // taken.
  if (block.template_.rendered_size(source) > model::max_block_text) {
    return Error::message(fmt::format("block {} on record {}: its text comes to more than the {} bytes a block may hold",
                                      {block.block->id, record_number(dataset, record),
                                       std::uint64_t(model::max_block_text)}));
  }
  std::vector<Line> lines = block.template_.render(source, block.block->suppress_empty_lines);
  if (const auto transform = block.block->transform) {
    for (Line& line : lines) line = line.transformed(*transform);
  }
  return lines;
}

std::uint64_t record_number(const Dataset& dataset, std::optional<std::uint64_t> record) {
  // Rows count from 0, so row 0 gives 1, leaving 0 free for no record.
  return record ? dataset.records[*record] + 1 : 0;
}

std::uint64_t template_page_on(const TemplatePages* pages, std::optional<std::uint64_t> record, int side) {
  if (!pages) return 0;
  const std::uint64_t front = pages->front(record);
  // The back page is derived from the front page, not from the record.
  return side == 1 && pages->two_sided ? pages->back(front) : front;
}

bool drawn_on(const Block& block, int side, int sides, std::uint64_t template_page) {
  // Single-sided output draws every block whatever its side.
  const bool on_side = sides == 1 || block.side == Side::Both || (block.side == Side::Front && side == 0) ||
                       (block.side == Side::Back && side == 1);
  return on_side && (!block.page || *block.page == template_page);
}

std::optional<std::string_view> column_value(const ImageRef& ref, const Dataset& dataset,
                                             std::optional<std::uint64_t> record) {
  if (!record) return std::nullopt;
  return dataset.get(dataset.rows[dataset.records[*record]], ref.column);
}

ImageChoice choose_picture_name(const PreparedBlock& block, std::span<const Line> lines, const Dataset& dataset,
                                std::optional<std::uint64_t> record, image::PatternCache& patterns) {
  const ImageRef& ref = *block.block->image;
  // A picture chosen by text is named from the block's flattened lines without a column value;
  // otherwise from the column value with empty text.
  if (image::by_text(ref)) return image::name_for(ref, std::nullopt, image::flatten(lines), &patterns);
  return image::name_for(ref, column_value(ref, dataset, record), "", &patterns);
}

image::Selection choose_picture(const PreparedBlock& block, std::span<const Line> lines, const Dataset& dataset,
                                std::optional<std::uint64_t> record, image::PatternCache& patterns) {
  image::Selection chosen{choose_picture_name(block, lines, dataset, record, patterns), std::nullopt};
  // An empty name leaves the path unset, which the picture pass treats as a missing picture.
  if (!chosen.choice.name.empty()) chosen.path = image::resolve(block.block->image->folder, chosen.choice.name);
  return chosen;
}

std::string barcode_payload(std::span<const Line> lines) {
  std::string payload;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Line feeds go only between lines: "A" and "B" give "A\nB", with no trailing feed.
    if (i > 0) payload += '\n';
    for (const Piece& piece : lines[i].pieces) payload += piece.text;
  }
  return payload;
}

}  // namespace corvane::job
