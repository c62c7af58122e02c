#include "core/pdf/image.hpp"

namespace corvane::pdf {

namespace {

struct ColorSpace {
  std::string_view name;
  int components;
};

ColorSpace color_space(ImageColor color) {
  switch (color) {
    case ImageColor::Gray: return {"DeviceGray", 1};
    case ImageColor::Rgb: return {"DeviceRGB", 3};
    case ImageColor::Cmyk: return {"DeviceCMYK", 4};
  }
  return {"DeviceRGB", 3};
}

Dict image_dict(const Image& image) {
  Dict dict;
  dict.set("Type", name("XObject"));
  dict.set("Subtype", name("Image"));
  dict.set("Width", std::int64_t(image.width));
  dict.set("Height", std::int64_t(image.height));
  return dict;
}

ObjectId add_soft_mask(Document& document, const Image& image, std::string_view alpha) {
  Dict dict = image_dict(image);
  dict.set("ColorSpace", name("DeviceGray"));
  dict.set("BitsPerComponent", 8);
  return document.add(flate_stream(std::move(dict), alpha));
}

}  // namespace

ObjectId embed_image(Document& document, const Image& image) {
  const ColorSpace space = color_space(image.color);
  Dict dict = image_dict(image);
  dict.set("BitsPerComponent", 8);
  dict.set("ColorSpace", name(space.name));
  if (const auto* jpeg = std::get_if<Image::Jpeg>(&image.pixels)) {
    dict.set("Filter", name("DCTDecode"));
    if (jpeg->inverted) {
      Array decode;
      for (int i = 0; i < space.components; ++i) {
        decode.push_back(real(1));
        decode.push_back(real(0));
      }
      dict.set("Decode", std::move(decode));
    }
    return document.add(Stream{std::move(dict), std::string(jpeg->bytes)});
  }
  const auto& samples = std::get<Image::Samples>(image.pixels);
  if (samples.alpha) dict.set("SMask", add_soft_mask(document, image, *samples.alpha));
  return document.add(flate_stream(std::move(dict), samples.samples));
}

}  // namespace corvane::pdf
