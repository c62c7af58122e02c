#include "core/pdf/image.hpp"

#include <string_view>

namespace corvane::pdf {

namespace {

struct ColorSpace {
  std::string_view name;
  int components;
};

ColorSpace color_space(PictureColor color) {
  switch (color) {
    case PictureColor::Gray: return {"DeviceGray", 1};
    case PictureColor::Rgb: return {"DeviceRGB", 3};
    case PictureColor::Cmyk: return {"DeviceCMYK", 4};
  }
  return {"DeviceRGB", 3};
}

std::string_view bytes_of(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Dict image_dict(const Picture& picture) {
  Dict dict;
  dict.set("Type", name("XObject"));
  dict.set("Subtype", name("Image"));
  dict.set("Width", std::int64_t(picture.width));
  dict.set("Height", std::int64_t(picture.height));
  return dict;
}

ObjectId add_soft_mask(Document& document, const Picture& picture, const std::vector<std::uint8_t>& alpha) {
  Dict dict = image_dict(picture);
  dict.set("ColorSpace", name("DeviceGray"));
  dict.set("BitsPerComponent", 8);
  return document.add(flate_stream(std::move(dict), bytes_of(alpha)));
}

ObjectId add_jpeg(Document& document, Dict dict, const PictureData::Jpeg& jpeg) {
  const ColorSpace space = color_space(jpeg.color);
  dict.set("BitsPerComponent", 8);
  dict.set("ColorSpace", name(space.name));
  dict.set("Filter", name("DCTDecode"));
  if (jpeg.inverted) {
    Array decode;
    for (int i = 0; i < space.components; ++i) {
      decode.push_back(real(1));
      decode.push_back(real(0));
    }
    dict.set("Decode", std::move(decode));
  }
  return document.add(Stream{std::move(dict), std::string(bytes_of(jpeg.bytes))});
}

ObjectId add_samples(Document& document, Dict dict, const Picture& picture, const PictureData::Samples& samples) {
  dict.set("BitsPerComponent", 8);
  dict.set("ColorSpace", name(color_space(samples.color).name));
  if (samples.alpha) dict.set("SMask", add_soft_mask(document, picture, *samples.alpha));
  return document.add(flate_stream(std::move(dict), bytes_of(samples.samples)));
}

}  // namespace

ObjectId embed_image(Document& document, const Picture& picture) {
  Dict dict = image_dict(picture);
  if (const auto* jpeg = std::get_if<PictureData::Jpeg>(&picture.pixels.kind)) {
    return add_jpeg(document, std::move(dict), *jpeg);
  }
  return add_samples(document, std::move(dict), picture, std::get<PictureData::Samples>(picture.pixels.kind));
}

}  // namespace corvane::pdf
