// The number field for a length: the model stores points, the field shows and
// takes the display unit.
#pragma once

#include <string_view>

#include "core/model/model.hpp"

namespace corvane::app {

// How a kind of length field drags and where it stops, in display units per
// point of pointer movement and in display units. min == max: no range.
struct LengthVariant {
  double speed = 0.25;
  double min = 0;
  double max = 0;
};
inline constexpr LengthVariant plain_length{0.25, 0, 0};   // block geometry, page boxes
inline constexpr LengthVariant mark_length{0.05, 0, 200};  // crop-mark length and offset
inline constexpr LengthVariant sheet_length{0.25, 0, 2000};  // margins and gap

// The stored points as the field shows them, and a shown value as stored.
double shown_length(double points, Unit unit);
double stored_length(double shown, Unit unit);

// A field labelled "{label} " before the number; true when it changed
// `points` (dragged or typed). `hover` is shown while the pointer is over it.
bool length_field(Unit unit, std::string_view label, double& points, const LengthVariant& variant = plain_length,
                  std::string_view hover = {});
// The same, setting `changed` when it changed `points` and leaving it otherwise.
void length_field(Unit unit, bool& changed, std::string_view label, double& points,
                  const LengthVariant& variant = plain_length, std::string_view hover = {});

}  // namespace corvane::app
