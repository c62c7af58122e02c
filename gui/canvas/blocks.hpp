// New blocks drawn on the canvas, and the four edits a canvas gesture makes to
// a block. Each edit takes the document's checkpoint first unless a drag
// already holds one, and raises the revision after; callers pass a valid
// index.
#pragma once

#include <span>
#include <string>

#include "core/model/model.hpp"
#include "gui/doc.hpp"

namespace corvane::canvas {

// "block{n}" with the smallest n from 1 that no block's id equals.
std::string unique_block_id(std::span<const Block> blocks);

// An empty text block: Helvetica 11 pt, line height 1.2, black, left and top,
// shrinking to 6 pt, empty lines suppressed, front side, on every page.
Block new_text_block(std::string id, const Rect& rect);

void set_block_origin(Doc& doc, std::size_t block, double x, double y);
void set_block_rect(Doc& doc, std::size_t block, float x, float y, double width, double height);
void set_block_rotation(Doc& doc, std::size_t block, double degrees);
void push_block(Doc& doc, Block block);

}  // namespace corvane::canvas

namespace corvane::canvas {

// Whether a block stays off the instance being edited: in a two-sided job a
// block of the other side, and a block bound to another template page.
bool hidden_on_instance(const Block& block, bool two_sided, Side working_side, std::uint64_t page);

}  // namespace corvane::canvas
