/*
 * Builds the live picture of the shown text and barcode blocks. For each block on the viewed side
 * and template page, memo_for keeps a memo in the application's cache. It lays the block out again
 * only when the block, with position and rotation cleared, or the data row differs. lay_out
 * renders the block's template text, then either makes barcode bars or fits the text with the
 * core's fitter into runs. place copies each memo onto the block's current corner and rotation.
 * lay_out_ahead walks the same path but places nothing, so it only fills the cache.
 */
#include "gui/canvas/live_layout.hpp"

#include <algorithm>
#include <cmath>

#include "core/barcode.hpp"
#include "core/fit.hpp"
#include "core/job/job.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "gui/app/app.hpp"
#include "gui/colour_management.hpp"
#include "gui/preview_fonts.hpp"

namespace corvane::canvas {

namespace {

// The data row the live text is filled from: only for a record that exists.
std::optional<std::size_t> shown_row(const Dataset& dataset, std::uint64_t record) {
  // Both indices are checked, so a record number past the records, or a record naming a row past
  // the rows, gives no row.
  if (record >= dataset.records.size()) return std::nullopt;
  const std::size_t row = dataset.records[record];
  if (row >= dataset.rows.size()) return std::nullopt;
  return row;
}

std::uint8_t channel(double value) {
  // Clamps to [0, 1] and then rounds to 0..255; for example, 0.5 gives 127.5, which rounds to 128.
  return static_cast<std::uint8_t>(std::min(std::round(std::clamp(value, 0.0, 1.0) * 255), 255.0));
}

bool shown_now(const App& app, const Block& block, std::uint64_t template_page) {
  // Image blocks get no live layout; only the proof shows them.
  if (block.image) return false;
  const Project& project = app.doc.project;
  // In duplex output, a block tied to one side shows only while that side is viewed; Side::Both,
  // or duplex off, passes this check.
  if (project.output.duplex != Duplex::Off && block.side != Side::Both &&
      static_cast<int>(block.side) != app.side) {
    return false;
  }
  // A block with no page shows on every template page.
  return !block.page || *block.page == template_page;
}

Result<SharedFont> block_font(FontDb& fonts, const FontRef& ref) {
  // A file font is loaded by path and face index; otherwise the family is loaded by name with both
  // flags off.
  if (const auto* file = std::get_if<FontRef::File>(&ref.kind)) return fonts.load_file(file->path, file->index);
  return fonts.load_family_styled(std::get<FontRef::Family>(ref.kind).name, false, false);
}

std::vector<Line> rendered_lines(const Block& block, const Template& parsed, const Dataset* dataset,
                                 std::optional<std::size_t> row) {
  RecordSource source;
  if (row) {
    source.dataset = dataset;
    source.row = *row;
  } else {
    // With no row, placeholders render as their names; add_fitted_runs then marks runs from fields
    // for highlighting.
    source.names = true;
  }
  std::vector<Line> lines = parsed.render(source, block.suppress_empty_lines);
  if (block.transform) {
    for (Line& line : lines) line = line.transformed(*block.transform);
  }
  return lines;
}

std::optional<LiveBarcode> barcode_of(const Block& block, const std::vector<Line>& lines) {
  std::string payload;
  // Lines are joined with newlines, and each line's pieces are joined with nothing between them.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) payload += '\n';
    for (const Piece& piece : lines[i].pieces) payload += piece.text;
  }
  auto rendered = barcode::render_block(block, payload);
  if (!rendered) return std::nullopt;
  // The bars stay in block coordinates; the corner and rotation stay 0 until place sets them.
  LiveBarcode live{{}, 0, 0, block.rect.width, block.rect.height, 0, live_colour(block.color)};
  live.bars = std::move(rendered->barcode.bars);
  return live;
}

// The next `count` characters of `text` from byte `pos`.
std::string take_chars(std::string_view text, std::size_t& pos, std::size_t count) {
  const std::size_t start = pos;
  // pos is shared with the caller, so successive calls walk through one line; if the text ends
  // early, fewer than count characters come back.
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) (void)utf8::next(text, pos);
  return std::string(text.substr(start, pos - start));
}

std::string_view fallback_family(const Font& face) {
  // Bold is checked first, so a bold italic face falls back to the bold family.
  if (face.bold) return "preview-bold";
  if (face.italic) return "preview-italic";
  return platform::proportional;
}

// The toolkit sets every character at its own advance, which would put a
// mark beside its letter: a run with marks is painted as the stretches of
// letters between them and each mark on its own, where the layout puts it.
void split_at_marks(std::vector<LiveRun>& out, const LiveRun& whole, const Run& run, const Font& face,
                    double letter_spacing) {
  LiveRun letters = whole;
  letters.text.clear();
  const auto flush = [&] {
    if (!letters.text.empty()) out.push_back(letters);
    letters.text.clear();
  };
  std::size_t pos = 0;
  double pen = 0;
  for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
    const GlyphItem& glyph = run.glyphs[k];
    const std::size_t start = pos;
    const char32_t ch = utf8::next(whole.text, pos);
    // For example, size 10, advance 0.5 em and spacing 1 give own = 6; an adjust of 0.2 gives step
    // = 8.
    const double own = run.size * face.glyph(ch).value_or(Glyph{}).advance + letter_spacing;
    const double step = own + run.size * glyph.adjust;
    if (glyph.mark) {
      flush();
      LiveRun mark = whole;
      mark.text = whole.text.substr(start, pos - start);
      mark.x = whole.x + pen;
      // Baselines grow downward from the block's top, so subtracting rise × size lifts the mark.
      mark.baseline = whole.baseline - glyph.rise * run.size;
      // Width 0 keeps the painter from stretching the mark, and dropping the underline keeps it
      // from drawing a second underline.
      mark.width = 0;
      mark.underline = false;
      out.push_back(std::move(mark));
    } else {
      if (letters.text.empty()) {
        // Each new stretch of letters starts at the current pen, with its width counted afresh.
        letters.x = whole.x + pen;
        letters.width = 0;
      }
      letters.text.append(whole.text, start, pos - start);
      // A letter under marks ends at its own advance: its step goes to its
      // first mark.
      const bool marks_follow = k + 1 < run.glyphs.size() && run.glyphs[k + 1].mark;
      letters.width += marks_follow ? own : step;
    }
    pen += step;
  }
  // The last stretch of letters is still pending here.
  flush();
}

void add_fitted_runs(LiveBlockMemo& memo, const std::vector<Line>& lines, const Shaper& shaper) {
  std::vector<Warning> ignored;
  // Fitting warnings are dropped; if the fit fails, the memo keeps no runs.
  const auto fitted = fit::fit(memo.block, lines, shaper, ignored);
  if (!fitted) return;
  for (const LaidLine& line : fitted->lines) {
    // Runs take the line's characters in order, one per glyph, so pos restarts at each line.
    std::size_t pos = 0;
    for (const Run& run : line.runs) {
      const SharedFont& face = fitted->fonts[run.font];
      LiveRun live;
      live.text = take_chars(line.text, pos, run.glyphs.size());
      live.x = line.x + run.x;
      live.baseline = line.y;
      live.block_width = memo.block.rect.width;
      live.block_height = memo.block.rect.height;
      live.size = run.size;
      live.ascent = face->ascent;
      live.descent = face->descent;
      live.width = run.width;
      live.colour = live_colour(run.color);
      live.underline = run.underline;
      // Only placeholder runs are highlighted, and only when no data row is shown.
      live.highlight = !memo.row && run.from_field;
      if (std::ranges::any_of(run.glyphs, &GlyphItem::mark)) {
        split_at_marks(memo.runs, live, run, *face, memo.block.letter_spacing);
      } else {
        memo.runs.push_back(std::move(live));
      }
      // Keeps faces parallel to runs: every run just added, whether whole or split at marks, gets
      // this face; place indexes faces by run.
      memo.faces.resize(memo.runs.size(), face);
    }
  }
}

std::size_t character_count(const std::vector<Line>& lines) {
  std::size_t count = 0;
  for (const Line& line : lines) {
    // Counts characters, not bytes, for the comparison with live_text_limit.
    for (const Piece& piece : line.pieces) count += utf8::length(piece.text);
  }
  return count;
}

// The block as its layout sees it: where it sits and how it is turned change
// nothing inside it.
Block upright_at_origin(const Block& block) {
  Block key = block;
  key.rect.x = 0;
  key.rect.y = 0;
  key.rotation_deg = 0;
  return key;
}

LiveBlockMemo lay_out(FontDb& fonts, Block key, const Dataset* dataset, std::optional<std::size_t> row) {
  // A font that fails to load still leaves an empty memo cached, so loading is not tried again
  // until the block or row changes.
  LiveBlockMemo memo{std::move(key), row, {}, {}, {}};
  const Block& block = memo.block;
  auto font = block_font(fonts, block.font);
  if (!font) return memo;
  const Template parsed = text::parse(block.text);
  Shaper shaper(*font, {});
  // Span fonts go to the shaper before the lines are fitted.
  job::register_span_fonts(shaper, block, parsed, fonts);
  const std::vector<Line> lines = rendered_lines(block, parsed, dataset, row);
  // Barcode blocks never get runs; text over live_text_limit gets neither runs nor bars, so only
  // the proof shows it.
  if (block.barcode) {
    memo.barcode = barcode_of(block, lines);
  } else if (character_count(lines) <= live_text_limit) {
    add_fitted_runs(memo, lines, shaper);
  }
  return memo;
}

const LiveBlockMemo& memo_for(App& app, std::size_t index, const Block& block, const Dataset* dataset,
                              std::optional<std::size_t> row) {
  auto& memos = app.live_layout.blocks;
  // A resize keeps memos by index; a memo left at an index whose block changed fails the
  // comparison below and is laid out again.
  if (memos.size() != app.doc.project.blocks.size()) memos.resize(app.doc.project.blocks.size());
  std::optional<LiveBlockMemo>& memo = memos[index];
  Block key = upright_at_origin(block);
  // A moved or turned block matches its memo, since the key has those cleared, so only an edit to
  // the content or a change of row lays it out again.
  if (!memo || memo->block != key || memo->row != row) memo = lay_out(app.fonts, std::move(key), dataset, row);
  return *memo;
}

// The memo placed on the block where it is now, in the families usable now.
void place(LiveLayout& out, App& app, platform::Host& host, const LiveBlockMemo& memo, const Block& block,
           std::size_t index) {
  for (std::size_t i = 0; i < memo.runs.size(); ++i) {
    LiveRun run = memo.runs[i];
    const Font& face = *memo.faces[i];
    // The family is asked for afresh every frame, with a fallback chosen by the face's style.
    run.family = preview_fonts::register_font(app.preview_fonts, host, face, fallback_family(face));
    run.block_x = block.rect.x;
    run.block_y = block.rect.y;
    run.rotation = block.rotation_deg;
    // The block index lets each run and bar be traced back to its project block.
    run.block = index;
    out.runs.push_back(std::move(run));
  }
  if (memo.barcode) {
    LiveBarcode barcode = *memo.barcode;
    barcode.block_x = block.rect.x;
    barcode.block_y = block.rect.y;
    barcode.rotation = block.rotation_deg;
    barcode.block = index;
    out.barcodes.push_back(std::move(barcode));
  }
}

}  // namespace

Rgba live_colour(const Color& colour) {
  return std::visit(
      [](const auto& c) -> Rgba {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Color::Gray>) {
          // A gray level fills all three channels.
          return {channel(c.g), channel(c.g), channel(c.g), 255};
        } else if constexpr (std::is_same_v<C, Color::Rgb>) {
          return {channel(c.r), channel(c.g), channel(c.b), 255};
        } else {
          // As the rasterised pages show it, so live text matches its proof.
          const auto rgb = colour_management::cmyk_to_srgb8(c.c, c.m, c.y, c.k);
          return {rgb[0], rgb[1], rgb[2], 255};
        }
      },
      colour.kind);
}

namespace {

// Calls `use(index, memo)` for every block shown on the instance now (with
// `only_dragged`, `dragged_block` alone), laid out for the record shown.
template <class Use>
void lay_out_shown(App& app, bool only_dragged, std::size_t dragged_block, Use use) {
  const Dataset* dataset = app.dataset ? &*app.dataset : nullptr;
  std::optional<std::size_t> row;
  if (app.data_preview) {
    // With data preview on, a missing dataset or an unusable record leaves no row, and the return
    // below shows nothing at all.
    if (dataset) row = shown_row(*dataset, app.record);
    if (!row) return;
  }

  const std::uint64_t template_page = app.template_page_for_record();
  const auto& blocks = app.doc.project.blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    // The block being edited in place is skipped, so its live text does not sit under the editor.
    if (app.inline_edit && app.inline_edit->block == i) continue;
    if (only_dragged && i != dragged_block) continue;
    if (!shown_now(app, block, template_page)) continue;
    // memo_for may lay the block out here, which is the costly step.
    use(i, memo_for(app, i, block, dataset, row));
  }
}

}  // namespace

LiveLayout layout_blocks(App& app, platform::Host& host, bool only_dragged, std::size_t dragged_block) {
  LiveLayout out;
  lay_out_shown(app, only_dragged, dragged_block, [&](std::size_t i, const LiveBlockMemo& memo) {
    place(out, app, host, memo, app.doc.project.blocks[i], i);
  });
  return out;
}

void lay_out_ahead(App& app) {
  // The empty callback leaves only memo_for's side effect: the cache is filled.
  lay_out_shown(app, false, 0, [](std::size_t, const LiveBlockMemo&) {});
}

}  // namespace corvane::canvas
