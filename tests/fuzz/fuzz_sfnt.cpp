// Any bytes as a font file: cutting a face out of a collection and reading
// its table list give an answer, never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pdf/sfnt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (std::uint32_t index = 0; index < 3; ++index) {
    (void)corvane::pdf::sfnt::has_cff(file, index);
    (void)corvane::pdf::sfnt::extract_face(file, index);
  }
  return 0;
}
