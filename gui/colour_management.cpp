#include "gui/colour_management.hpp"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <variant>
#include <vector>

#include "core/threads.hpp"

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

// What turning a screen colour back into ink needs: the screen's own
// conversion in floating point, screen colours as Lab to measure how far
// apart two look, and the profile's separation for what plain inks miss.
// All without caches, so any thread may use them at once.
class Inverse {
public:
  Inverse() {
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(cmyk_profile_path, "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    if (cmyk && srgb && lab) {
      to_screen_ = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
      to_lab_ = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                   cmsFLAGS_NOCACHE);
      separation_ = cmsCreateTransform(srgb, TYPE_RGB_DBL, cmyk, TYPE_CMYK_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    }
    for (cmsHPROFILE profile : {cmyk, srgb, lab}) {
      if (profile) cmsCloseProfile(profile);
    }
  }
  ~Inverse() {
    for (cmsHTRANSFORM transform : {to_screen_, to_lab_, separation_}) {
      if (transform) cmsDeleteTransform(transform);
    }
  }
  Inverse(const Inverse&) = delete;
  Inverse& operator=(const Inverse&) = delete;

  bool ready() const { return to_screen_ && to_lab_ && separation_; }

  // Lab of `count` screen colours, 3 channels 0..1 each, clipped as the
  // screen clips them.
  std::vector<double> lab_of_screen(std::vector<double> rgb) const {
    for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
    std::vector<double> lab(rgb.size());
    cmsDoTransform(to_lab_, rgb.data(), lab.data(), cmsUInt32Number(rgb.size() / 3));
    return lab;
  }
  // Lab of how `count` inks (4 channels, 0..100 each) show on screen.
  std::vector<double> lab_of_inks(const std::vector<double>& cmyk) const {
    std::vector<double> rgb(cmyk.size() / 4 * 3);
    cmsDoTransform(to_screen_, cmyk.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
    return lab_of_screen(std::move(rgb));
  }
  std::array<double, 4> separate(const std::array<double, 3>& rgb) const {
    std::array<double, 4> cmyk{};
    cmsDoTransform(separation_, rgb.data(), cmyk.data(), 1);
    for (double& v : cmyk) v = std::clamp(v, 0.0, 100.0);
    return cmyk;
  }

private:
  cmsHTRANSFORM to_screen_ = nullptr;
  cmsHTRANSFORM to_lab_ = nullptr;
  cmsHTRANSFORM separation_ = nullptr;
};

const Inverse& shared_inverse() {
  static const Inverse inverse;
  return inverse;
}

using Inks = std::array<double, 4>;  // C, M, Y, K, 0..100

double distance(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// How far inks look from a screen colour, in Lab.
double look_distance(const Inverse& inverse, const Inks& inks, const std::array<double, 3>& target) {
  const std::vector<double> lab = inverse.lab_of_inks({inks.begin(), inks.end()});
  return distance(lab.data(), target.data());
}

// Inks with one of C, M, Y held at zero: the two others and K on a coarse
// grid, so that the refinement starts in the right valley.
struct Start {
  Inks inks;
  double distance;
};
constexpr int grid_steps = 10;

std::array<Start, 3> grid_starts(const Inverse& inverse, const std::array<double, 3>& target) {
  std::vector<double> inks;
  constexpr int side = grid_steps + 1;
  for (int zero = 0; zero < 3; ++zero) {
    for (int a = 0; a < side; ++a) {
      for (int b = 0; b < side; ++b) {
        for (int k = 0; k < side; ++k) {
          Inks point{};
          const int free_inks[3][2] = {{1, 2}, {0, 2}, {0, 1}};
          point[free_inks[zero][0]] = 100.0 * a / grid_steps;
          point[free_inks[zero][1]] = 100.0 * b / grid_steps;
          point[3] = 100.0 * k / grid_steps;
          inks.insert(inks.end(), point.begin(), point.end());
        }
      }
    }
  }
  const std::vector<double> lab = inverse.lab_of_inks(inks);
  std::array<Start, 3> best{};
  const std::size_t per_face = std::size_t(side) * side * side;
  for (std::size_t i = 0; i < lab.size() / 3; ++i) {
    Start& face = best[i / per_face];
    const double d = distance(&lab[i * 3], target.data());
    if (i % per_face == 0 || d < face.distance) face = {{inks[i * 4], inks[i * 4 + 1], inks[i * 4 + 2], inks[i * 4 + 3]}, d};
  }
  return best;
}

// Compass search from `start`, moving only the inks that are not held at
// zero, each step halved once no move helps.
Start refine(const Inverse& inverse, Start start, int zero, const std::array<double, 3>& target) {
  const int free_inks[3][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
  for (double step = 100.0 / grid_steps / 2; step > 0.01; step /= 2) {
    bool moved = true;
    while (moved) {
      moved = false;
      for (const int ink : free_inks[zero]) {
        for (const double sign : {-1.0, 1.0}) {
          Inks trial = start.inks;
          trial[ink] = std::clamp(trial[ink] + sign * step, 0.0, 100.0);
          const double d = look_distance(inverse, trial, target);
          if (d < start.distance) start = {trial, d}, moved = true;
        }
      }
    }
  }
  return start;
}

// A difference of about one unit in Lab is the least an eye tells apart: a
// plain ink that near is taken over the profile's mix of all four.
constexpr double plain_ink_allowance = 1.0;

Color::Cmyk naive_inverse(const Srgb8& rgb) {
  const Color picked{Color::Rgb{rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0}};
  return std::get<Color::Cmyk>(picked.to_space(ColorSpace::Cmyk).kind);
}

}  // namespace

bool managed() { return shared_transform().get() != nullptr; }

void prepare_srgb8_to_cmyk() {
  static std::once_flag started;
  // No thread: the first pick builds it instead.
  std::call_once(started, [] { (void)threads::start_detached([] { shared_inverse(); }); });
}

Color::Cmyk srgb8_to_cmyk(const Srgb8& rgb) {
  const Inverse& inverse = shared_inverse();
  if (!managed() || !inverse.ready()) return naive_inverse(rgb);
  const std::array<double, 3> screen{rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
  const std::vector<double> lab = inverse.lab_of_screen({screen.begin(), screen.end()});
  const std::array<double, 3> target{lab[0], lab[1], lab[2]};

  const std::array<Start, 3> starts = grid_starts(inverse, target);
  Start best = refine(inverse, starts[0], 0, target);
  for (int zero = 1; zero < 3; ++zero) {
    const Start found = refine(inverse, starts[zero], zero, target);
    if (found.distance < best.distance) best = found;
  }
  const Inks separated = inverse.separate(screen);
  if (look_distance(inverse, separated, target) + plain_ink_allowance < best.distance) best.inks = separated;
  // Whole percents: a screen pixel tells no finer.
  const auto percent = [](double v) { return std::round(v) / 100; };
  return {percent(best.inks[0]), percent(best.inks[1]), percent(best.inks[2]), percent(best.inks[3])};
}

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
