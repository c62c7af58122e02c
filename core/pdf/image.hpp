// Pictures as image objects of an output file.
#pragma once

#include "core/image.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// Adds the image object of a loaded picture and gives its id. A JPEG is
// stored as it is (DCT data); samples are compressed, and an alpha plane
// becomes a soft mask, added just before the image.
ObjectId embed_image(Document& document, const Picture& picture);

}  // namespace corvane::pdf
