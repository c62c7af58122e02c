// The drawing pass: the pages of one output file, cell by cell, with the
// cut guides and crop marks of every sheet.
#include <cmath>
#include <limits>

#include "core/format.hpp"
#include "core/job/draw_symbols.hpp"
#include "core/job/passes.hpp"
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

class Drawer {
public:
  Drawer(const DrawInput& input, image::PatternCache& patterns, Warnings& warnings)
      : input_(input),
        patterns_(patterns),
        warnings_(warnings),
        geometry_{input.plan.grid, input.project.output.duplex, input.project.layout.oriented_sheet()},
        sides_(input.project.output.duplex == Duplex::Off ? 1 : 2) {
    positions_.reserve(input.blocks.size());
    for (const PreparedBlock& block : input.blocks) positions_.push_back(font_positions(block.shaper, input.fonts));
  }

  Result<DrawnSheets> run() {
    if (Status status = walk(); !status) return std::move(status).error();
    return std::move(drawn_);
  }

private:
  // Every placement of the plan counts towards the reports; only those on
  // this file's sheets, which lie together, are drawn.
  Status walk() {
    const SheetRange sheets = input_.sheets;
    if (sheets.start < sheets.end) drawn_.instances.assign(sheets.end - sheets.start, 0);
    next_sheet_ = sheets.start;
    Status status = walk_sheets(input_.plan, sheets, input_.progress, "drawing",
                                [this](const Placement& placement) { return draw_placement(placement); });
    if (status) finish_sheets_before(sheets.end);
    return status;
  }

  Status draw_placement(const Placement& placement) {
    finish_sheets_before(placement.sheet);
    ++drawn_.instances[placement.sheet - input_.sheets.start];
    for (int side = 0; side < sides_; ++side) {
      if (Status status = draw_cell(placement, side); !status) return status;
    }
    return {};
  }

  Status draw_cell(const Placement& placement, int side) {
    std::string& page = pages_[side];
    const Point at = geometry_.cell(placement.col, placement.row, side);
    const double top = at.y + input_.instance.height;
    const std::uint64_t template_page = template_page_on(input_.template_pages, placement.record, side);
    if (input_.template_pages) append_template_form(page, at, template_page);
    for (std::size_t b = 0; b < input_.blocks.size(); ++b) {
      const PreparedBlock& block = input_.blocks[b];
      if (!drawn_on(*block.block, side, sides_, template_page)) continue;
      const auto lines = block_lines(block, input_.dataset, placement.record);
      if (!lines) return Error::message(fmt::format("record {} is out of range", {*placement.record}));
      const CellPlace cell{at.x, top, record_number(input_.dataset, placement.record)};
      if (Status status = draw_block(page, b, *lines, placement.record, cell); !status) return status;
    }
    return {};
  }

  Status draw_block(std::string& page, std::size_t b, const std::vector<Line>& lines,
                    std::optional<std::uint64_t> record, const CellPlace& cell) {
    const PreparedBlock& block = input_.blocks[b];
    if (block.block->image) {
      if (const EmbeddedPicture* picture = embedded_picture(block, lines, record)) {
        append_picture(page, *block.block, *picture, cell);
      }
      return {};
    }
    const TextFonts fonts{block.shaper, positions_[b], input_.fonts.fonts};
    if (block.block->barcode) return append_barcode(page, *block.block, lines, fonts, cell, warnings_);
    return append_text(page, *block.block, lines, fonts, *block.block, cell, warnings_);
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

  // Completes the pages of every sheet before `sheet`: marks after all the
  // instances, then compressed at once, so that a file's pages never wait
  // uncompressed.
  void finish_sheets_before(std::uint64_t sheet) {
    for (; next_sheet_ < sheet; ++next_sheet_) {
      for (int side = 0; side < sides_; ++side) {
        std::string& page = pages_[side];
        append_marks(page, side);
        drawn_.pages.push_back(pdf::flate_stream(pdf::Dict(), page));
        page.clear();
      }
    }
  }

  const DrawInput& input_;
  image::PatternCache& patterns_;
  Warnings& warnings_;
  PageGeometry geometry_;
  int sides_;
  std::vector<FontPositions> positions_;
  std::string pages_[2];  // the open front and back of the current sheet
  std::uint64_t next_sheet_ = 0;
  DrawnSheets drawn_;
};

}  // namespace

Result<DrawnSheets> draw_sheets(const DrawInput& input, image::PatternCache& patterns, Warnings& warnings) {
  return Drawer(input, patterns, warnings).run();
}

}  // namespace corvane::job
