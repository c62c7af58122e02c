/*
 * Converts between stored block settings and the values the Block tab's fields show, with no
 * toolkit involved.
 */
#include "gui/app/block_rows_model.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"

namespace corvane::app {

double leading_factor(const LineHeight& line_height, double size_pt) {
  // An absolute leading is divided by the size, with a floor of 0.01 guarding a zero size. A 14 pt
  // leading at 10 pt gives 1.4.
  if (const auto* multiple = std::get_if<LineHeight::Multiple>(&line_height.kind)) return multiple->factor;
  return std::get<LineHeight::Absolute>(line_height.kind).pt / std::max(size_pt, 0.01);
}

std::string font_field_text(const FontRef& font) {
  if (const auto* family = std::get_if<FontRef::Family>(&font.kind)) return family->name;
  // A file font shows its path through a lossy UTF-8 conversion.
  return utf8::lossy(std::get<FontRef::File>(font.kind).path);
}

Overflow chosen_overflow(const Overflow& current, std::size_t choice) {
  // The choice is compared with the variant index, so choices 0 to 2 must follow the order Shrink,
  // Clip, Visible. Any higher choice gives Error.
  if (choice == current.kind.index()) return current;
  switch (choice) {
    case 0: return {Overflow::Shrink{6}};
    case 1: return {Overflow::Clip{}};
    case 2: return {Overflow::Visible{}};
    default: return {Overflow::Error{}};
  }
}

// A tolerance of 1e-9 absorbs rounding in the stored angle.
bool at_angle(double rotation_deg, double angle) { return std::abs(rotation_deg - angle) < 1e-9; }

double shown_page(std::uint64_t page) { return double(page) + 1; }

// Rounds, subtracts 1 and clamps at 0: a shown 0.4 or 0 becomes page 0, and 2.6 becomes page 2.
std::uint64_t stored_page(double shown) { return std::uint64_t(std::max(std::round(shown) - 1, 0.0)); }

}  // namespace corvane::app
