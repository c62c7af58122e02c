// The block-text field's live colouring: text in its own style at the
// field's size, placeholders in the accent on a faint accent ground, tags
// small and faint in the monospace family.
#pragma once

#include <string_view>

#include "gui/rich_text.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

// The layout job of `text` wrapped at `wrap_width`; sizes of styled spans
// are taken relative to the block's size and shown relative to `body_size`.
rich_text::Job block_text_job(std::string_view text, float wrap_width, double block_size_pt, float body_size,
                              const Palette& palette);

}  // namespace corvane::app
