// Any bytes as a font file: parse every face the header claims (up to a
// few), look up characters, advances and kerning, and subset.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/font/font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::uint32_t faces = font::face_count(bytes);
  for (std::uint32_t index = 0; index < faces && index < 4; ++index) {
    const auto font = font::load(bytes, FontKey{"fuzz.ttf", index});
    if (!font) continue;
    std::vector<std::uint16_t> glyphs;
    for (char32_t ch : {U'A', U'V', U'é', U'?', U' ', U'中', U'\U0001F600', U'\uFFFF'}) {
      if (const auto glyph = (*font)->glyph(ch)) glyphs.push_back(glyph->id);
    }
    for (std::uint16_t left : glyphs) {
      for (std::uint16_t right : glyphs) (void)(*font)->kern(left, right);
    }
    (void)(*font)->subset(glyphs);
  }
  return 0;
}
