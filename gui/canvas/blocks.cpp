/*
 * Builds new text blocks and applies the canvas's block edits to a Doc. Each edit runs its change
 * on doc.project between doc.begin_change() and doc.end_change(), through the local edit helper.
 * Block indices are used unchecked. hidden_on_instance decides which blocks count as off the
 * instance being edited.
 */
#include "gui/canvas/blocks.hpp"

#include <algorithm>

namespace corvane::canvas {

namespace {

template <class Change>
void edit(Doc& doc, Change&& change) {
  doc.begin_change();
  change(doc.project);
  doc.end_change();
}

}  // namespace

// Tries block1, block2 and so on in order. With k blocks at most k + 1 tries are needed, since k
// ids cannot match k + 1 names. Example: ids block1 and block3 give block2.
std::string unique_block_id(std::span<const Block> blocks) {
  for (std::size_t n = 1;; ++n) {
    std::string id = "block" + std::to_string(n);
    if (std::none_of(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == id; })) return id;
  }
}

Block new_text_block(std::string id, const Rect& rect) {
  Block block;
  block.id = std::move(id);
  block.rect = rect;
  block.font = FontRef{FontRef::Family{"Helvetica"}};
  block.size_pt = 11;
  block.line_height = LineHeight{LineHeight::Multiple{1.2}};
  block.letter_spacing = 0;
  block.color = Color{Color::Gray{0}};
  block.align_h = HAlign::Left;
  block.align_v = VAlign::Top;
  block.rotation_deg = 0;
  block.overflow = Overflow{Overflow::Shrink{6}};
  block.suppress_empty_lines = true;
  block.side = Side::Front;
  return block;
}

void set_block_origin(Doc& doc, std::size_t block, double x, double y) {
  edit(doc, [&](Project& p) {
    p.blocks[block].rect.x = x;
    p.blocks[block].rect.y = y;
  });
}

void set_block_rect(Doc& doc, std::size_t block, float x, float y, double width, double height) {
  edit(doc, [&](Project& p) { p.blocks[block].rect = Rect{x, y, width, height}; });
}

void set_block_rotation(Doc& doc, std::size_t block, double degrees) {
  edit(doc, [&](Project& p) { p.blocks[block].rotation_deg = degrees; });
}

void push_block(Doc& doc, Block block) {
  edit(doc, [&](Project& p) { p.blocks.push_back(std::move(block)); });
}

}  // namespace corvane::canvas

namespace corvane::canvas {

// Example: in a two-sided job, a Front block is hidden while the Back is worked on, and a Both
// block is never hidden by side. A block with no page shows on every page.
bool hidden_on_instance(const Block& block, bool two_sided, Side working_side, std::uint64_t page) {
  if (two_sided && block.side != Side::Both && block.side != working_side) return true;
  return block.page && *block.page != page;
}

}  // namespace corvane::canvas
