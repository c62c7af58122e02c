// Picture and barcode blocks as page content: the drawing pass's steps for
// the blocks that are not text.
#pragma once

#include <span>
#include <string>

#include "core/job/draw_text.hpp"

namespace corvane::job {

// Draws an embedded picture into its block, scaled and aligned as the block's
// picture settings ask; a filled picture is clipped to the block.
void append_picture(std::string& out, const Block& block, const EmbeddedPicture& picture, const CellPlace& cell);

// Draws a barcode block's symbol for the payload its lines make, in the
// block's colour, and its human-readable line in the block's fonts. A payload
// that does not encode fails with Error::BlockBarcode naming the cell's
// record.
Status append_barcode(std::string& out, const Block& block, std::span<const Line> lines, const TextFonts& fonts,
                      const CellPlace& cell, Warnings& warnings);

}  // namespace corvane::job
