/*
 * Converts a colour from one of the gray, RGB and CMYK spaces to another. The source is first
 * turned into RGB components, and those are then expressed in the target space. A colour already
 * in the target space comes back unchanged.
 */
#include <cmath>

#include "core/model/model.hpp"

namespace corvane {

namespace {

struct RgbValues {
  double r, g, b;
};

RgbValues rgb_of(const Color& color) {
  if (const auto* gray = std::get_if<Color::Gray>(&color.kind)) return {gray->g, gray->g, gray->g};
  if (const auto* cmyk = std::get_if<Color::Cmyk>(&color.kind)) {
    // Each channel is (1 − ink) × (1 − k). For example, c = 0.5 and k = 0.2 give r = 0.5 × 0.8 =
    // 0.4.
    return {(1 - cmyk->c) * (1 - cmyk->k), (1 - cmyk->m) * (1 - cmyk->k), (1 - cmyk->y) * (1 - cmyk->k)};
  }
  const auto& rgb = std::get<Color::Rgb>(color.kind);
  return {rgb.r, rgb.g, rgb.b};
}

ColorSpace space_of(const Color& color) {
  if (std::holds_alternative<Color::Gray>(color.kind)) return ColorSpace::Gray;
  if (std::holds_alternative<Color::Cmyk>(color.kind)) return ColorSpace::Cmyk;
  return ColorSpace::Rgb;
}

Color to_cmyk(RgbValues c) {
  // fmax passes over a NaN operand.
  const double k = 1 - std::fmax(std::fmax(c.r, c.g), c.b);
  // Black, or anything within an ulp of it, has no hue, and the 1 − k in the divisions below would
  // be near zero.
  if (k >= 1 - 0x1p-52) return Color{Color::Cmyk{0, 0, 0, 1}};
  return Color{Color::Cmyk{((1 - c.r) - k) / (1 - k), ((1 - c.g) - k) / (1 - k), ((1 - c.b) - k) / (1 - k), k}};
}

}  // namespace

Color Color::to_space(ColorSpace target) const {
  if (space_of(*this) == target) return *this;
  const RgbValues c = rgb_of(*this);
  switch (target) {
    case ColorSpace::Rgb: return Color{Color::Rgb{c.r, c.g, c.b}};
    case ColorSpace::Cmyk: return to_cmyk(c);
    // Gray is a weighted sum of the channels. The weights add up to 1, so white stays 1 and black
    // stays 0.
    case ColorSpace::Gray: return Color{Color::Gray{0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b}};
  }
  return *this;
}

}  // namespace corvane
