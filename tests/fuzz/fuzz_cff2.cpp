// Any bytes as a 'CFF2' table: written as CFF or refused, never a crash, a
// hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/font/cff2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)corvane::font::cff2::to_cff(std::span<const std::uint8_t>(data, size), "Fuzz");
  return 0;
}
