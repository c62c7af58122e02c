// The document's fonts handed to the toolkit, so that live text is painted in
// the block's own typeface: each face once, under "face-{}", usable from the
// frame after it was handed over.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/font/font.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/host.hpp"

namespace corvane {

struct PreviewFonts {
  std::map<std::pair<Path, std::uint32_t>, std::string> registered;  // file and face index to family
  std::set<std::string> pending;  // handed to the toolkit this frame
  std::set<std::string> ready;    // the toolkit has had them since an earlier frame
};

namespace preview_fonts {

// The family a run in `face` is painted in this frame: its own once the
// toolkit has it, else `fallback`. The first sight of a face registers it.
std::string register_font(PreviewFonts& fonts, platform::Host& host, const Font& face, std::string_view fallback);

// The frame update's step: what was handed over last frame is usable now.
void promote(PreviewFonts& fonts);

}  // namespace preview_fonts

}  // namespace corvane
