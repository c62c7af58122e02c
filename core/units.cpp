/*
 * Turns lengths held in points into display units and text, and doubles into counts;
 * format_dimension divides by points_per_unit and appends suffix, so both switches must cover each
 * Unit alike.
 */
#include "core/units.hpp"

#include <cmath>
#include <limits>

#include "core/format.hpp"

namespace corvane::units {

double points_per_unit(Unit unit) {
  switch (unit) {
    case Unit::Pt: return 1.0;
    case Unit::Mm: return 72.0 / 25.4;
    case Unit::Cm: return 720.0 / 25.4;
    case Unit::In: return 72.0;
  }
  return 1.0;
}

std::string_view suffix(Unit unit) {
  switch (unit) {
    case Unit::Pt: return "pt";
    case Unit::Mm: return "mm";
    case Unit::Cm: return "cm";
    case Unit::In: return "in";
  }
  return "pt";
}

std::string format_dimension(double points, Unit unit) {
  std::string text = fmt::fixed(points / points_per_unit(unit), 3);
  // Zeros are stripped only after a decimal point, so "100.000" ends as "100" and not "1"; 612pt
  // in inches gives "8.500", then "8.5in".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  text += suffix(unit);
  return text;
}

std::uint64_t to_count(double value) {
  constexpr double limit = 18446744073709551616.0;  // 2^64
  // Written as !(value > 0) so NaN lands here too, since every comparison with NaN is false.
  if (!(value > 0)) return 0;
  if (value >= limit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace corvane::units
