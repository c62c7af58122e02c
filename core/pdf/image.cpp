/*
 * Turns a loaded picture into PDF image objects, with the parts split out so that a streaming
 * writer can use them one at a time. `embed_image` picks the path by the picture's kind. JPEG
 * bytes go in unchanged under DCTDecode. Decoded samples are Flate-compressed through
 * `flate_stream`, and an alpha plane becomes an 8-bit gray soft mask. Every image dictionary
 * starts from `image_dict`, so type, subtype and size are set the same way for each.
 */
#include "core/pdf/image.hpp"

#include <string_view>

namespace corvane::pdf {

namespace {

struct ColorSpace {
  std::string_view name;
  int components;
};

// Maps the picture's colour to a device colour space and its component count, which the Decode
// array needs.
ColorSpace color_space(PictureColor color) {
  switch (color) {
    case PictureColor::Gray: return {"DeviceGray", 1};
    case PictureColor::Rgb: return {"DeviceRGB", 3};
    case PictureColor::Cmyk: return {"DeviceCMYK", 4};
  }
  // A value outside the three cases falls back to RGB with three components.
  return {"DeviceRGB", 3};
}

std::string_view bytes_of(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Dict image_dict(std::uint32_t width, std::uint32_t height) {
  Dict dict;
  dict.set("Type", name("XObject"));
  dict.set("Subtype", name("Image"));
  dict.set("Width", std::int64_t(width));
  dict.set("Height", std::int64_t(height));
  return dict;
}

}  // namespace

Dict jpeg_image_dict(std::uint32_t width, std::uint32_t height, PictureColor color, bool inverted) {
  const ColorSpace space = color_space(color);
  Dict dict = image_dict(width, height);
  dict.set("BitsPerComponent", 8);
  dict.set("ColorSpace", name(space.name));
  dict.set("Filter", name("DCTDecode"));
  // A Decode pair of 1 then 0 per component maps each sample to its complement; CMYK, for example,
  // gives the eight reals 1 0 1 0 1 0 1 0.
  if (inverted) {
    Array decode;
    for (int i = 0; i < space.components; ++i) {
      decode.push_back(real(1));
      decode.push_back(real(0));
    }
    dict.set("Decode", std::move(decode));
  }
  return dict;
}

Stream soft_mask(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& alpha,
                 const std::function<void()>& done_reading) {
  Dict dict = image_dict(width, height);
  dict.set("ColorSpace", name("DeviceGray"));
  dict.set("BitsPerComponent", 8);
  return flate_stream(std::move(dict), bytes_of(alpha), done_reading);
}

Stream sampled_image(std::uint32_t width, std::uint32_t height, const PictureData::Samples& samples,
                     std::optional<ObjectId> mask, const std::function<void()>& done_reading) {
  Dict dict = image_dict(width, height);
  dict.set("BitsPerComponent", 8);
  dict.set("ColorSpace", name(color_space(samples.color).name));
  if (mask) dict.set("SMask", *mask);
  return flate_stream(std::move(dict), bytes_of(samples.samples), done_reading);
}

ObjectId embed_image(Document& document, const Picture& picture) {
  if (const auto* jpeg = std::get_if<PictureData::Jpeg>(&picture.pixels.kind)) {
    Dict dict = jpeg_image_dict(picture.width, picture.height, jpeg->color, jpeg->inverted);
    // The JPEG data is the stream's content as is, so it is copied and never deflated a second
    // time.
    return document.add(Stream{std::move(dict), std::string(bytes_of(jpeg->bytes))});
  }
  const auto& samples = std::get<PictureData::Samples>(picture.pixels.kind);
  std::optional<ObjectId> mask;
  // The mask is added first because the image's SMask entry must name an object id that already
  // exists.
  if (samples.alpha) mask = document.add(soft_mask(picture.width, picture.height, *samples.alpha));
  return document.add(sampled_image(picture.width, picture.height, samples, mask));
}

}  // namespace corvane::pdf
