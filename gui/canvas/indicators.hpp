// The canvas's small widgets, shared by the instance view and the sheet header.
#pragma once

#include <string>
#include <string_view>

namespace corvane::canvas {

// "Load a template PDF, or set an instance size."
void empty_hint();
inline constexpr float busy_spinner_size = 14;
// A turning arc in a square area at the cursor; the caller keeps frames coming.
void busy_spinner();
// A text in (220, 120, 120), wrapped at the wrap position pushed.
void error_label(std::string text);
// The same on one line at most `width` wide: shortened, whole in its tooltip.
void error_label(std::string_view text, float width);

}  // namespace corvane::canvas
