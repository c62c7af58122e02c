// Picture files made by the tests (PNGs written by libpng itself, JPEGs
// written by libjpeg or pdftoppm), and pages rasterised to check what a PDF
// shows.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pdf_builder.hpp"
#include "tests/pdf_support.hpp"

// libjpeg's header needs the C declarations of FILE and size_t before it.
#include <jpeglib.h>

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
  // zlib's level; 0 stores the rows as they are, so that pictures of one
  // size and kind make files of one size, whatever their pixels.
  int compression = 1;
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
  png_set_compression_level(png, spec.compression);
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
  spec.rows.reserve(std::size_t(width) * height * pixel.size());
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

// How a JPEG's picture data is laid out in scans.
enum class JpegScans {
  Interleaved,           // one scan holding every channel: baseline
  Progressive,           // libjpeg's own progression, whose first scan holds every channel
  ChannelByChannel,      // sequential, one scan a channel
  ProgressiveByChannel,  // progressive, every scan holding one channel
};

// A JPEG written by libjpeg itself, of noise, so that its picture data is
// most of the file: grey with one component, YCbCr with three.
struct JpegSpec {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  int components = 3;
  JpegScans scans = JpegScans::Interleaved;
  bool arithmetic = false;  // arithmetic coding in place of Huffman tables
};

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

inline void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// The compression itself, apart from the set-up that catches libjpeg's
// failures, so that nothing it changes lives in the frame a failure jumps back to.
inline void compress_noise(jpeg_compress_struct& info, const JpegSpec& spec) {
  std::vector<jpeg_scan_info> script;
  const auto scan_of = [&](int channel, int first, int last) { script.push_back({1, {channel}, first, last, 0, 0}); };
  for (int c = 0; spec.scans == JpegScans::ChannelByChannel && c < spec.components; ++c) scan_of(c, 0, 63);
  if (spec.scans == JpegScans::ProgressiveByChannel) {
    for (int c = 0; c < spec.components; ++c) scan_of(c, 0, 0);
    for (int c = 0; c < spec.components; ++c) scan_of(c, 1, 63);
  }
  info.image_width = spec.width;
  info.image_height = spec.height;
  info.input_components = spec.components;
  info.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  if (spec.scans == JpegScans::Progressive) jpeg_simple_progression(&info);
  info.arith_code = spec.arithmetic;
  if (!script.empty()) {
    info.scan_info = script.data();
    info.num_scans = int(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  Bytes row(std::size_t(spec.width) * spec.components);
  std::uint32_t noise = 12345;
  while (info.next_scanline < info.image_height) {
    for (std::uint8_t& sample : row) sample = std::uint8_t((noise = noise * 1103515245 + 12345) >> 16);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
}

inline Bytes encode_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_failed;
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  if (setjmp(failure.jump)) {
    ADD_FAILURE() << "libjpeg could not write the fixture";
    jpeg_destroy_compress(&info);
    std::free(memory);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &memory, &size);
  compress_noise(info, spec);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&info);
  std::free(memory);
  return out;
}

// Where the marker segment `marker` of a JPEG starts, walking the segments
// before its picture data.
inline std::size_t segment_at(const Bytes& file, std::uint8_t marker) {
  std::size_t pos = 2;
  while (file.at(pos + 1) != marker) pos += 2 + std::size_t(file.at(pos + 2) << 8 | file.at(pos + 3));
  return pos;
}

inline std::size_t segment_end(const Bytes& file, std::uint8_t marker) {
  const std::size_t pos = segment_at(file, marker);
  return pos + 2 + std::size_t(file[pos + 2] << 8 | file[pos + 3]);
}

// The JPEG with its frame header's channel list replaced by ids 1 to
// `channels`, the lengths kept right: a frame whose header lies.
inline Bytes with_frame_channels(const Bytes& file, std::uint8_t channels) {
  const std::size_t at = segment_at(file, 0xC0);
  // Precision, height and width kept; the count and a list of its length.
  Bytes frame;
  frame.reserve(6 + 3 * std::size_t(channels));
  frame.assign(file.begin() + std::ptrdiff_t(at) + 4, file.begin() + std::ptrdiff_t(at) + 9);
  frame.push_back(channels);
  for (std::uint8_t id = 1; id <= channels; ++id) frame.insert(frame.end(), {id, 0x11, 0});
  Bytes out(file.begin(), file.begin() + std::ptrdiff_t(at));
  out.insert(out.end(), {0xFF, 0xC0, 0, std::uint8_t(frame.size() + 2)});
  out.insert(out.end(), frame.begin(), frame.end());
  out.insert(out.end(), file.begin() + std::ptrdiff_t(segment_end(file, 0xC0)), file.end());
  return out;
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
