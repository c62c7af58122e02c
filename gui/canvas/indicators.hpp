// The canvas's small widgets, shared by the instance view and the sheet header.
#pragma once

#include <string_view>

namespace corvane::canvas {

// "Load a template PDF, or set an instance size."
void empty_hint();
// A turning arc in a 14 × 14 area at the cursor; the caller keeps frames coming.
void busy_spinner();
// One line in (220, 120, 120).
void error_label(std::string_view text);

}  // namespace corvane::canvas
