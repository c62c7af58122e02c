// Display units and the conversions of lengths to texts and counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/model.hpp"

namespace corvane::units {

double points_per_unit(Unit unit);
std::string_view suffix(Unit unit);

// A length as the rulers and settings show it: three decimals at most,
// trailing zeros dropped, then the unit's suffix ("8.5in", "12.7mm", "0pt").
std::string format_dimension(double points, Unit unit);

// A double turned into a count the way a saturating cast does it: the
// fraction is dropped, NaN and negatives give 0, values past the largest
// count give the largest count. Never undefined behaviour.
std::uint64_t to_count(double value);

}  // namespace corvane::units
