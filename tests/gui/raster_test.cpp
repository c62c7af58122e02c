/*
 * Tests the raster module: rendering a page region from PDF bytes to RGBA at a scale, reading page
 * sizes, rendering scaled pages and template files by width bucket, turning images by quarter
 * turns and unpremultiplying alpha. Test PDFs come from PdfBuilder, most of them the painted page.
 * Pixels are read row-major with rows counted down from the top of the rendered area. Failures are
 * checked by their exact text or by its start. The template fixture writes a PDF into a temporary
 * folder named by process before each test and removes the folder afterwards.
 */
#include "gui/raster.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <unistd.h>

#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::dict_of;
using testing::PdfBuilder;

using Rgba = std::array<std::uint8_t, 4>;
// Opaque pure colours as RGBA bytes; most checks compare pixels with these exactly, so probes must
// avoid anti-aliased edges.
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba green{0, 255, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba white{255, 255, 255, 255};

// Fed into region sizes to check that a non-finite width is rejected with its value shown in the
// text.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A 200 × 100 page: green above y = 50, red below, and a blue patch at
// x 50..90, y 10..40 (page space, y upward).
constexpr std::string_view painted =
    "0 1 0 rg 0 50 200 50 re f 1 0 0 rg 0 0 200 50 re f 0 0 1 rg 50 10 40 30 re f";

// MediaBox is set after the caller's entries, so every page built here is 200 × 100 points
// whatever Rotate or other keys are passed in.
std::string painted_pdf(pdf::Dict entries = {}) {
  PdfBuilder builder;
  entries.set("MediaBox", pdf::reals({0, 0, 200, 100}));
  builder.add_page(painted, std::move(entries));
  return builder.bytes();
}

// A view of the string's characters as bytes with no copy, valid only while text lives; each call
// below uses it within the same statement or while the string is in scope.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies the text into a shared immutable byte vector, the Bytes form that page_sizes and
// render_scaled take.
raster::Bytes shared(const std::string& text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Offset of pixel (x, y) in a row-major buffer of four bytes per pixel: width 200, x 20, y 100
// gives (100 × 200 + 20) × 4 = 80080; at() throws rather than read past the buffer.
Rgba pixel(const raster::Image& image, std::size_t x, std::size_t y) {
  const std::size_t at = (y * image.width + x) * 4;
  return {image.rgba.at(at), image.rgba.at(at + 1), image.rgba.at(at + 2), image.rgba.at(at + 3)};
}

// A point of page space, probed at the pixel it falls in. Every probe sits
// well inside a filled area, never on an edge.
struct Probe {
  double x;
  double y;
  Rgba colour;
};

// Columns count from the region's left edge and rows down from its top (y + height), because page
// y grows upward while image rows grow down. Region {40, 0, 60, 50} at scale 2, probe (70, 25):
// column floor(30 × 2) = 60, row floor((50 − 25) × 2) = 50.
Rgba at_page_point(const raster::Image& image, const Rect& region, float scale, const Probe& probe) {
  const auto column = std::size_t(std::floor((probe.x - region.x) * scale));
  const auto row = std::size_t(std::floor((region.y + region.height - probe.y) * scale));
  return pixel(image, column, row);
}

TEST(RasterRegion, DrawsTheRegionTopRowFirstAtItsScale) {
  struct Case {
    Rect region;
    float scale;
    std::size_t width;
    std::size_t height;
    std::vector<Probe> probes;
  };
  // Regions are x, y, width, height in points; the expected size is the region's size times the
  // scale, so 60 × 50 at 2 gives 120 × 100. The last case reaches 20 points above the page's top
  // at 100.
  const Case cases[] = {
      {{0, 0, 200, 100}, 1, 200, 100, {{20, 80, green}, {150, 20, red}, {70, 25, blue}}},
      {{0, 0, 200, 100}, 2, 400, 200, {{20, 80, green}, {150, 20, red}, {70, 25, blue}}},
      {{0, 0, 200, 100}, 0.5f, 100, 50, {{20, 80, green}, {150, 20, red}, {70, 25, blue}}},
      // Only the lower left: the rows start at the region's top, not the page's.
      {{40, 0, 60, 50}, 2, 120, 100, {{45, 5, red}, {70, 25, blue}, {95, 45, red}}},
      // Beyond the page is the white background.
      {{-100, 0, 200, 100}, 1, 200, 100, {{-50, 50, white}, {20, 20, red}, {20, 80, green}}},
      {{0, 80, 200, 40}, 1, 200, 40, {{100, 110, white}, {100, 90, green}}},
  };
  const std::string pdf = painted_pdf();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.region.x << "," << c.region.y << " " << c.region.width << "x"
                                    << c.region.height << " at " << c.scale);
    // Page 0 is the first page; the region is given in page space.
    const Result<raster::Image> image = raster::render_region(as_bytes(pdf), 0, c.region, c.scale);
    ASSERT_TRUE(image.ok()) << image.error().text();
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    ASSERT_EQ(image->rgba.size(), c.width * c.height * 4);
    for (const Probe& probe : c.probes) {
      EXPECT_EQ(at_page_point(*image, c.region, c.scale, probe), probe.colour) << probe.x << "," << probe.y;
    }
  }
}

// The cases show the scale held between 0.05 and 40 pixels per point: zero, negative and NaN act
// as 0.05 (200 × 100 points gives 10 × 5), and 100 or infinity act as 40 (2 × 1 points gives 80 ×
// 40).
TEST(RasterRegion, ClampsTheScale) {
  struct Case {
    float scale;
    Rect region;
    std::size_t width;
    std::size_t height;
  };
  const Case cases[] = {
      {0, {0, 0, 200, 100}, 10, 5},  // 0.05 pixels per point
      {-3, {0, 0, 200, 100}, 10, 5},
      {std::numeric_limits<float>::quiet_NaN(), {0, 0, 200, 100}, 10, 5},
      {0.05f, {0, 0, 200, 100}, 10, 5},
      {40, {0, 0, 2, 1}, 80, 40},
      {100, {0, 0, 2, 1}, 80, 40},  // 40 pixels per point
      {std::numeric_limits<float>::infinity(), {0, 0, 2, 1}, 80, 40},
  };
  const std::string pdf = painted_pdf();
  for (const Case& c : cases) {
    const Result<raster::Image> image = raster::render_region(as_bytes(pdf), 0, c.region, c.scale);
    ASSERT_TRUE(image.ok()) << c.scale << ": " << image.error().text();
    EXPECT_EQ(image->width, c.width) << c.scale;
    EXPECT_EQ(image->height, c.height) << c.scale;
    // A pixel inside the red lower half, whatever the scale.
    EXPECT_EQ(pixel(*image, image->width - 1, image->height - 1), red) << c.scale;
  }
}

// The Rotate entry turns the output: width and height swap, so the 200 × 100 region comes out 100
// × 200.
TEST(RasterRegion, FollowsThePagesOwnTurn) {
  const std::string pdf = painted_pdf(dict_of({{"Rotate", std::int64_t(90)}}));
  const Result<raster::Image> image = raster::render_region(as_bytes(pdf), 0, Rect{0, 0, 200, 100}, 1);
  ASSERT_TRUE(image.ok()) << image.error().text();
  EXPECT_EQ(image->width, 100u);
  EXPECT_EQ(image->height, 200u);
  // A clockwise quarter turn brings the page's lower (red) half to the left.
  EXPECT_EQ(pixel(*image, 20, 100), red);
  EXPECT_EQ(pixel(*image, 80, 100), green);
}

// The first case passes bytes that are not a PDF yet expects the region's message, so the region
// is checked before the bytes are read. The text shows only width and height, which is why a NaN x
// still reads "10 x 12".
TEST(RasterRegion, FailsWithTextsToShow) {
  struct Case {
    std::string pdf;
    std::size_t page;
    Rect region;
    std::string message;
  };
  const std::string one_page = painted_pdf();
  const Case cases[] = {
      {"not even a PDF", 0, {0, 0, 0, 12}, "a region 0 x 12 has no picture in it"},
      {one_page, 0, {0, 0, 1.5, -3}, "a region 1.5 x -3 has no picture in it"},
      {one_page, 0, {0, 0, nan, 12}, "a region NaN x 12 has no picture in it"},
      {one_page, 0, {0, 0, inf, 12}, "a region inf x 12 has no picture in it"},
      {one_page, 0, {nan, 0, 10, 12}, "a region 10 x 12 has no picture in it"},
      {one_page, 1, {0, 0, 10, 10}, "page 1 is out of range (1 pages)"},
  };
  for (const Case& c : cases) {
    const Result<raster::Image> image = raster::render_region(as_bytes(c.pdf), c.page, c.region, 1);
    ASSERT_FALSE(image.ok()) << c.message;
    EXPECT_EQ(image.error().text(), c.message);
  }

  // With a valid region, unreadable bytes fail with some text; its wording is not pinned here.
  const Result<raster::Image> garbage = raster::render_region(as_bytes("not even a PDF"), 0, Rect{0, 0, 10, 10}, 1);
  ASSERT_FALSE(garbage.ok());
  EXPECT_FALSE(garbage.error().text().empty());
}

// Proofs and sheet previews rasterise at the same time on their own threads.
TEST(RasterRegion, CallsOnSeveralThreadsAgree) {
  const std::string pdf = painted_pdf();
  const Rect region{0, 0, 200, 100};
  // Rendered once on this thread first, as the reference each threaded result must equal.
  const raster::Image alone = raster::render_region(as_bytes(pdf), 0, region, 2).value();
  // Each slot starts empty and is filled by exactly one thread, so no two threads write the same
  // element.
  std::array<std::optional<Result<raster::Image>>, 4> results;
  std::vector<std::thread> threads;
  for (auto& result : results) {
    // The lambda captures by reference: result is this thread's own array element, while pdf and
    // region are shared and only read.
    threads.emplace_back([&] { result.emplace(raster::render_region(as_bytes(pdf), 0, region, 2)); });
  }
  // Every thread is joined before any result is read, so each optional holds a value by then.
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result->ok()) << result->error().text();
    // Compares whole images, size and every byte, with the single-threaded render at the same
    // scale.
    EXPECT_EQ(result->value(), alone);
  }
}

// The MediaBox is set on builder.root rather than on each page, and every page comes out 200 × 100
// before turning. The third page's CropBox 10..110 × 10..60 is 100 × 50, and Rotate 270 makes it
// 50 × 100; 180 keeps the shape.
TEST(RasterPages, SizesAreTheVisibleBoxTurned) {
  PdfBuilder builder;
  builder.dict(builder.root).set("MediaBox", pdf::reals({0, 0, 200, 100}));
  builder.add_page(painted);
  builder.add_page(painted, dict_of({{"Rotate", std::int64_t(90)}}));
  builder.add_page(painted, dict_of({{"CropBox", pdf::reals({10, 10, 110, 60})}, {"Rotate", std::int64_t(270)}}));
  builder.add_page(painted, dict_of({{"Rotate", std::int64_t(180)}}));
  // The second argument names the source in error texts, as the next test shows.
  const Result<std::vector<Size>> sizes = raster::page_sizes(shared(builder.bytes()), "template.pdf");
  ASSERT_TRUE(sizes.ok()) << sizes.error().text();
  EXPECT_THAT(*sizes, ElementsAre(Size{200, 100}, Size{100, 200}, Size{50, 100}, Size{200, 100}));
}

TEST(RasterPages, UnreadableBytesNameTheirSourceAndStayQuiet) {
  ::testing::internal::CaptureStderr();
  const Result<std::vector<Size>> sizes = raster::page_sizes(shared("not even a PDF"), "the preview");
  // A PDF header followed by garbage fails the same way as bytes with no header at all.
  const Result<raster::Image> image = raster::render_scaled(shared("%PDF-1.7\ngarbage"), "job.pdf", 0, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(sizes.ok());
  EXPECT_THAT(sizes.error().text(), StartsWith("the preview is not a readable PDF: "));
  ASSERT_FALSE(image.ok());
  EXPECT_THAT(image.error().text(), StartsWith("job.pdf is not a readable PDF: "));
}

TEST(RasterPages, RendersAtTheExactScaleGiven) {
  const raster::Bytes pdf = shared(painted_pdf());
  // Unlike render_region, no floor of 0.05 applies: 0.01 pixels per point turns 200 × 100 points
  // into 2 × 1.
  const Result<raster::Image> image = raster::render_scaled(pdf, "the preview", 0, 0.01f);
  ASSERT_TRUE(image.ok()) << image.error().text();
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(raster::render_scaled(pdf, "the preview", 3, 1).error().text(), "page 3 is out of range (1 pages)");
}

// A 240 × 100 page of six bands 40 points wide, each painting the navy
// C100 M70 Y0 K30 another way, but the last, which is plain RGB red.
std::string print_colour_pdf() {
  PdfBuilder builder;
  // A 1 × 1 image with one 8-bit component for each of cyan, magenta, yellow and black, its four
  // bytes given in the stream below.
  const pdf::Dict image_dict = dict_of({{"Type", pdf::name("XObject")},
                                        {"Subtype", pdf::name("Image")},
                                        {"Width", 1},
                                        {"Height", 1},
                                        {"ColorSpace", pdf::name("DeviceCMYK")},
                                        {"BitsPerComponent", 8}});
  const pdf::ObjectId image = builder.doc.add(pdf::Stream{image_dict, std::string("\xFF\xB3\x00\x4D", 4)});
  // An exponential function with N = 1 is linear from C0 to C1 over tints 0..1, so tint 1 (set by
  // "1 scn" on the page) gives C1.
  const pdf::Dict navy_tint = dict_of({{"FunctionType", 2},
                                       {"Domain", pdf::reals({0, 1})},
                                       {"C0", pdf::reals({0, 0, 0, 0})},
                                       {"C1", pdf::reals({1, 0.7, 0, 0.3})},
                                       {"N", 1}});
  // A Separation space named Navy whose alternate is DeviceCMYK, converted through the tint
  // function added as its own object.
  const pdf::Array spot{pdf::name("Separation"), pdf::name("Navy"), pdf::name("DeviceCMYK"), builder.doc.add(navy_tint)};
  // Both ends are the same CMYK colour, so the shading paints one flat colour along its whole
  // axis.
  const pdf::Dict navy_throughout = dict_of({{"FunctionType", 2},
                                             {"Domain", pdf::reals({0, 1})},
                                             {"C0", pdf::reals({1, 0.7, 0, 0.3})},
                                             {"C1", pdf::reals({1, 0.7, 0, 0.3})},
                                             {"N", 1}});
  // An axial shading along x from 120 to 160, the fourth band.
  const pdf::Dict shading = dict_of({{"ShadingType", 2},
                                     {"ColorSpace", pdf::name("DeviceCMYK")},
                                     {"Coords", pdf::reals({120, 0, 160, 0})},
                                     {"Function", navy_throughout}});
  // An isolated transparency group that blends in DeviceCMYK, bounded to the fifth band, 160..200.
  const pdf::Dict group_dict =
      dict_of({{"Type", pdf::name("XObject")},
               {"Subtype", pdf::name("Form")},
               {"BBox", pdf::reals({160, 0, 200, 100})},
               {"Group", dict_of({{"S", pdf::name("Transparency")}, {"CS", pdf::name("DeviceCMYK")}, {"I", true}})}});
  const pdf::ObjectId group = builder.doc.add(pdf::flate_stream(group_dict, "1 0.7 0 0.3 k 160 0 40 100 re f"));
  const pdf::Dict resources = dict_of({{"XObject", dict_of({{"Im", image}, {"Gr", group}})},
                                       {"ColorSpace", dict_of({{"Spot", spot}})},
                                       {"Shading", dict_of({{"Sh", shading}})}});
  // Bands run 40 points each from x 0. The cm maps the image's unit square onto 40 × 100 at x 40,
  // and the shading is clipped with W n to its band because sh paints the whole clip area.
  builder.add_page(
      "1 0.7 0 0.3 k 0 0 40 100 re f "
      "q 40 0 0 100 40 0 cm /Im Do Q "
      "/Spot cs 1 scn 80 0 40 100 re f "
      "q 120 0 40 100 re W n /Sh sh Q "
      "/Gr Do "
      "1 0 0 rg 200 0 40 100 re f",
      dict_of({{"MediaBox", pdf::reals({0, 0, 240, 100})}, {"Resources", resources}}));
  return builder.bytes();
}

// Every road a CMYK colour takes into the picture ends at the press
// profile's colour, not at the naive (0, 0, 178); RGB stays as it is.
TEST(RasterColours, CmykReachesTheScreenThroughThePressProfile) {
  const Result<raster::Image> image = raster::render_scaled(shared(print_colour_pdf()), "the preview", 0, 1);
  ASSERT_TRUE(image.ok()) << image.error().text();
  const char* roads[] = {"fill", "image", "spot colour", "shading", "CMYK group", "RGB fill"};
  for (int band = 0; band < 6; ++band) {
    // CMYK bands must land within 2 per channel of this colour; the sixth band is the RGB red
    // fill.
    const Rgba expected = band == 5 ? red : Rgba{3, 70, 131, 255};
    // Probes the middle of each band: x = 20 + 40 × band, row 50 at scale 1.
    const Rgba got = pixel(*image, std::size_t(20 + 40 * band), 50);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 2) << roads[band] << " channel " << i;
  }
}

class RasterTemplate : public ::testing::Test {
protected:
  // The process id in the folder name keeps concurrently running test processes apart.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("corvane-raster-test-" + std::to_string(::getpid()));
  Path path = (folder / "template.pdf").string();

  void SetUp() override {
    std::filesystem::create_directories(folder);
    // Each test starts from a freshly written painted PDF; TearDown removes the folder and
    // whatever a test wrote into it.
    std::ofstream(path, std::ios::binary) << painted_pdf();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

// The bucket is the pixel width of the unturned page: 256 over 200 points is 1.28 pixels per
// point, 256 × 128, and the quarter turns swap that to 128 × 256. 3072 would be 15.36 pixels per
// point, held to 12, giving 2400 × 1200.
TEST_F(RasterTemplate, FillsTheBucketAndTurnsClockwise) {
  struct Case {
    std::uint32_t bucket;
    Rotation turn;
    std::size_t width;
    std::size_t height;
    std::size_t red_x;  // a pixel of the lower half, wherever the turn put it
    std::size_t red_y;
  };
  const Case cases[] = {
      {256, Rotation::R0, 256, 128, 10, 120},
      {256, Rotation::R90, 128, 256, 10, 10},
      {256, Rotation::R180, 256, 128, 10, 10},
      {256, Rotation::R270, 128, 256, 120, 10},
      {3072, Rotation::R0, 2400, 1200, 10, 1190},  // 15.36 pixels per point is held to 12
  };
  for (const Case& c : cases) {
    const Result<raster::Image> image = raster::render_page(path, 0, c.bucket, c.turn);
    ASSERT_TRUE(image.ok()) << image.error().text();
    EXPECT_EQ(image->width, c.width) << c.bucket;
    EXPECT_EQ(image->height, c.height) << c.bucket;
    EXPECT_EQ(pixel(*image, c.red_x, c.red_y), red) << int(c.turn);
  }
}

TEST_F(RasterTemplate, FailuresEndTheAttempt) {
  EXPECT_EQ(raster::render_page(path, 1, 256, Rotation::R0).error().text(), "page 1 is out of range (1 pages)");
  const Path missing = (folder / "missing.pdf").string();
  EXPECT_THAT(raster::render_page(missing, 0, 256, Rotation::R0).error().text(), HasSubstr("missing.pdf"));
  // Overwrites the template with non-PDF bytes, so the next call must fail reading that same path.
  std::ofstream(path, std::ios::binary) << "not a PDF";
  EXPECT_THAT(raster::render_page(path, 0, 256, Rotation::R0).error().text(),
              StartsWith(path + " is not a readable PDF: "));
}

// The product zoom × width snaps up to a step: 612 becomes 768, 183.6 rises to the smallest, 256,
// and 2448 falls to the largest, 3072. 256.9 still gives 256 while 257 gives 384; zero, negative
// and NaN zoom give 256 and infinity gives 3072.
TEST(RasterBuckets, WidthsSnapToTheNextStep) {
  struct Case {
    float zoom;
    double width;
    std::uint32_t bucket;
  };
  const Case cases[] = {
      {1, 612, 768},   {0.3f, 612, 256}, {4, 612, 3072},  {1, 256, 256},  {1, 256.9, 256},
      {1, 257, 384},   {1, 2048, 2048},  {1, 2049, 3072}, {0, 612, 256},  {-2, 612, 256},
      {std::numeric_limits<float>::quiet_NaN(), 612, 256}, {std::numeric_limits<float>::infinity(), 612, 3072},
  };
  for (const Case& c : cases) EXPECT_EQ(raster::width_bucket(c.zoom, c.width), c.bucket) << c.zoom << " × " << c.width;
}

TEST(RasterTurn, MovesEveryPixelWhereTheTurnTakesIt) {
  // 3 × 2 pixels numbered 0..5 row by row; each pixel's four bytes differ so
  // that a byte shuffled within a pixel shows.
  const auto image_of = [](std::size_t width, std::size_t height, std::vector<std::uint8_t> numbers) {
    // Starts with an empty buffer; the loop below appends four bytes per number, row by row.
    raster::Image image{{}, width, height};
    for (const std::uint8_t n : numbers) image.rgba.insert(image.rgba.end(), {n, std::uint8_t(n + 10), std::uint8_t(n + 20), std::uint8_t(n + 30)});
    return image;
  };
  // Pixels numbered 0 1 2 on the top row and 3 4 5 below. A clockwise turn makes the left column,
  // read bottom up (3, 0), the new top row.
  const raster::Image source = image_of(3, 2, {0, 1, 2, 3, 4, 5});
  struct Case {
    Rotation turn;
    raster::Image expected;
  };
  const Case cases[] = {
      {Rotation::R0, source},
      {Rotation::R90, image_of(2, 3, {3, 0, 4, 1, 5, 2})},
      {Rotation::R180, image_of(3, 2, {5, 4, 3, 2, 1, 0})},
      {Rotation::R270, image_of(2, 3, {2, 5, 1, 4, 0, 3})},
  };
  for (const Case& c : cases) EXPECT_EQ(raster::turned(source, c.turn), c.expected) << int(c.turn);
}

// The cases agree with c × 255 / alpha rounded to nearest and capped at 255: 64 at alpha 128 is
// 127.5 → 128, and 1 at alpha 100 is 2.55 → 3; alpha itself never changes.
TEST(RasterUnpremultiply, DividesByAlphaInSinglePrecision) {
  struct Case {
    Rgba premultiplied;
    Rgba straight;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{10, 20, 30, 0}, {10, 20, 30, 0}},  // nothing to divide by: kept as it is
      {{255, 128, 0, 255}, {255, 128, 0, 255}},
      {{64, 32, 0, 128}, {128, 64, 0, 128}},
      {{5, 59, 115, 115}, {11, 131, 255, 115}},
      {{100, 50, 25, 200}, {128, 64, 32, 200}},  // 127.99… in double precision would give 127
      {{200, 0, 1, 100}, {255, 0, 3, 100}},      // a colour above its alpha is capped
      {{1, 255, 0, 1}, {255, 255, 0, 1}},
  };
  // The same cases are joined into one buffer for the vector overload, whose result must match
  // each pixel converted alone.
  std::vector<std::uint8_t> premultiplied;
  std::vector<std::uint8_t> expected;
  for (const Case& c : cases) {
    EXPECT_THAT(raster::unpremultiply(c.premultiplied), ::testing::ElementsAreArray(c.straight))
        << int(c.premultiplied[0]) << "," << int(c.premultiplied[1]) << "," << int(c.premultiplied[2]) << ","
        << int(c.premultiplied[3]);
    premultiplied.insert(premultiplied.end(), c.premultiplied.begin(), c.premultiplied.end());
    expected.insert(expected.end(), c.straight.begin(), c.straight.end());
  }
  // All at once, each pixel on its own.
  EXPECT_EQ(raster::unpremultiply(premultiplied), expected);
}

}  // namespace
}  // namespace corvane
