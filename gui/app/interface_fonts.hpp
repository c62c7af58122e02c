// The editor's own fonts: the interface's proportional and monospace faces and
// the two preview families that show bold and italic text before a block's
// own fonts are registered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/error.hpp"
#include "gui/platform/fonts.hpp"

namespace corvane::app {

struct FontCandidate {
  Path path;
  std::uint32_t face_index = 0;
};

// The bytes and face index of the first candidate that reads and parses.
std::optional<platform::FontData> first_readable_font(std::span<const FontCandidate> candidates);

// "system-ui" and "system-mono" first in the toolkit's families, then the
// families "preview-bold" and "preview-italic"; the sizes the interface
// draws at are asked for, to be built from before the first frame.
void register_interface_fonts(platform::Fonts& fonts);

}  // namespace corvane::app
