// The drawing pass: the pages of one output file, cell by cell, with the
// cut guides and crop marks of every sheet.
#include <cmath>
#include <limits>
#include <memory>

#include "core/format.hpp"
#include "core/job/draw_symbols.hpp"
#include "core/job/passes.hpp"
#include "core/job/workers.hpp"
#include "core/marks.hpp"
#include "core/pdf/content.hpp"

namespace corvane::job {

namespace {

struct Point {
  double x = 0;
  double y = 0;
};

// Where the cells of a sheet lie on its pages, in page space (y upward).
struct PageGeometry {
  const Grid& grid;
  Duplex duplex;
  Size page;

  // The lower-left corner of a cell; a back side mirrors the sheet about the
  // edge it turns over.
  Point cell(std::uint64_t col, std::uint64_t row, int side) const {
    Point at{grid.offset_x + grid.margin_left + double(col) * (grid.cell_w + grid.gap_x),
             grid.sheet_h - (grid.offset_y + grid.margin_top + double(row) * (grid.cell_h + grid.gap_y)) - grid.cell_h};
    if (side == 1 && duplex == Duplex::LongEdge) at.x = page.width - at.x - grid.cell_w;
    if (side == 1 && duplex == Duplex::ShortEdge) at.y = page.height - at.y - grid.cell_h;
    return at;
  }

  // Crop marks run free only along the outer edges of the grid as this side
  // shows it.
  FreeSpace free_space(std::uint64_t col, std::uint64_t row, int side) const {
    const std::uint64_t j = side == 1 && duplex == Duplex::LongEdge ? grid.cols - 1 - col : col;
    const std::uint64_t r = side == 1 && duplex == Duplex::ShortEdge ? grid.rows - 1 - row : row;
    constexpr double open = std::numeric_limits<double>::infinity();
    return FreeSpace{j == 0 ? open : 0, j == grid.cols - 1 ? open : 0, r == grid.rows - 1 ? open : 0,
                     r == 0 ? open : 0};
  }
};

// One sheet as a thread drew it: its pages, compressed, the instances on it,
// the warnings of its cells, and a failure with the placement it stopped at.
struct DrawnSheet {
  std::vector<pdf::Stream> pages;
  std::uint64_t instances = 0;
  Warnings warnings{.items = {}, .suppressed = 0, .cap = std::numeric_limits<std::uint64_t>::max()};
  Status status;
  std::size_t stopped_at = 0;  // the failing placement; the sheet's end when none failed
};

// Draws sheets one at a time on one thread, with the blocks and compiled
// patterns of that thread.
class Drawer {
public:
  Drawer(const DrawInput& input, std::span<const PreparedBlock> blocks, image::PatternCache& patterns)
      : input_(input),
        blocks_(blocks),
        patterns_(patterns),
        geometry_{input.plan.grid, input.project.output.duplex, input.project.layout.oriented_sheet()},
        sides_(input.project.output.duplex == Duplex::Off ? 1 : 2),
        positions_(font_positions(blocks, input.fonts)) {}

  // The sheet's cells, then its marks over all the instances, and its pages
  // compressed at once, so that no page waits uncompressed.
  DrawnSheet draw(std::uint64_t sheet) {
    DrawnSheet drawn;
    warnings_ = &drawn.warnings;
    const std::size_t end = input_.plan.first_on_sheet(sheet + 1);
    for (std::size_t i = input_.plan.first_on_sheet(sheet); i < end; ++i) {
      ++drawn.instances;
      for (int side = 0; side < sides_; ++side) {
        if (Status status = draw_cell(input_.plan.placements[i], side); !status) {
          drawn.status = std::move(status);
          drawn.stopped_at = i;
          for (std::string& page : pages_) page.clear();
          return drawn;
        }
      }
    }
    drawn.stopped_at = end;
    for (int side = 0; side < sides_; ++side) {
      std::string& page = pages_[side];
      append_marks(page, side);
      drawn.pages.push_back(pdf::flate_stream(pdf::Dict(), page));
      page.clear();
    }
    return drawn;
  }

private:
  Status draw_cell(const Placement& placement, int side) {
    std::string& page = pages_[side];
    const Point at = geometry_.cell(placement.col, placement.row, side);
    const double top = at.y + input_.instance.height;
    const std::uint64_t template_page = template_page_on(input_.template_pages, placement.record, side);
    if (input_.template_pages) append_template_form(page, at, template_page);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const PreparedBlock& block = blocks_[b];
      if (!drawn_on(*block.block, side, sides_, template_page)) continue;
      auto lines = block_lines(block, input_.dataset, placement.record);
      if (!lines) return std::move(lines).error();
      const CellPlace cell{at.x, top, record_number(input_.dataset, placement.record)};
      if (Status status = draw_block(page, b, *lines, placement.record, cell); !status) return status;
    }
    return {};
  }

  Status draw_block(std::string& page, std::size_t b, const std::vector<Line>& lines,
                    std::optional<std::uint64_t> record, const CellPlace& cell) {
    const PreparedBlock& block = blocks_[b];
    if (block.block->image) {
      if (const EmbeddedPicture* picture = embedded_picture(block, lines, record)) {
        append_picture(page, *block.block, *picture, cell);
      }
      return {};
    }
    const TextFonts fonts{block.shaper, positions_[b], input_.fonts.fonts};
    if (block.block->barcode) return append_barcode(page, *block.block, lines, fonts, cell, *warnings_);
    return append_text(page, *block.block, lines, fonts, *block.block, cell, *warnings_);
  }

  // The picture the block chooses for the cell, when the picture pass embedded
  // it; the picture pass reported any other.
  const EmbeddedPicture* embedded_picture(const PreparedBlock& block, const std::vector<Line>& lines,
                                          std::optional<std::uint64_t> record) {
    if (!input_.pictures) return nullptr;
    const image::Selection chosen = choose_picture(block, lines, input_.dataset, record, patterns_);
    if (!chosen.path) return nullptr;
    const auto found = input_.pictures->find(*chosen.path);
    return found == input_.pictures->end() ? nullptr : &found->second;
  }

  void append_template_form(std::string& page, Point at, std::uint64_t template_page) const {
    const double bleed = input_.project.bleed;
    pdf::append_ops(page, "q\n{} {} {} {} re W n\n1 0 0 1 {} {} cm\n",
                    {at.x - bleed, at.y - bleed, input_.instance.width + 2 * bleed,
                     input_.instance.height + 2 * bleed, at.x, at.y});
    page += fmt::format("/Tpl{} Do\nQ\n", {template_page});
  }

  void append_marks(std::string& page, int side) const {
    const Grid& grid = input_.plan.grid;
    const OutputConfig& output = input_.project.output;
    for (std::uint64_t row = 0; row < grid.rows; ++row) {
      for (std::uint64_t col = 0; col < grid.cols; ++col) {
        const Point at = geometry_.cell(col, row, side);
        if (output.cut_guides) {
          pdf::append_ops(page, "q\n0.5 G\n0.25 w\n{} {} {} {} re S\nQ\n", {at.x, at.y, grid.cell_w, grid.cell_h});
        }
        if (const auto& crop = output.crop_marks) {
          pdf::append_ops(page, "q\n0 G\n{} w\n", {crop->weight});
          for (const marks::Segment& s : marks::segments(geometry_.free_space(col, row, side), at.x, at.y,
                                                         grid.cell_w, grid.cell_h, crop->offset, crop->length)) {
            pdf::append_ops(page, "{} {} m {} {} l S\n", {s.x0, s.y0, s.x1, s.y1});
          }
          page += "Q\n";
        }
      }
    }
  }

  const DrawInput& input_;
  std::span<const PreparedBlock> blocks_;
  image::PatternCache& patterns_;
  Warnings* warnings_ = nullptr;  // the sheet's being drawn
  PageGeometry geometry_;
  int sides_;
  std::vector<FontPositions> positions_;
  std::string pages_[2];  // the open front and back of the current sheet
};

// Warnings gathered on a sheet's own list, which keeps all but repeats, give
// the list of a job the same items and count as pushing them there at once.
void merge_warnings(Warnings& into, Warnings&& sheet) {
  for (Warning& warning : sheet.items) into.push(std::move(warning));
  into.suppressed += sheet.suppressed;
}

// Sheets waiting to be taken, per thread: enough to keep every thread busy.
constexpr std::size_t sheets_ahead_per_thread = 4;

}  // namespace

// Sheets are drawn on every thread and taken in order on this one, which
// makes the reports a walk over every placement of the plan makes, so that
// the placements of other files count too.
Result<DrawnSheets> draw_sheets(const DrawInput& input, Workers& workers, image::PatternCache& patterns,
                                Warnings& warnings) {
  const SheetRange sheets = input.sheets;
  WalkReports reports(input.progress, "drawing", input.plan.placements.size());
  DrawnSheets drawn;
  if (sheets.start >= sheets.end) {
    if (Status status = reports.to_end(); !status) return std::move(status).error();
    return drawn;
  }
  if (Status status = reports.before(input.plan.first_on_sheet(sheets.start)); !status) {
    return std::move(status).error();
  }

  const ThreadBlocks blocks{input.blocks, input.other_threads};
  const std::uint64_t count = sheets.end - sheets.start;
  // A drawer for each thread the sheets keep busy, not for each the job has:
  // a file of one sheet, in a batch of many, makes one.
  const unsigned threads = threads_used(workers, blocks.threads(), count);
  std::vector<image::PatternCache> caches(threads - 1);
  std::vector<std::unique_ptr<Drawer>> drawers;
  for (unsigned t = 0; t < threads; ++t) {
    drawers.push_back(std::make_unique<Drawer>(input, blocks.of(t), t == 0 ? patterns : caches[t - 1]));
  }
  drawn.instances.assign(count, 0);
  if (!input.page_out) drawn.pages.reserve(count * (input.project.output.duplex == Duplex::Off ? 1 : 2));
  Status status = run_in_order<DrawnSheet>(
      workers, count, threads, sheets_ahead_per_thread * threads,
      [&](unsigned thread, std::size_t k) { return drawers[thread]->draw(sheets.start + k); },
      [&](std::size_t k, DrawnSheet sheet) -> Status {
        // The reports a walk would have made up to the failing placement,
        // which it reports before drawing.
        const std::size_t reached = sheet.status ? sheet.stopped_at : sheet.stopped_at + 1;
        if (Status reported = reports.before(reached); !reported) return reported;
        merge_warnings(warnings, std::move(sheet.warnings));
        if (!sheet.status) return std::move(sheet.status);
        drawn.instances[k] = sheet.instances;
        for (pdf::Stream& page : sheet.pages) {
          if (!input.page_out) {
            drawn.pages.push_back(std::move(page));
          } else if (Status out = input.page_out(std::move(page)); !out) {
            return out;
          }
        }
        return {};
      },
      // A sheet of many blocks may take long: the last report is made again
      // meanwhile, which draws the sheets on a thread of their own even when
      // the job has one.
      [&] { return reports.keep_up(); });
  if (!status) return std::move(status).error();
  if (Status reported = reports.to_end(); !reported) return std::move(reported).error();
  return drawn;
}

}  // namespace corvane::job
