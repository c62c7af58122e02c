// Barcode and QR symbols: a payload text encoded as modules, laid out as
// filled rectangles inside a block, with an optional human-readable line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"
#include "core/text.hpp"

namespace corvane {

// The dark and light modules of one symbol, without quiet zone.
struct Modules {
  struct Linear {
    std::vector<bool> dark;  // left to right
    bool operator==(const Linear&) const = default;
  };
  struct Matrix {
    std::vector<bool> dark;  // row by row from the top-left, width × width
    std::uint64_t width = 0;
    bool operator==(const Matrix&) const = default;
  };
  std::variant<Linear, Matrix> kind;
  bool operator==(const Modules&) const = default;
};

// The strip under the bars of a one-dimensional symbol.
struct BarcodeText {
  std::string text;
  Rect rect;
  double size = 0;  // font size in points
  bool operator==(const BarcodeText&) const = default;
};

struct PlacedBarcode {
  std::vector<Rect> bars;  // one per run of dark modules in a row, y downward
  std::optional<BarcodeText> text;
  Rect symbol;  // quiet zones included
  bool operator==(const PlacedBarcode&) const = default;
};

struct RenderedBarcode {
  PlacedBarcode barcode;
  std::optional<Block> text_block;  // draws the human-readable line; present exactly when barcode.text is
  bool operator==(const RenderedBarcode&) const = default;
};

namespace barcode {

// Why a one-dimensional encoder refused a payload.
enum class Failure { Character, Length, Generate, Checksum };

// The symbology's name as messages show it: "QR", "Code 128", …
std::string_view name(Symbology symbology);

// The modules of the trimmed text, or Error::BarcodeEncode naming the symbology.
// A Code 128 payload may begin with a code-set selector (À set A, Ɓ set B,
// Ć set C) and switch sets with a later one; without one it starts in set B.
// The level applies to QR only.
Result<Modules> encode(std::string_view text, Symbology symbology, EcLevel level);

// The message of a one-dimensional encoder's failure, filled with the
// symbology's expectation ("12 digits", "printable ASCII", …).
std::string error_text(Failure failure, std::string_view expectation);

// Lays the modules out in `rect` with the quiet zone and the alignments; the
// text strip of a one-dimensional symbol is left with an empty text.
PlacedBarcode place(const Modules& modules, const Barcode& settings, Rect rect, HAlign align_h, VAlign align_v,
                    double font_size);

// Whether a symbol of these settings has a human-readable line: a
// one-dimensional one that asks for it.
bool shows_text(const Barcode& settings);

// encode, then place, with the human-readable text filled in: the payload as
// the symbol carries it (selectors dropped, an EAN's check digit added).
Result<PlacedBarcode> build(std::string_view text, const Barcode& settings, Rect rect, HAlign align_h, VAlign align_v,
                            double font_size);

// The symbol of a barcode block for one payload, with the block that draws its
// human-readable line.
Result<RenderedBarcode> render_block(const Block& block, std::string_view text);

// The text of the human-readable line that render_block gives a barcode block
// for this payload; nothing when it gives none, the payload not encoding
// included. Encodes without laying out, for callers that need the text alone.
std::optional<std::string> readable_line(const Block& block, std::string_view text);

// What fitting takes for a human-readable line: one unstyled piece whose
// characters are never read as tags or placeholders.
std::vector<Line> line_of(std::string text);

// line_of the rendered symbol's human-readable text; empty without a line.
std::vector<Line> text_lines(const RenderedBarcode& rendered);

}  // namespace barcode

}  // namespace corvane
