#include "gui/colour_management.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using colour_management::Srgb8;

struct Case {
  std::array<double, 4> cmyk;
  Srgb8 srgb;
};

// Ghostscript's default CMYK press profile to sRGB, perceptual intent.
constexpr Case press_colours[] = {
    {{1, 0.7, 0, 0.3}, {3, 70, 131}},  // a navy, not the naive vivid blue (0, 0, 178)
    {{0, 1, 1, 0}, {237, 39, 45}},
    {{0, 0, 0, 1}, {44, 41, 42}},  // black ink on paper, not pure black
    {{0.6, 0, 1, 0}, {116, 192, 72}},
    {{0, 0, 0, 0.5}, {149, 151, 154}},
    {{0, 0, 0, 0}, {255, 255, 255}},
};

// Within one step of each channel: the reference colours were measured from
// bytes of percent × 2.55 rounded in floating point, where K50's 127.5 fell
// to 127; a component of 0.5 here is byte 128.
void expect_about(const Srgb8& got, const Srgb8& expected, int index) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1) << "case " << index << " channel " << i;
}

TEST(ScreenColours, CmykGoesThroughThePressProfile) {
  ASSERT_TRUE(colour_management::managed()) << "the CMYK profile of libgs-common is not installed";
  for (const Case& c : press_colours) {
    const auto [cy, m, y, k] = c.cmyk;
    const int index = int(&c - press_colours);
    expect_about(colour_management::cmyk_to_srgb8(cy, m, y, k), c.srgb, index);
    EXPECT_EQ(colour_management::screen_rgb(Color{Color::Cmyk{cy, m, y, k}}), colour_management::cmyk_to_srgb8(cy, m, y, k));
  }
  EXPECT_EQ(colour_management::cmyk_to_srgb8(1, 0.7, 0, 0.3), (Srgb8{3, 70, 131}));
}

TEST(ScreenColours, OutOfRangeComponentsAreClamped) {
  const Srgb8 navy{3, 70, 131};
  EXPECT_EQ(colour_management::cmyk_to_srgb8(1.5, 0.7, -2, 0.3), navy);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(colour_management::cmyk_to_srgb8(nan, nan, nan, nan), (Srgb8{255, 255, 255}));
}

TEST(ScreenColours, GreyAndRgbAreShownAsStored) {
  EXPECT_EQ(colour_management::screen_rgb(Color{Color::Gray{0.5}}), (Srgb8{128, 128, 128}));
  EXPECT_EQ(colour_management::screen_rgb(Color{Color::Rgb{1.2, -0.1, 0.2}}), (Srgb8{255, 0, 51}));
}

// A colour picked from the screen is the ink that shows so: each press
// colour, shown through the profile in 8 bits, comes back within two points
// of every ink.
TEST(ScreenColours, APixelTurnsBackIntoTheInkItShows) {
  ASSERT_TRUE(colour_management::managed()) << "the CMYK profile of libgs-common is not installed";
  const std::array<double, 4> inks[] = {
      {1, 0.7, 0, 0.3},  // navy
      {0, 1, 1, 0},      // red
      {0, 0, 0, 1},      // K100
      {0, 0, 0, 0.5},    // K50
      {0.6, 0, 1, 0},    // green
      {0, 0, 0, 0},      // paper
      {0, 0.4, 1, 0.1},  // an orange
      {0.2, 0.9, 0, 0},  // a purple
  };
  for (const auto& ink : inks) {
    const Srgb8 shown = colour_management::cmyk_to_srgb8(ink[0], ink[1], ink[2], ink[3]);
    const Color::Cmyk back = colour_management::srgb8_to_cmyk(shown);
    const std::array<double, 4> got{back.c, back.m, back.y, back.k};
    const std::string what = ::testing::PrintToString(ink) + " picked as " + ::testing::PrintToString(got);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], ink[i], 0.02) << what;
  }
}

// A dark no plain ink reaches (a black richer than K100) still comes back as
// ink that shows as it did: the press profile's own mix of all four.
TEST(ScreenColours, ADarkerBlackThanK100TakesAllFourInks) {
  ASSERT_TRUE(colour_management::managed());
  const Srgb8 k100 = colour_management::cmyk_to_srgb8(0, 0, 0, 1);
  const Color::Cmyk back = colour_management::srgb8_to_cmyk(Srgb8{12, 12, 14});
  EXPECT_GT(std::min({back.c, back.m, back.y}), 0.2);
  EXPECT_GT(back.k, 0.5);
  const Srgb8 shown = colour_management::cmyk_to_srgb8(back.c, back.m, back.y, back.k);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_LT(shown[i], k100[i] - 10) << i;
}

// Pixels of a page are converted on the preview workers while the GUI thread
// converts colours of its own.
TEST(ScreenColours, ThreadsConvertAtOnce) {
  std::vector<std::uint8_t> cmyk;
  for (int i = 0; i < 4096; ++i) {
    const auto [c, m, y, k] = press_colours[i % std::size(press_colours)].cmyk;
    for (double v : {c, m, y, k}) cmyk.push_back(std::uint8_t(std::lround(v * 255)));
  }
  std::array<std::vector<std::uint8_t>, 4> results;
  std::vector<std::thread> threads;
  for (auto& rgb : results) {
    threads.emplace_back([&cmyk, &rgb] {
      rgb.resize(cmyk.size() / 4 * 3);
      colour_management::cmyk_pixels_to_srgb8(cmyk.data(), rgb.data(), cmyk.size() / 4);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& rgb : results) {
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
      const auto [c, m, y, k] = press_colours[i % std::size(press_colours)].cmyk;
      ASSERT_EQ((Srgb8{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}), colour_management::cmyk_to_srgb8(c, m, y, k)) << i;
    }
  }
}

}  // namespace
}  // namespace corvane
