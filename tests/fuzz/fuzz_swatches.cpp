// Any bytes through the swatch file reader: it must end in swatches or one of
// its two messages, whatever count or lengths the file claims, and what it
// reads must write and read back to the same swatches.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "gui/swatches.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto library = swatches::parse_ase(std::span(data, size));
  if (!library) {
    const std::string text = library.error().text();
    if (text != "not an Adobe swatch file (.ase)" && text != "truncated") __builtin_trap();
    return 0;
  }
  // Every swatch takes a block of at least 20 bytes.
  if (library->size() > size / 20) __builtin_trap();
  const auto again = swatches::parse_ase(swatches::encode_ase(*library));
  if (!again || again->size() != library->size()) __builtin_trap();
  for (std::size_t i = 0; i < library->size(); ++i) {
    const Swatch& read = (*library)[i];
    const Swatch& reread = (*again)[i];
    if (reread.color != read.color) __builtin_trap();
    // Names past what the length field counts are cut on writing; a UTF-8
    // name shorter than that many bytes has fewer UTF-16 units.
    if (read.name.size() < 0xFFFE && reread.name != read.name) __builtin_trap();
  }
  return 0;
}
