// Fitted block text as page content: the drawing pass's text step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/job/job.hpp"

namespace corvane::job {

// The embedded font of each face of a block's shaper, by the shaper's index;
// none for a face the file does not embed.
using FontPositions = std::vector<std::optional<std::size_t>>;

// Those of every block's shaper, each face looked up once however many
// blocks share it: a key compares its path name by name.
std::vector<FontPositions> font_positions(std::span<const PreparedBlock> blocks, const FileFonts& fonts);

// Where a cell lies on its page and whose record it shows.
struct CellPlace {
  double x = 0;    // the cell's left edge
  double top = 0;  // the instance's top edge
  std::uint64_t record = 0;  // the data row counted from 1; 0 for a cell without a record
};

// The fonts a block's text is set in: its shaper and, by shaper index, the
// embedded faces.
struct TextFonts {
  const Shaper& shaper;
  const FontPositions& positions;
  std::span<const EmbeddedFont> embedded;
};

// Fits the lines into `drawn` and appends them, placed by `placing` (the same
// block, or the barcode block a human-readable line belongs to). Pushes the
// fitting warnings named for the cell's record; fails with
// Error::TextOverflow when the text does not fit under the error policy.
Status append_text(std::string& out, const Block& drawn, const std::vector<Line>& lines, const TextFonts& fonts,
                   const Block& placing, const CellPlace& cell, Warnings& warnings);

}  // namespace corvane::job
