// What the Block tab's rows show and store, free of the toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/model.hpp"

namespace corvane::app {

// The "leading ×" field's factor: an absolute leading as a multiple of the size.
double leading_factor(const LineHeight& line_height, double size_pt);

// The "font" field's text: the family name, or the file's path.
std::string font_field_text(const FontRef& font);

// The overflow policy a segment chooses: the current one is kept as it is (a
// Shrink keeps its minimum), another one starts fresh, Shrink at 6 points.
Overflow chosen_overflow(const Overflow& current, std::size_t choice);

// A turn button shows selected only at its own angle.
bool at_angle(double rotation_deg, double angle);

// The "page " field shows page numbers from 1; a stored page is 0-based.
double shown_page(std::uint64_t page);
std::uint64_t stored_page(double shown);

}  // namespace corvane::app
