// The model between block markup and the characters the editors show: a
// block text split into pieces (one per shown character, one per
// placeholder), edits of pieces turned back into markup so that tags and
// escapes survive typing, and restyled pieces written out with fresh tags.
// Every index is a character of the block text, never a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/span.hpp"

namespace corvane {

// One shown unit of a block text. Tags make no pieces, so the source ranges
// of neighbouring pieces may leave gaps. Editing position k lies before
// piece k.
struct EditPiece {
  SpanStyle style;      // all open tags merged
  std::string text;     // one character, "[" or "{{" for an escape, a line
                        // break as "\n", or a placeholder's whole source
  std::size_t src_start = 0;
  std::size_t src_end = 0;  // excluded
  bool from_field = false;  // a placeholder
  bool operator==(const EditPiece&) const = default;
};

namespace inline_edit {

// The edit position of a text without pieces (empty, or tags only) when the
// caller names none: the end of the text.
inline constexpr std::size_t end_of_text = std::numeric_limits<std::size_t>::max();

struct Insertion {
  std::string text;
  std::size_t caret = 0;  // character index right after the inserted markup
  bool operator==(const Insertion&) const = default;
};

// 8-bit straight colour as the toolkit takes it.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// How the toolkit should draw a piece; kept free of the toolkit itself.
struct TextFormat {
  std::string family;         // "preview-bold", "preview-italic", or empty
                              // for the toolkit's default proportional family
  double size = 0;            // display points
  Rgba colour;
  Rgba background{0, 0, 0, 0};
  double underline_width = 0;  // points, in the text colour; 0 draws none
  bool operator==(const TextFormat&) const = default;
};

std::vector<EditPiece> pieces(std::string_view text);

// Markup that shows `shown` as typed: "[" and "{{" escaped, nothing else.
std::string escape(std::string_view shown);

// The text with the pieces between the two positions (either order)
// replaced by `new_text`, escaped. An empty selection inserts before piece
// min(a, b), after any tags in front of it; past the last piece, right after
// its source. `no_piece_at` is where the edit goes when there are no pieces.
std::string replace_range(std::string_view text, std::span<const EditPiece> pieces, std::size_t a,
                          std::size_t b, std::string_view new_text, std::size_t no_piece_at = end_of_text);

// As replace_range, with the caret placed right after the inserted text.
Insertion insert(std::string_view text, std::span<const EditPiece> pieces, std::size_t a, std::size_t b,
                 std::string_view new_text, std::size_t no_piece_at = end_of_text);

// The pieces' source written again with `styles[i]` for piece i (a piece
// beyond the styles keeps its own); the old text's tags are dropped and
// runs of equal style get one set of tags each.
std::string to_markup(std::span<const EditPiece> pieces, std::span<const SpanStyle> styles,
                      std::string_view text);

// The opening tag of one property ("font", "size", "color", "b", "i", "u")
// that the style sets, or nothing.
std::optional<std::string> open_tag(std::string_view property, const SpanStyle& style);

// Two decimals without trailing zeros: 12, 12.5, 0.12.
std::string format_number(double value);

// The format that shows a style at `display_size`, sizes being taken
// relative to the block's size in points.
TextFormat text_format(const SpanStyle& style, Rgba default_colour, double block_size_pt, double display_size);

}  // namespace inline_edit

}  // namespace corvane
