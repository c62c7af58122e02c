/*
 * Turns a block's fitted text into PDF content-stream operators. font_positions maps each block
 * shaper's faces to embedded fonts once for a list of blocks, and append_block_transform moves the
 * coordinate system to the block's corner, with any rotation. append_text fits the lines, reports
 * fitting warnings under the cell's record, strokes underlines, then writes each line through a
 * TextState that emits font, colour and rise only when they change.
 */
#include "core/job/draw_text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "core/pdf/content.hpp"

namespace corvane::job {

namespace {

// Rotation, letter spacing or origin shifts smaller than this count as zero, and no operator is
// written for them.
constexpr double negligible = 1e-9;

// Fitting names record 0 in what it reports about the text's box.
void push_fitting_warnings(std::vector<Warning>& scratch, std::uint64_t record, Warnings& warnings) {
  // Only the three kinds that carry a record are stamped with the cell's; every warning, stamped
  // or not, then joins the job's list in fitting order.
  for (Warning& warning : scratch) {
    if (auto* shrunk = std::get_if<Warning::Shrunk>(&warning.kind)) shrunk->record = record;
    if (auto* clipped = std::get_if<Warning::Clipped>(&warning.kind)) clipped->record = record;
    if (auto* overflows = std::get_if<Warning::Overflows>(&warning.kind)) overflows->record = record;
    warnings.push(std::move(warning));
  }
}

void append_underlines(std::string& out, const Fitted& fitted, const Shaper& shaper) {
  for (const LaidLine& line : fitted.lines) {
    for (const Run& run : line.runs) {
      if (!run.underline || !(run.width > 0)) continue;
      const Font& face = *shaper.fonts[run.font];
      const double x0 = line.x + run.x;
      // The underline position is per unit of font size; line.y grows downward, so it is
      // subtracted to reach the block's y-upward space.
      const double y = face.underline_position * run.size - line.y;
      out += "q\n";
      pdf::append_stroke_color(out, run.color);
      // Thickness scales with the run's size but never drops below 0.2.
      pdf::append_ops(out, "\n{} w\n{} {} m {} {} l S\nQ\n",
                      {std::max(run.size * face.underline_thickness, 0.2), x0, y, x0 + run.width, y});
    }
  }
}

// Font and colour are written only when they change, within one block.
class TextState {
public:
  explicit TextState(const TextFonts& fonts) : fonts_(fonts) {}

  void append_run(std::string& out, const Run& run) {
    const std::optional<std::size_t> position = fonts_.positions[run.font];
    // A face the file does not embed draws nothing for this run.
    if (!position) return;
    const EmbeddedFont& font = fonts_.embedded[*position];
    if (!has_font_ || *position != font_ || run.size != size_) {
      out += '/';
      out += font.name;
      out += ' ';
      pdf::append_num(out, run.size);
      out += " Tf\n";
      has_font_ = true;
      font_ = *position;
      size_ = run.size;
    }
    // Colour is compared by value with the previous run's; the pointer stays valid because the
    // fitted text outlives this state.
    if (!color_ || !(run.color == *color_)) {
      pdf::append_fill_color(out, run.color);
      out += '\n';
      color_ = &run.color;
    }
    const auto code = [&](std::uint16_t gid) {
      const auto found = font.glyph_map.find(gid);
      // A glyph id missing from the font's map is written as code 0.
      return found == font.glyph_map.end() ? std::uint16_t(0) : found->second;
    };
    const std::span<const GlyphItem> glyphs(run.glyphs);
    // A mark raised or lowered on its letter is shown with text rise of its
    // own: a text array moves glyphs only along the line.
    for (std::size_t first = 0; first < glyphs.size();) {
      const float rise = glyphs[first].rise;
      std::size_t end = first + 1;
      while (end < glyphs.size() && glyphs[end].rise == rise) ++end;
      if (rise != rise_) pdf::append_ops(out, "{} Ts\n", {rise * run.size});
      rise_ = rise;
      pdf::append_tj_array(out, glyphs.subspan(first, end - first), code);
      out += '\n';
      first = end;
    }
    // Each run ends back on the baseline, so the next run or line needs no rise of its own.
    if (rise_ != 0) out += "0 Ts\n";
    rise_ = 0;
  }

private:
  const TextFonts& fonts_;
  bool has_font_ = false;
  std::size_t font_ = 0;
  double size_ = 0;
  float rise_ = 0;
  const Color* color_ = nullptr;  // of an earlier run of the same fitted text
};

}  // namespace

std::vector<FontPositions> font_positions(std::span<const PreparedBlock> blocks, const FileFonts& fonts) {
  std::unordered_map<const Font*, std::optional<std::size_t>> known;
  std::vector<FontPositions> per_block;
  per_block.reserve(blocks.size());
  for (const PreparedBlock& block : blocks) {
    FontPositions& positions = per_block.emplace_back();
    positions.reserve(block.shaper.fonts.size());
    for (const SharedFont& font : block.shaper.fonts) {
      // A new face gets an empty entry and is looked up only once; a face missing from the index
      // stays empty for every later block.
      const auto [at, first] = known.try_emplace(font.get());
      if (first) {
        const auto found = fonts.index.find(font->key);
        if (found != fonts.index.end()) at->second = found->second;
      }
      positions.push_back(at->second);
    }
  }
  return per_block;
}

void append_block_transform(std::string& out, const Block& block, double ox, double oy, double cell_x,
                            double instance_top) {
  pdf::append_ops(out, "1 0 0 1 {} {} cm\n", {cell_x + block.rect.x, instance_top - block.rect.y});
  if (std::fabs(block.rotation_deg) > negligible) {
    const double a = block.rotation_deg * std::numbers::pi / 180;
    pdf::append_ops(out, "{} {} {} {} 0 0 cm\n", {std::cos(a), std::sin(a), -std::sin(a), std::cos(a)});
  }
  // When the layout origin differs from the placing block, as for a barcode's text line, the shift
  // comes after rotation. Layout y 20 against a block at y 10 moves the content 10 down.
  if (std::fabs(ox - block.rect.x) > negligible || std::fabs(oy - block.rect.y) > negligible) {
    pdf::append_ops(out, "1 0 0 1 {} {} cm\n", {ox - block.rect.x, -(oy - block.rect.y)});
  }
}

Status append_text(std::string& out, const Block& drawn, const std::vector<Line>& lines, const TextFonts& fonts,
                   const Block& placing, const CellPlace& cell, Warnings& warnings) {
  std::vector<Warning> scratch;
  const std::optional<Fitted> fitted = fit::fit(drawn, lines, fonts.shaper, scratch, fit::FitDetail::Drawing);
  push_fitting_warnings(scratch, cell.record, warnings);
  // Warnings are pushed first, so they are reported even when fitting fails.
  if (!fitted) return Error{Error::TextOverflow{drawn.id, cell.record}};
  if (fitted->shrunk) {
    warnings.push(Warning{Warning::Shrunk{drawn.id, cell.record, fitted->size, fitted->final_size}});
  }
  // With no laid-out lines, nothing is written, not even q and Q.
  if (fitted->lines.empty()) return {};

  out += "q\n";
  append_block_transform(out, placing, drawn.rect.x, drawn.rect.y, cell.x, cell.top);
  // Underlines are stroked before BT because path operators are not allowed inside a text object.
  append_underlines(out, *fitted, fonts.shaper);
  out += "BT\n";
  if (std::fabs(drawn.letter_spacing) > negligible) pdf::append_ops(out, "{} Tc\n", {drawn.letter_spacing});
  TextState state(fonts);
  for (const LaidLine& line : fitted->lines) {
    // Each line sets the text matrix absolutely, so only the font, colour and rise state carries
    // over between lines.
    pdf::append_ops(out, "1 0 0 1 {} {} Tm\n", {line.x, -line.y});
    for (const Run& run : line.runs) state.append_run(out, run);
  }
  out += "ET\nQ\n";
  return {};
}

}  // namespace corvane::job
