// The number field for a length: the model stores points, the field shows and
// takes the display unit.
#pragma once

#include <string>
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

// The decimals a length needs in a unit: a hundredth of a millimetre or a
// point, a thousandth of a centimetre or an inch.
int length_decimals(Unit unit);
// A shown length rounded to its unit's decimals (never -0).
double rounded_length(double shown, Unit unit);
// A shown length as text: rounded to its unit's decimals, trailing zeros and
// a bare point dropped ("85", "85.5", "0.125").
std::string length_text(double shown, Unit unit);
// Stored points as a label in the unit, the suffix right after ("85mm").
std::string length_label(double points, Unit unit);

// A drag value on `shown`, a length in display units: drawn rounded to the
// unit's decimals between `prefix` and `suffix`, clamped to the variant's range
// when it has one, noted for the tests under `id`. A typed value is taken as
// typed, a dragged one rounded to the unit's decimals; unchanged, `shown` keeps
// its full precision. True when it changed.
bool length_drag(std::string_view id, double& shown, Unit unit, const LengthVariant& variant,
                 std::string_view prefix = {}, std::string_view suffix = {});

// The width of each of two number fields sharing what is left of a row with a
// "×" between them and `after` (a unit's name) behind them, `most` at most.
float pair_field_width(float most, std::string_view after);

// A field labelled "{label} " before the number; true when it changed
// `points` (dragged or typed). `hover` is shown while the pointer is over it.
bool length_field(Unit unit, std::string_view label, double& points, const LengthVariant& variant = plain_length,
                  std::string_view hover = {});
// The same, setting `changed` when it changed `points` and leaving it otherwise.
void length_field(Unit unit, bool& changed, std::string_view label, double& points,
                  const LengthVariant& variant = plain_length, std::string_view hover = {});

}  // namespace corvane::app
