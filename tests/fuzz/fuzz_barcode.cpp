// barcode::encode of any bytes for every symbology and level, and the layout
// of whatever encodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/barcode.hpp"

namespace {

using namespace corvane;

// Traps when encoding fails with anything other than a BarcodeEncode error that carries text. It
// also traps when a matrix is not a non-empty square or a linear code has no modules. Anything
// that encodes must also lay out at least one bar in a 200 by 80 box.
void check(std::string_view text, Symbology symbology, EcLevel level) {
  const auto modules = barcode::encode(text, symbology, level);
  if (!modules) {
    if (!modules.error().is<Error::BarcodeEncode>() || modules.error().text().empty()) __builtin_trap();
    return;
  }
  if (const auto* matrix = std::get_if<Modules::Matrix>(&modules->kind)) {
    if (matrix->width == 0 || matrix->dark.size() != matrix->width * matrix->width) __builtin_trap();
  } else if (std::get<Modules::Linear>(modules->kind).dark.empty()) {
    __builtin_trap();
  }
  const Barcode settings{symbology, 4, level, true};
  const auto placed = barcode::place(*modules, settings, {0, 0, 200, 80}, HAlign::Center, VAlign::Middle, 11);
  if (placed.bars.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each input is tried as QR at all four error levels, and at Medium in each linear symbology.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const EcLevel level : {EcLevel::Low, EcLevel::Medium, EcLevel::Quartile, EcLevel::High})
    check(text, Symbology::Qr, level);
  for (const Symbology symbology : {Symbology::Code128, Symbology::Code39, Symbology::Ean13, Symbology::Ean8})
    check(text, symbology, EcLevel::Medium);
  return 0;
}
