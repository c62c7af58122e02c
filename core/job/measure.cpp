// The measuring pass: the text work of the drawing pass without drawing, so
// that every face can be embedded with exactly the glyphs the pages show.
#include <algorithm>
#include <unordered_map>

#include "core/barcode.hpp"
#include "core/job/passes.hpp"
#include "core/job/workers.hpp"

namespace corvane::job {

namespace {

// While the pass runs, a face's characters stand in a flat table by glyph id:
// every shaped character lands in one, which a tree would make slow.
using CharTable = std::vector<char32_t>;
constexpr char32_t no_char = char32_t(-1);

// The faces the blocks use, each once, by key: a face is a slot, and each
// font of each block's shaper points to its slot. The same for every thread,
// whose faces are copies in the same order.
struct FaceSlots {
  std::vector<FontKey> keys;
  std::vector<std::vector<std::uint32_t>> of_block;  // by block, then shaper font

  // Blocks share their faces: each face is looked for among the keys once,
  // since a key compares its path name by name.
  explicit FaceSlots(std::span<const PreparedBlock> blocks) {
    std::unordered_map<const Font*, std::uint32_t> known;
    for (const PreparedBlock& block : blocks) {
      std::vector<std::uint32_t>& slots = of_block.emplace_back();
      for (const SharedFont& font : block.shaper.fonts) {
        const auto [at, first] = known.try_emplace(font.get());
        if (first) {
          const auto found = std::find(keys.begin(), keys.end(), font->key);
          at->second = std::uint32_t(found - keys.begin());
          if (found == keys.end()) keys.push_back(font->key);
        }
        slots.push_back(at->second);
      }
    }
  }
};

// Each face's table, filled in the order the glyphs were shaped: a glyph
// reached by two characters keeps the later one.
class Collector {
public:
  explicit Collector(std::size_t faces) : tables_(faces) {}

  void add(std::uint32_t slot, std::uint16_t gid, char32_t ch) {
    CharTable& table = tables_[slot];
    if (table.empty()) table.assign(std::size_t(1) << 16, no_char);
    table[gid] = ch;
  }

  // Only faces with glyphs appear.
  UsedGlyphs used(const std::vector<FontKey>& keys) const {
    UsedGlyphs used;
    for (std::size_t slot = 0; slot < tables_.size(); ++slot) {
      const CharTable& table = tables_[slot];
      if (table.empty()) continue;
      GlyphChars& glyphs = used[keys[slot]];
      for (std::size_t gid = 0; gid < table.size(); ++gid) {
        if (table[gid] != no_char) glyphs.emplace_hint(glyphs.end(), std::uint16_t(gid), table[gid]);
      }
    }
    return used;
  }

private:
  std::vector<CharTable> tables_;
};

// The glyphs of a barcode's human-readable line, which the drawing pass sets
// in the barcode block's fonts; none when the payload does not encode, which
// the drawing pass reports.
void add_readable_glyphs(const Block& block, const std::vector<Line>& lines, const Shaper& shaper,
                         std::vector<Warning>& scratch, std::vector<ShapedGlyph>& glyphs) {
  std::optional<std::string> text = barcode::readable_line(block, barcode_payload(lines));
  if (!text) return;
  // The line shrinks to fit, so every glyph it shapes is shown. Shaping reads
  // neither the box nor the size, so the barcode block stands in for the
  // line's own.
  fit::append_shaped_glyphs(block, barcode::line_of(std::move(*text)), shaper, scratch, glyphs);
}

// A glyph a face shows, with the character it stands for.
struct Shown {
  std::uint32_t slot = 0;
  std::uint16_t gid = 0;
  char32_t ch = 0;
};

// The placements measured as one piece of work: enough to outweigh handing
// it over, few enough that progress reports keep coming.
constexpr std::size_t placements_per_piece = 256;

// What one thread measures with, kept from piece to piece. A piece lists a
// glyph only when its character differs from the one the piece last listed
// for it: applied in order, the rest would write what the table holds.
class PieceMeasurer {
public:
  explicit PieceMeasurer(const FaceSlots& slots) : slots_(slots), last_(slots.keys.size()) {}

  // The glyphs the placements [first, end) show, in the order they are shaped.
  std::vector<Shown> measure(const Placements& placements, std::size_t first, std::size_t end,
                             std::span<const PreparedBlock> blocks, const Dataset& dataset, SheetRange sheets) {
    std::vector<Shown> shown;
    for (std::size_t i = first; i < end; ++i) {
      const Placement& placement = placements[i];
      if (placement.sheet < sheets.start || placement.sheet >= sheets.end) continue;
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const PreparedBlock& block = blocks[b];
        if (block.block->image) continue;
        const auto lines = block_lines(block, dataset, placement.record);
        if (!lines) continue;
        scratch_.clear();
        glyphs_.clear();
        // Only text under the error policy can fail to fit and so show
        // nothing; any other shows every glyph it shapes, wherever the lines
        // fall.
        if (!std::holds_alternative<Overflow::Error>(block.block->overflow.kind)) {
          fit::append_shaped_glyphs(*block.block, *lines, block.shaper, scratch_, glyphs_);
        } else if (const auto fitted = fit::fit(*block.block, *lines, block.shaper, scratch_)) {
          glyphs_ = fitted->glyphs;
        }
        if (block.block->barcode) add_readable_glyphs(*block.block, *lines, block.shaper, scratch_, glyphs_);
        add_shown(shown, slots_.of_block[b], glyphs_);
      }
    }
    for (const Shown& glyph : shown) last_[glyph.slot][glyph.gid] = no_char;
    return shown;
  }

private:
  void add_shown(std::vector<Shown>& shown, const std::vector<std::uint32_t>& slots,
                 const std::vector<ShapedGlyph>& glyphs) {
    for (const ShapedGlyph& glyph : glyphs) {
      const std::uint32_t slot = slots[glyph.font];
      CharTable& last = last_[slot];
      if (last.empty()) last.assign(std::size_t(1) << 16, no_char);
      if (last[glyph.gid] == glyph.ch) continue;
      last[glyph.gid] = glyph.ch;
      shown.push_back(Shown{slot, glyph.gid, glyph.ch});
    }
  }

  const FaceSlots& slots_;
  std::vector<CharTable> last_;  // by slot: the character last listed for each glyph in this piece
  std::vector<Warning> scratch_;
  std::vector<ShapedGlyph> glyphs_;
};

}  // namespace

Result<UsedGlyphs> measure(const Placements& placements, std::span<const PreparedBlock> blocks,
                           const Dataset& dataset, SheetRange sheets, const ProgressFn& progress, Workers& workers,
                           std::span<const std::vector<PreparedBlock>> other_threads) {
  const FaceSlots slots(blocks);
  Collector collector(slots.keys.size());
  const ThreadBlocks threads{blocks, other_threads};
  const std::size_t pieces = (placements.size() + placements_per_piece - 1) / placements_per_piece;
  std::vector<PieceMeasurer> measurers(threads_used(workers, threads.threads(), pieces), PieceMeasurer(slots));
  const auto piece_end = [&](std::size_t p) { return std::min(placements.size(), (p + 1) * placements_per_piece); };
  WalkReports reports(progress, "measuring", placements.size());
  // A piece of many blocks may take long: the last report is made again
  // meanwhile, which makes the pieces on a thread of their own even when the
  // job has one.
  const auto keep_up = [&] { return reports.keep_up(); };
  Status status = run_in_order<std::vector<Shown>>(
      workers, pieces, unsigned(measurers.size()), 4 * measurers.size(),
      [&](unsigned thread, std::size_t p) {
        return measurers[thread].measure(placements, p * placements_per_piece, piece_end(p), threads.of(thread),
                                         dataset, sheets);
      },
      [&](std::size_t p, std::vector<Shown> shown) -> Status {
        // The reports a walk over the piece would have made before its
        // placements, so that a refusal stops at the same one.
        if (Status reported = reports.before(piece_end(p)); !reported) return reported;
        for (const Shown& glyph : shown) collector.add(glyph.slot, glyph.gid, glyph.ch);
        return {};
      },
      keep_up);
  if (!status) return std::move(status).error();
  return collector.used(slots.keys);
}

}  // namespace corvane::job
