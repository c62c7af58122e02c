// Output files that carry pictures, checked byte for byte: pictures go to the
// file as they are loaded, never all held at once, and the file must come out
// as it did when every picture stood in memory until the file was written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/job/job.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using testing::Bytes;
using testing::card_project;
using testing::text_block;

std::string random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 noise(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = char(noise());
  return bytes;
}

std::string segment(std::uint8_t marker, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + payload;
}

// A JPEG as a camera lays it out: markers, an optional large metadata
// segment before the frame header, then a scan of every channel whose bytes
// are never decoded.
std::string jpeg(std::uint16_t width, std::uint16_t height, int components, bool adobe, std::size_t metadata,
                 std::size_t scan, std::uint32_t seed) {
  std::string file = "\xFF\xD8";
  file += segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  // A segment holds at most 65533 bytes: longer metadata takes several.
  for (std::size_t left = metadata, n = 0; left > 0; left -= std::min<std::size_t>(left, 60000), ++n) {
    file += segment(0xE1, random_bytes(std::min<std::size_t>(left, 60000), seed + std::uint32_t(n)));
  }
  if (adobe) file += segment(0xEE, std::string("Adobe\0\144\0\0\0\0\2", 12));
  std::string frame{8, char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF),
                    char(components)};
  for (int c = 1; c <= components; ++c) frame += std::string{char(c), 0x11, 0};
  file += segment(0xC0, frame);
  std::string scan_header{char(components)};
  for (int c = 1; c <= components; ++c) scan_header += std::string{char(c), 0};
  file += segment(0xDA, scan_header + std::string{0, 63, 0});
  file += random_bytes(scan, seed + 1);
  return file + "\xFF\xD9";
}

// A picture whose samples vary, so that compressing them is real work.
Bytes png(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth, bool interlaced,
          std::uint32_t seed) {
  testing::PngSpec spec{.width = width, .height = height, .color_type = color_type, .bit_depth = bit_depth,
                        .interlaced = interlaced};
  const int channels = color_type == PNG_COLOR_TYPE_GRAY         ? 1
                       : color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : color_type == PNG_COLOR_TYPE_RGB        ? 3
                       : color_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                 : 1;
  const std::size_t row = (std::size_t(width) * channels * bit_depth + 7) / 8;
  std::mt19937 noise(seed);
  for (std::size_t i = 0; i < row * height; ++i) spec.rows.push_back(std::uint8_t(i % 7 * 30 + noise() % 16));
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    spec.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    spec.palette_alpha = {255, 128, 0};
    for (auto& index : spec.rows) index = std::uint8_t(index % 3);
  }
  return testing::encode_png(spec);
}

void write_pictures(const std::string& folder) {
  std::filesystem::create_directories(folder);
  // Its metadata segment ends past the first 64 KiB of the file.
  testing::write_bytes(folder + "/big.jpg", jpeg(40, 30, 3, false, 70000, 150000, 1));
  testing::write_bytes(folder + "/cmyk.jpg", jpeg(10, 12, 4, true, 0, 500, 3));
  testing::write_bytes(folder + "/grey.jpg", jpeg(7, 5, 1, false, 100, 300, 5));
  testing::write_picture(folder + "/rgba.png", png(33, 17, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 7));
  testing::write_picture(folder + "/rgb.png", png(20, 20, PNG_COLOR_TYPE_RGB, 8, false, 8));
  testing::write_picture(folder + "/grey.png", png(9, 9, PNG_COLOR_TYPE_GRAY, 8, false, 9));
  testing::write_picture(folder + "/greya.png", png(9, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 10));
  testing::write_picture(folder + "/deep.png", png(6, 5, PNG_COLOR_TYPE_RGB, 16, false, 11));
  testing::write_picture(folder + "/palette.png", png(8, 8, PNG_COLOR_TYPE_PALETTE, 8, false, 12));
  testing::write_picture(folder + "/laced.png", png(25, 19, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 13));
}

Block picture(std::string id, std::string text, const std::string& folder, Rect rect) {
  Block block = text_block(std::move(id), std::move(text), rect);
  block.image = ImageRef{};
  block.image->folder = folder;
  block.image->fit = ImageFit::Fit;
  return block;
}

// Two-sided cards on a two-page template, four a sheet, two sheets a file:
// a photo by name, a badge chosen by rules (so pictures repeat across
// blocks), and a logo on the back only.
Project picture_project(const testing::ScratchDir& dir) {
  const std::string folder = dir / "pics";
  write_pictures(folder);
  testing::PdfBuilder builder;
  for (const char* colour : {"1 0 0 rg", "0 0 1 rg"}) {
    builder.add_page(std::string(colour) + " 0 0 200 100 re f", testing::dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})}}));
  }
  testing::write_bytes(dir / "template.pdf", builder.bytes());

  Block badge = picture("badge", "", folder, {110, 10, 40, 40});
  badge.image->column = "tier";
  badge.image->rules = {{{Comparison::Equals{"gold"}}, "rgba"}, {{Comparison::StartsWith{"s"}}, "grey.jpg"}};
  badge.image->fallback = "palette";
  Block logo = picture("logo", "cmyk", folder, {150, 50, 40, 40});
  logo.side = Side::Back;
  const std::string csv =
      "photo,tier\nbig,gold\nrgba,silver\ncmyk,\nbig,gold\ngrey,bronze\nlaced,silver\ndeep,gold\n"
      "greya,\nrgb,gold\nbig,silver\nlaced,\nrgba,gold\ngrey.jpg,gold\n";
  Project project = card_project(dir, csv, {picture("photo", "{{photo}}", folder, {10, 10, 80, 80}), badge, logo});
  project.template_ = TemplateRef{};
  project.template_->path = dir / "template.pdf";
  project.layout.grid = GridMode{GridMode::Pinned{2, 2}};
  project.output.duplex = Duplex::LongEdge;
  project.output.batch = Batch{2, BatchBy::Sheets};
  return project;
}

// FNV-1a, 64 bits: enough to tell two files apart.
std::uint64_t checksum(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
  return hash;
}

TEST(JobPicturesFile, TheSameBytesAsWhenEveryPictureWasHeldUntilTheFileWasWritten) {
  testing::ScratchDir dir;
  const Project project = picture_project(dir);
  // Taken from the files the job wrote when each file's pictures were all
  // held in its document until the file was written (and again, with the
  // same writing, once the JPEGs got their scan headers).
  const std::pair<std::size_t, std::uint64_t> expected[] = {{230183, 649439464656913497ull},
                                                            {230443, 3300667006305336834ull}};
  for (unsigned threads : {1u, 8u}) {
    RenderOptions options;
    options.threads = threads;
    const Result<RenderReport> report = job::render(project, options);
    ASSERT_TRUE(report.ok()) << report.error().text();
    ASSERT_EQ(report->outputs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(testing::reads_back(report->outputs[i])) << threads;
      const std::string bytes = testing::read_file(report->outputs[i]);
      EXPECT_EQ(std::make_pair(bytes.size(), checksum(bytes)), expected[i]) << report->outputs[i] << ", " << threads;
    }
  }
}

}  // namespace
}  // namespace corvane
