// The measuring pass: the text work of the drawing pass without drawing, so
// that every face can be embedded with exactly the glyphs the pages show.
#include "core/barcode.hpp"
#include "core/job/passes.hpp"
#include "core/job/workers.hpp"

namespace corvane::job {

namespace {

// While the pass runs, a face's characters stand in a flat table by glyph id:
// every shaped character lands in one, which a tree would make slow.
using CharTable = std::vector<char32_t>;
constexpr char32_t no_char = char32_t(-1);

class Collector {
public:
  // The table of each face of a block's shaper, found once per block rather
  // than by face key for every glyph; a face gets its table at its first
  // glyph, so that only faces with glyphs appear.
  class BlockTables {
  public:
    BlockTables(const Shaper& shaper, Collector& collector)
        : shaper_(shaper), collector_(collector), tables_(shaper.fonts.size()) {}

    void add(std::size_t font, std::uint16_t gid, char32_t ch) { table(font)[gid] = ch; }

  private:
    CharTable& table(std::size_t font) {
      if (!tables_[font]) tables_[font] = &collector_.table(shaper_.fonts[font]->key);
      return *tables_[font];
    }

    const Shaper& shaper_;
    Collector& collector_;
    std::vector<CharTable*> tables_;
  };

  UsedGlyphs used() const {
    UsedGlyphs used;
    for (const auto& [key, table] : faces_) {
      GlyphChars& glyphs = used[key];
      for (std::size_t gid = 0; gid < table.size(); ++gid) {
        if (table[gid] != no_char) glyphs.emplace_hint(glyphs.end(), std::uint16_t(gid), table[gid]);
      }
    }
    return used;
  }

private:
  CharTable& table(const FontKey& key) {
    auto [face, added] = faces_.try_emplace(key);
    if (added) face->second.assign(std::size_t(1) << 16, no_char);
    return face->second;
  }

  std::map<FontKey, CharTable> faces_;
};

// The glyphs of a barcode's human-readable line, which the drawing pass sets
// in the barcode block's fonts; none when the payload does not encode, which
// the drawing pass reports.
std::vector<ShapedGlyph> readable_glyphs(const Block& block, const std::vector<Line>& lines, const Shaper& shaper,
                                         std::vector<Warning>& scratch) {
  std::optional<std::string> text = barcode::readable_line(block, barcode_payload(lines));
  if (!text) return {};
  // The line shrinks to fit, so every glyph it shapes is shown. Shaping reads
  // neither the box nor the size, so the barcode block stands in for the
  // line's own.
  return fit::shaped_glyphs(block, barcode::line_of(std::move(*text)), shaper, scratch);
}

// A glyph a block shows, by the block and its shaper's face: the same on
// every thread, whose faces are copies in the same order.
struct Shown {
  std::uint32_t block = 0;
  std::uint32_t font = 0;
  std::uint16_t gid = 0;
  char32_t ch = 0;
};

// The placements measured as one piece of work: enough to outweigh handing
// it over, few enough that progress reports keep coming.
constexpr std::size_t placements_per_piece = 256;

void add_shown(std::vector<Shown>& shown, std::size_t b, const std::vector<ShapedGlyph>& glyphs) {
  for (const ShapedGlyph& glyph : glyphs) shown.push_back(Shown{std::uint32_t(b), std::uint32_t(glyph.font), glyph.gid, glyph.ch});
}

// The glyphs the placements [first, end) show, in the order they are shaped.
std::vector<Shown> measure_piece(const Placements& placements, std::size_t first, std::size_t end,
                                 std::span<const PreparedBlock> blocks, const Dataset& dataset, SheetRange sheets) {
  std::vector<Shown> shown;
  std::vector<Warning> scratch;
  for (std::size_t i = first; i < end; ++i) {
    const Placement& placement = placements[i];
    if (placement.sheet < sheets.start || placement.sheet >= sheets.end) continue;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const PreparedBlock& block = blocks[b];
      if (block.block->image) continue;
      const auto lines = block_lines(block, dataset, placement.record);
      if (!lines) continue;
      scratch.clear();
      // Only text under the error policy can fail to fit and so show nothing;
      // any other shows every glyph it shapes, wherever the lines fall.
      if (!std::holds_alternative<Overflow::Error>(block.block->overflow.kind)) {
        add_shown(shown, b, fit::shaped_glyphs(*block.block, *lines, block.shaper, scratch));
      } else if (const auto fitted = fit::fit(*block.block, *lines, block.shaper, scratch)) {
        add_shown(shown, b, fitted->glyphs);
      }
      if (block.block->barcode) add_shown(shown, b, readable_glyphs(*block.block, *lines, block.shaper, scratch));
    }
  }
  return shown;
}

}  // namespace

Result<UsedGlyphs> measure(const Placements& placements, std::span<const PreparedBlock> blocks,
                           const Dataset& dataset, SheetRange sheets, const ProgressFn& progress,
                           std::span<const std::vector<PreparedBlock>> other_threads) {
  Collector collector;
  std::vector<Collector::BlockTables> block_glyphs;
  block_glyphs.reserve(blocks.size());
  for (const PreparedBlock& block : blocks) block_glyphs.emplace_back(block.shaper, collector);

  const ThreadBlocks threads{blocks, other_threads};
  const std::size_t pieces = (placements.size() + placements_per_piece - 1) / placements_per_piece;
  const auto piece_end = [&](std::size_t p) { return std::min(placements.size(), (p + 1) * placements_per_piece); };
  Status status = run_in_order<std::vector<Shown>>(
      pieces, threads.threads(), 4 * threads.threads(),
      [&](unsigned thread, std::size_t p) {
        return measure_piece(placements, p * placements_per_piece, piece_end(p), threads.of(thread), dataset, sheets);
      },
      [&](std::size_t p, std::vector<Shown> shown) -> Status {
        const std::size_t first = p * placements_per_piece;
        // The reports a walk over the piece would have made before its
        // placements, so that a refusal stops at the same one.
        if (Status reported = report_walk(progress, "measuring", first, piece_end(p), placements.size()); !reported) {
          return reported;
        }
        for (const Shown& glyph : shown) block_glyphs[glyph.block].add(glyph.font, glyph.gid, glyph.ch);
        return {};
      });
  if (!status) return std::move(status).error();
  return collector.used();
}

}  // namespace corvane::job
