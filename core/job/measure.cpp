// The measuring pass: the text work of the drawing pass without drawing, so
// that every face can be embedded with exactly the glyphs the pages show.
#include "core/job/passes.hpp"

namespace corvane::job {

namespace {

// The glyph tables of one block's faces, found once per block rather than by
// face key for every glyph; a face gets its table at its first glyph, so that
// only faces with glyphs appear.
class BlockGlyphs {
public:
  BlockGlyphs(const Shaper& shaper, UsedGlyphs& used) : shaper_(shaper), used_(used), tables_(shaper.fonts.size()) {}

  void add(const std::vector<ShapedGlyph>& glyphs) {
    for (const ShapedGlyph& glyph : glyphs) table(glyph.font)[glyph.gid] = glyph.ch;
  }

private:
  GlyphChars& table(std::size_t font) {
    if (!tables_[font]) tables_[font] = &used_[shaper_.fonts[font]->key];
    return *tables_[font];
  }

  const Shaper& shaper_;
  UsedGlyphs& used_;
  std::vector<GlyphChars*> tables_;
};

}  // namespace

Result<UsedGlyphs> measure(std::span<const Placement> placements, std::span<const PreparedBlock> blocks,
                           const Dataset& dataset, SheetRange sheets, const ProgressFn& progress) {
  UsedGlyphs used;
  std::vector<BlockGlyphs> block_glyphs;
  block_glyphs.reserve(blocks.size());
  for (const PreparedBlock& block : blocks) block_glyphs.emplace_back(block.shaper, used);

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
    }
  }
  return used;
}

}  // namespace corvane::job
