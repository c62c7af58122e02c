// Print colours on screen: DeviceCMYK turned into sRGB through a CMYK press
// profile (Ghostscript's default CMYK, perceptual intent), so a navy prints
// and shows as navy. Every CMYK colour the editor puts on screen goes through
// here: the rasterised pages, the live text, colour chips and swatches.
// Without the profile file the naive formula of the page rasteriser is used,
// so that the canvas and the live text still agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/model/model.hpp"

namespace corvane::colour_management {

using Srgb8 = std::array<std::uint8_t, 3>;

// Whether conversions go through the profile (false: the profile file was
// missing or unreadable, and the naive formula is used).
bool managed();

// One CMYK colour, components 0..1 (clamped), as 8-bit sRGB.
Srgb8 cmyk_to_srgb8(double c, double m, double y, double k);

// `count` pixels of 4 CMYK bytes to 3 sRGB bytes each. Safe to call from any
// thread at once.
void cmyk_pixels_to_srgb8(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count);

// A stored colour as shown on screen: grey and RGB channels clamped and
// rounded, CMYK through cmyk_to_srgb8.
Srgb8 screen_rgb(const Color& colour);

// The ink a screen colour shows: the CMYK colour, components 0..1, whose
// cmyk_to_srgb8 is nearest `rgb`, so that a colour picked from the screen
// prints as it was shown and a CMYK area comes back as its own ink. Inks are
// looked for with their grey part in black (one of C, M, Y at zero), as
// inks are written; only a colour those cannot reach (a black richer than
// K100) takes the press profile's own separation. Without the profile, the
// exact inverse of the naive formula.
Color::Cmyk srgb8_to_cmyk(const Srgb8& rgb);

// Builds what srgb8_to_cmyk searches with (tens of milliseconds) beside the
// GUI thread, so that the first pick after the eyedropper is armed takes no
// frame's time. Later calls do nothing.
void prepare_srgb8_to_cmyk();

}  // namespace corvane::colour_management
