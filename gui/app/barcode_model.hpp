// What the Barcode tab shows besides its controls: the labels of the settings
// and the live check that the shown record's text encodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data.hpp"
#include "core/model/model.hpp"

namespace corvane::app {

// The "kind" list, in the order of `Symbology`; each shown by its display
// name (`barcode::name`).
inline constexpr std::array<Symbology, 5> symbologies = {Symbology::Qr, Symbology::Code128, Symbology::Code39,
                                                         Symbology::Ean13, Symbology::Ean8};

// The segment label and the description of each level, in the order of `EcLevel`.
struct EcLevelText {
  std::string_view segment;
  std::string_view description;
};
inline constexpr std::array<EcLevelText, 4> ec_level_texts = {{
    {"L", "recovers 7% — the most data"},
    {"M", "recovers 15%"},
    {"Q", "recovers 25%"},
    {"H", "recovers 30% — the least data"},
}};

// The settings a block gets when "barcode" is ticked: never the ones it had
// before it was unticked.
Barcode fresh_barcode();

// The block's text filled for the shown record, its lines joined with a line
// feed: the symbol's payload. None without data, with the preview off or with
// the record out of range.
std::optional<std::string> barcode_payload(const Block& block, const Dataset* dataset, bool data_preview,
                                           std::uint64_t record);

// The encoder's message for a barcode block's payload on the shown record;
// none when it encodes, when there is no payload or when the block draws no
// symbol.
std::optional<std::string> encode_problem(const Block& block, const Dataset* dataset, bool data_preview,
                                          std::uint64_t record);

}  // namespace corvane::app
