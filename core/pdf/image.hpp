// Pictures as image objects of an output file.
#pragma once

#include <functional>
#include <optional>

#include "core/image.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// Adds the image object of a loaded picture and gives its id. A JPEG is
// stored as it is (DCT data); samples are compressed, and an alpha plane
// becomes a soft mask, added just before the image.
ObjectId embed_image(Document& document, const Picture& picture);

// The parts `embed_image` is made of, for a file that takes each picture's
// objects as soon as they are made.

// The dictionary of a JPEG's image stream, whose content is the JPEG file.
Dict jpeg_image_dict(std::uint32_t width, std::uint32_t height, PictureColor color, bool inverted);

// The soft mask of an alpha plane, compressed; `done_reading` is called as
// soon as the plane is read no more, as flate_stream calls it.
Stream soft_mask(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& alpha,
                 const std::function<void()>& done_reading = {});

// The image stream of decoded samples, compressed, referring to its soft mask
// when it has one; `done_reading` is called once the samples are read no more.
Stream sampled_image(std::uint32_t width, std::uint32_t height, const PictureData::Samples& samples,
                     std::optional<ObjectId> mask, const std::function<void()>& done_reading = {});

}  // namespace corvane::pdf
