// Any bytes as a font file: cutting a face out of a collection and reading
// its table list give an answer, never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/font/sfnt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  for (std::uint32_t index = 0; index < 3; ++index) {
    (void)corvane::font::sfnt::has_cff(file, index);
    (void)corvane::font::sfnt::extract_face(file, index);
  }
  return 0;
}
