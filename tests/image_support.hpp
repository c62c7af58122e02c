// Picture files made by the tests (PNGs written by libpng itself, JPEGs
// written by pdftoppm), and pages rasterised to check what a PDF shows.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pdf_builder.hpp"
#include "tests/pdf_support.hpp"

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

// A PNG written by libpng itself: `rows` are the packed rows as the file
// stores them.
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  Bytes rows{};
  std::vector<png_color> palette{};
  Bytes palette_alpha{};
  std::optional<png_color_16> transparent{};
  bool interlaced = false;
};

inline void append_to(png_structp png, png_bytep data, std::size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

inline Bytes encode_png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the fixture";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_to, nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  if (!spec.palette_alpha.empty()) {
    png_set_tRNS(png, info, spec.palette_alpha.data(), int(spec.palette_alpha.size()), nullptr);
  }
  if (spec.transparent) png_set_tRNS(png, info, nullptr, 0, &*spec.transparent);
  png_write_info(png, info);
  const std::size_t row_bytes = spec.rows.size() / spec.height;
  for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
    for (std::uint32_t y = 0; y < spec.height; ++y) png_write_row(png, spec.rows.data() + y * row_bytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A picture of one colour, 8 bits per component: grey, RGB, or either with
// an alpha channel, by the number of components given.
inline Bytes solid_png(std::uint32_t width, std::uint32_t height, const Bytes& pixel) {
  static constexpr int color_types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
  PngSpec spec{.width = width, .height = height, .color_type = color_types[pixel.size() - 1]};
  for (std::uint64_t i = 0; i < std::uint64_t(width) * height; ++i) {
    spec.rows.insert(spec.rows.end(), pixel.begin(), pixel.end());
  }
  return encode_png(spec);
}

// Gives a PNG's header another size, its checksum made to match, so that a
// small file claims a large picture.
inline void set_size(Bytes& png, std::uint32_t width, std::uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = std::uint8_t(width >> (24 - 8 * i));
    png[20 + i] = std::uint8_t(height >> (24 - 8 * i));
  }
  const std::uint32_t crc = std::uint32_t(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
}

inline void write_picture(const std::string& path, const Bytes& bytes) {
  write_bytes(path, std::string(bytes.begin(), bytes.end()));
}

// A JPEG file of a page `width` × `height` points large drawn by `content`,
// one pixel a point: baseline RGB, or with `cmyk` the CMYK kind that Adobe's
// applications write, inverted behind an Adobe marker. Written as `path`.
inline void write_jpeg(const std::string& path, std::string_view content, int width, int height, bool cmyk) {
  PdfBuilder builder;
  pdf::Dict entries;
  entries.set("MediaBox", pdf::Array{std::int64_t(0), std::int64_t(0), std::int64_t(width), std::int64_t(height)});
  builder.add_page(content, std::move(entries));
  write_bytes(path + ".pdf", builder.bytes());
  const std::string prefix = path.substr(0, path.rfind('.'));
  const Run made = run("pdftoppm -r 72 -singlefile " + std::string(cmyk ? "-jpegcmyk" : "-jpeg") + " '" + path +
                       ".pdf' '" + prefix + "'");
  EXPECT_EQ(made.status, 0) << made.output;
  std::filesystem::remove(path + ".pdf");
  if (prefix + ".jpg" != path) std::filesystem::rename(prefix + ".jpg", path);
}

// A page of a PDF as pdftoppm renders it: grey, one byte a pixel, or RGB,
// three.
struct Raster {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::string pixels;

  const std::uint8_t* at(int x, int y) const {
    return reinterpret_cast<const std::uint8_t*>(pixels.data()) + (std::size_t(y) * width + x) * channels;
  }
};

// Page `page` (from 1) at `dpi` dots per inch.
inline Raster rasterise(const std::string& pdf, int page, int dpi, bool gray) {
  const std::string prefix = pdf + "-raster";
  const std::string n = std::to_string(page);
  const Run made = run("pdftoppm -singlefile -f " + n + " -l " + n + " -r " + std::to_string(dpi) +
                       (gray ? " -gray '" : " '") + pdf + "' '" + prefix + "'");
  EXPECT_EQ(made.status, 0) << made.output;
  const std::string file = prefix + (gray ? ".pgm" : ".ppm");
  std::istringstream in(read_file(file));
  std::filesystem::remove(file);
  std::string magic;
  int maxval = 0;
  Raster raster;
  raster.channels = gray ? 1 : 3;
  in >> magic >> raster.width >> raster.height >> maxval;
  in.get();
  raster.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(raster.pixels.size(), std::size_t(raster.width) * raster.height * raster.channels) << file;
  return raster;
}

}  // namespace corvane::testing
