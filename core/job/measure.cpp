// The measuring pass: the text work of the drawing pass without drawing, so
// that every face can be embedded with exactly the glyphs the pages show.
#include "core/barcode.hpp"
#include "core/job/passes.hpp"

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

    void add(const std::vector<ShapedGlyph>& glyphs) {
      for (const ShapedGlyph& glyph : glyphs) table(glyph.font)[glyph.gid] = glyph.ch;
    }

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

}  // namespace

Result<UsedGlyphs> measure(std::span<const Placement> placements, std::span<const PreparedBlock> blocks,
                           const Dataset& dataset, SheetRange sheets, const ProgressFn& progress) {
  Collector collector;
  std::vector<Collector::BlockTables> block_glyphs;
  block_glyphs.reserve(blocks.size());
  for (const PreparedBlock& block : blocks) block_glyphs.emplace_back(block.shaper, collector);

  std::vector<Warning> scratch;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (i % report_every == 0) {
      Status status = report(progress, "measuring", i, placements.size());
      if (!status) return std::move(status).error();
    }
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
        block_glyphs[b].add(fit::shaped_glyphs(*block.block, *lines, block.shaper, scratch));
      } else if (const auto fitted = fit::fit(*block.block, *lines, block.shaper, scratch)) {
        block_glyphs[b].add(fitted->glyphs);
      }
      if (block.block->barcode) block_glyphs[b].add(readable_glyphs(*block.block, *lines, block.shaper, scratch));
    }
  }
  return collector.used();
}

}  // namespace corvane::job
