// The "face" row of the Block tab: a button naming the font family of the
// selected text that opens a searchable list of the installed families.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "gui/app/app.hpp"
#include "gui/platform/host.hpp"

namespace corvane::app {

// Draws the row for block `index`; `family` is the family in force on the
// selection (none: the block's font, or several). A choice restyles the
// selection as one undo step.
void font_picker(App& app, platform::Host& host, std::size_t index, const std::optional<std::string>& family);

}  // namespace corvane::app
