// Reading picture files: a JPEG is only scanned for its frame header and kept
// whole, a PNG is decoded into 8-bit samples.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/image.hpp"

namespace corvane::image {

namespace {

std::uint16_t big_endian_16(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return std::uint16_t(bytes[pos] << 8 | bytes[pos + 1]);
}

// ---- JPEG ----

constexpr char no_frame_header[] = "no frame header: not a JPEG this can read";

// Markers that stand alone, without a length: SOI, EOI, TEM and RST0-7.
bool is_standalone(std::uint8_t marker) {
  return marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// SOF0-SOF15 but DHT, JPG, DAC and the arithmetic SOF9 and SOF13.
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xC9 &&
         marker != 0xCC && marker != 0xCD;
}

bool is_adobe_segment(std::uint8_t marker, std::span<const std::uint8_t> payload) {
  return marker == 0xEE && payload.size() >= 5 && std::memcmp(payload.data(), "Adobe", 5) == 0;
}

Result<Picture> jpeg_picture(const Path& path, std::vector<std::uint8_t> bytes, std::span<const std::uint8_t> frame,
                             bool adobe) {
  if (frame.size() < 6) return Error::image_load(path, "truncated frame header");
  // PDF's DCT filter decodes 8-bit samples only; a 12- or 16-bit JPEG would
  // be embedded as a picture no reader can show.
  if (frame[0] != 8) {
    return Error::image_load(path, fmt::format("{}-bit samples: not a JPEG this can read", {int(frame[0])}));
  }
  const std::uint32_t height = big_endian_16(frame, 1);
  const std::uint32_t width = big_endian_16(frame, 3);
  const int components = frame[5];
  PictureColor color;
  switch (components) {
    case 1: color = PictureColor::Gray; break;
    case 3: color = PictureColor::Rgb; break;
    case 4: color = PictureColor::Cmyk; break;
    default: return Error::image_load(path, fmt::format("{} colour channels is not a picture", {components}));
  }
  if (width == 0 || height == 0) return Error::image_load(path, "no area");
  const bool inverted = color == PictureColor::Cmyk && adobe;
  return Picture{{PictureData::Jpeg{std::move(bytes), inverted, color}}, width, height};
}

// Walks the marker segments up to the frame header; the image data itself is
// never decoded.
Result<Picture> read_jpeg(const Path& path, std::vector<std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 6) return Error::image_load(path, no_frame_header);
  bool adobe = false;
  std::size_t pos = 2;
  do {
    const std::uint8_t marker = bytes[pos + 1];
    if (bytes[pos] != 0xFF || marker == 0xFF) {
      // An FF before another FF is fill: the marker is in the next byte.
      pos += 1;
    } else if (is_standalone(marker)) {
      pos += 2;
    } else {
      const std::size_t length = big_endian_16(bytes, pos + 2);
      if (length < 2 || pos + 2 + length > size) return Error::image_load(path, "truncated");
      const auto payload = std::span<const std::uint8_t>(bytes).subspan(pos + 4, length - 2);
      if (is_adobe_segment(marker, payload)) adobe = true;
      if (is_frame_header(marker)) {
        // Copied, since the file's bytes move into the picture.
        const std::vector<std::uint8_t> frame(payload.begin(), payload.end());
        return jpeg_picture(path, std::move(bytes), frame, adobe);
      }
      pos += 2 + length;
    }
  } while (pos + 3 < size);
  return Error::image_load(path, no_frame_header);
}

// ---- PNG ----

// Deflate turns a 258-byte match into two bits at best, so no file holds more
// than 1032 bytes of image data per byte of its own.
constexpr std::uint64_t max_deflate_ratio = 1032;

// What libpng reads from and reports to. libpng is C: its failures come back
// through on_error and a long jump, so nothing between the jump and the
// setjmp may need a destructor, and the message is kept in a plain array.
struct PngSource {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  std::array<char, 256> message{};
};

void on_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message.data(), source->message.size(), "%s", message);
  png_longjmp(png, 1);
}

// The system keeps no log; libpng's own handler would write to standard error.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, std::size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->bytes.size() - source->pos) png_error(png, "unexpected end of file");
  std::memcpy(out, source->bytes.data() + source->pos, count);
  source->pos += count;
}

struct PngDecoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngDecoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct DecodedPng {
  std::vector<std::uint8_t> pixels;  // rows of 8-bit components, alpha last
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 0;
};

// Palette and low-bit grey to 8 bits, transparency chunk to alpha, 16 bits
// to 8: every picture comes out as grey or RGB with or without alpha.
void set_transforms(png_structp png, png_infop info) {
  const int color_type = png_get_color_type(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
}

// Refuses, before any pixel memory is taken, a size no sound file of this
// length can have; the reason goes where libpng's messages go.
bool refuse_size(std::uint64_t width, std::uint64_t height, std::uint64_t raw_row_bytes, PngSource& source) {
  std::string reason;
  if (width * height > max_pixels) {
    reason = fmt::format("{} x {} pixels is more than the {} pixels a picture may have", {width, height, max_pixels});
  } else if ((raw_row_bytes + 1) * height / max_deflate_ratio > source.bytes.size()) {
    reason = fmt::format("truncated: too little image data for {} x {} pixels", {width, height});
  } else {
    return false;
  }
  std::snprintf(source.message.data(), source.message.size(), "%s", reason.c_str());
  return true;
}

// The part of decoding that libpng may leave by a long jump. Only plain
// values live in this frame; the output lives in the caller's.
bool decode_png(png_structp png, png_infop info, PngSource& source, DecodedPng& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, on_read);
  png_read_info(png, info);
  const std::uint32_t width = png_get_image_width(png, info);
  const std::uint32_t height = png_get_image_height(png, info);
  if (refuse_size(width, height, png_get_rowbytes(png, info), source)) return false;
  set_transforms(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  out.pixels.resize(row_bytes * height);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) png_read_row(png, out.pixels.data() + row_bytes * y, nullptr);
  }
  out.width = width;
  out.height = height;
  out.color_type = png_get_color_type(png, info);
  return true;
}

Result<Picture> read_png(const Path& path, const std::vector<std::uint8_t>& bytes) {
  PngSource source{bytes};
  PngDecoder decoder;
  decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (decoder.png) decoder.info = png_create_info_struct(decoder.png);
  if (!decoder.info) return Error::image_load(path, "out of memory");
  DecodedPng decoded;
  if (!decode_png(decoder.png, decoder.info, source, decoded)) {
    return Error::image_load(path, std::string(source.message.data()));
  }
  PictureColor color = PictureColor::Gray;
  bool has_alpha = false;
  switch (decoded.color_type) {
    case PNG_COLOR_TYPE_GRAY: break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: has_alpha = true; break;
    case PNG_COLOR_TYPE_RGB: color = PictureColor::Rgb; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: color = PictureColor::Rgb, has_alpha = true; break;
    default: return Error::image_load(path, "Indexed is not a colour this can read");
  }
  const std::uint64_t pixel_count = std::uint64_t(decoded.width) * decoded.height;
  PictureData::Samples samples{{}, std::nullopt, color};
  if (has_alpha) {
    Planes planes = split_alpha(pixel_count, decoded.pixels, color == PictureColor::Rgb ? 3 : 1, true);
    samples.samples = std::move(planes.samples);
    samples.alpha = std::move(planes.alpha);
  } else {
    // Without alpha the decoded rows already are the samples.
    samples.samples = std::move(decoded.pixels);
  }
  return Picture{{std::move(samples)}, decoded.width, decoded.height};
}

bool starts_with(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

Result<Picture> load(const Path& path) {
  auto bytes = files::read_whole(path);
  if (!bytes) return std::move(bytes).error();
  return from_bytes(path, std::move(bytes).value());
}

Result<Picture> from_bytes(const Path& path, std::vector<std::uint8_t> bytes) {
  if (starts_with(bytes, {0xFF, 0xD8})) return read_jpeg(path, std::move(bytes));
  if (starts_with(bytes, {0x89, 'P', 'N', 'G'})) return read_png(path, bytes);
  return Error::image_load(path, "not a JPEG or a PNG");
}

Planes split_alpha(std::uint64_t pixel_count, std::span<const std::uint8_t> decoded, unsigned components,
                   bool has_alpha) {
  const std::size_t stride = components + (has_alpha ? 1 : 0);
  const std::size_t pixels = std::min<std::uint64_t>(pixel_count, decoded.size() / stride);
  Planes planes;
  planes.samples.reserve(pixels * components);
  if (has_alpha) planes.alpha.emplace().reserve(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* pixel = decoded.data() + i * stride;
    planes.samples.insert(planes.samples.end(), pixel, pixel + components);
    if (has_alpha) planes.alpha->push_back(pixel[components]);
  }
  return planes;
}

}  // namespace corvane::image
