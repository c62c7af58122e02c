// Pictures as image objects of an output file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/pdf/object.hpp"

namespace corvane::pdf {

enum class ImageColor { Gray, Rgb, Cmyk };

// A loaded picture as the image object needs it; the bytes are views into the
// loaded picture, which outlives the call.
struct Image {
  // A whole JPEG file, stored as it is. `inverted`: CMYK stored inverted, as
  // Adobe's encoders do.
  struct Jpeg {
    std::string_view bytes;
    bool inverted = false;
  };
  // 8-bit samples, components of a pixel together, rows from the top; an
  // optional 8-bit opacity per pixel becomes a soft mask.
  struct Samples {
    std::string_view samples;
    std::optional<std::string_view> alpha;
  };
  std::variant<Jpeg, Samples> pixels;
  ImageColor color = ImageColor::Rgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Adds the image object, after its soft mask when it has one, and gives its id.
ObjectId embed_image(Document& document, const Image& image);

}  // namespace corvane::pdf
