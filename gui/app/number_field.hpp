// The inspector's drag-and-type number field. A value shown outside the
// field's range (one read from a project file, say) is brought to the nearer
// end at once and reported as a change, so the corrected value is committed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::app {

struct NumberSpec {
  double speed = 1;  // per point of pointer movement
  double min = 0;
  double max = 0;
  std::string_view prefix;
  std::string_view suffix;
  std::string_view number = "%g";  // printf conversion; "%.0f" keeps whole numbers
  std::string_view hover;
};

// The value a field about to be shown corrects to, when it must. A disabled
// field reports nothing: it cannot be edited, and a correction reported every
// frame would drive its row's action every frame.
std::optional<double> range_correction(double value, double min, double max, bool enabled);

// True when the value changed: dragged, typed or corrected. Noted for the
// tests under `label`, which is also the field's id. The caller sets the
// width, as for any item.
bool number_field(std::string_view label, double& value, const NumberSpec& spec, bool enabled = true);

// The number field typed into in this frame, named for the undo history, when
// a keystroke changed its value; none for a drag and for any other change.
// Typing a number goes on in one undo step like typing any text, while every
// frame of a drag stays a step of its own.
std::optional<std::string> typed_number_field();

}  // namespace corvane::app
