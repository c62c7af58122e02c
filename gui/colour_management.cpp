#include "gui/colour_management.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <variant>

namespace corvane::colour_management {
namespace {

constexpr const char* cmyk_profile_path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

void ignore_lcms_message(cmsContext, cmsUInt32Number, const char*) {}

// One transform for the whole process, made on first use. Without its
// one-pixel cache (NOCACHE) lcms only reads the transform while converting,
// so every thread may use it at once.
class Transform {
public:
  Transform() {
    cmsSetLogErrorHandler(ignore_lcms_message);
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(cmyk_profile_path, "r");
    if (!cmyk) return;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb) {
      transform_ = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
      cmsCloseProfile(srgb);
    }
    cmsCloseProfile(cmyk);
  }
  ~Transform() {
    if (transform_) cmsDeleteTransform(transform_);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  cmsHTRANSFORM get() const { return transform_; }

private:
  cmsHTRANSFORM transform_ = nullptr;
};

const Transform& shared_transform() {
  static const Transform transform;
  return transform;
}

// NaN counts as 0.
std::uint8_t byte(double channel) {
  if (!(channel > 0)) return 0;
  return std::uint8_t(std::lround(std::min(channel, 1.0) * 255));
}

// The page rasteriser's own formula, kept for a machine without the profile.
void naive_pixel(const std::uint8_t* cmyk, std::uint8_t* rgb) {
  for (int i = 0; i < 3; ++i) rgb[i] = std::uint8_t(255 - std::min(255, int(cmyk[i]) + int(cmyk[3])));
}

}  // namespace

bool managed() { return shared_transform().get() != nullptr; }

void cmyk_pixels_to_srgb8(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count) {
  if (cmsHTRANSFORM transform = shared_transform().get()) {
    // lcms counts pixels in 32 bits.
    constexpr std::size_t chunk = std::size_t(1) << 30;
    for (std::size_t done = 0; done < count; done += chunk) {
      const std::size_t n = std::min(chunk, count - done);
      cmsDoTransform(transform, cmyk + done * 4, rgb + done * 3, cmsUInt32Number(n));
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) naive_pixel(cmyk + i * 4, rgb + i * 3);
}

Srgb8 cmyk_to_srgb8(double c, double m, double y, double k) {
  // Through 8-bit CMYK, as the pixels of a page are.
  const std::uint8_t cmyk[4] = {byte(c), byte(m), byte(y), byte(k)};
  Srgb8 rgb{};
  cmyk_pixels_to_srgb8(cmyk, rgb.data(), 1);
  return rgb;
}

Srgb8 screen_rgb(const Color& colour) {
  return std::visit(
      [](const auto& c) -> Srgb8 {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Color::Gray>) {
          return {byte(c.g), byte(c.g), byte(c.g)};
        } else if constexpr (std::is_same_v<C, Color::Rgb>) {
          return {byte(c.r), byte(c.g), byte(c.b)};
        } else {
          return cmyk_to_srgb8(c.c, c.m, c.y, c.k);
        }
      },
      colour.kind);
}

}  // namespace corvane::colour_management
