// Any bytes through the picture reader: a JPEG scan or a PNG decode must end
// in a picture or an error, within bounded memory.
#include <cstddef>
#include <cstdint>

#include "core/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto picture = corvane::image::from_bytes("fuzz", std::vector<std::uint8_t>(data, data + size));
  if (picture) {
    const auto* samples = std::get_if<corvane::PictureData::Samples>(&picture->pixels.kind);
    const std::uint64_t pixels = std::uint64_t(picture->width) * picture->height;
    if (pixels == 0) __builtin_trap();
    if (!samples) return 0;
    const std::uint64_t components = samples->color == corvane::PictureColor::Rgb ? 3 : 1;
    if (samples->samples.size() != pixels * components) __builtin_trap();
    if (samples->alpha && samples->alpha->size() != pixels) __builtin_trap();
  }
  return 0;
}
