// A device put in front of MuPDF's draw device: the rasteriser we link has no
// colour management and would turn DeviceCMYK into RGB by a naive formula, so
// this device hands every CMYK colour, image and shading on in sRGB made by
// the colour-managed conversion, and passes everything else through.
#pragma once

#include <mupdf/fitz.h>

namespace corvane::raster {

// A new device forwarding to `target`, which it does not own; `area` is the
// target's pixel box (shadings are painted within it). Closing or dropping it
// leaves the target alone. May throw MuPDF exceptions.
fz_device* new_managed_device(fz_context* ctx, fz_device* target, fz_irect area);

}  // namespace corvane::raster
