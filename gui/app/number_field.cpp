/*
 * Draws the inspector's drag-and-type number field with Dear ImGui. number_field first pulls an
 * out-of-range value back through range_correction, then draws a DragScalar under a hidden "##" id
 * with the prefix and suffix escaped into its format, notes the item and shows the hover text.
 * typed_number_field is called after the field and reads the toolkit's active-item state to tell a
 * typed edit from a drag.
 */
#include "gui/app/number_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>

#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

// Prefix and suffix as literal text around the number of a printf format.
std::string format(std::string_view prefix, std::string_view number, std::string_view suffix) {
  std::string out;
  const auto literal = [&](std::string_view text) {
    for (const char c : text) {
      out += c;
      // A '%' is doubled so that printf prints it as itself: a suffix "%" becomes "%%".
      if (c == '%') out += '%';
    }
  };
  literal(prefix);
  out += number;
  literal(suffix);
  return out;
}

}  // namespace

std::optional<double> range_correction(double value, double min, double max, bool enabled) {
  if (!enabled) return std::nullopt;
  const double corrected = std::clamp(value, min, max);
  // With min 0 and max 200, a value of 250 corrects to 200, while 50 needs nothing and reports
  // none.
  if (corrected == value) return std::nullopt;
  return corrected;
}

bool number_field(std::string_view label, double& value, const NumberSpec& spec, bool enabled) {
  bool changed = false;
  if (const auto corrected = range_correction(value, spec.min, spec.max, enabled)) {
    value = *corrected;
    changed = true;
  }
  const std::string id = "##" + std::string(label);
  const std::string shown = format(spec.prefix, spec.number, spec.suffix);
  ImGui::BeginDisabled(!enabled);
  if (ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, float(spec.speed), &spec.min, &spec.max,
                        shown.c_str(), ImGuiSliderFlags_AlwaysClamp))
    changed = true;
  ImGui::EndDisabled();
  platform::note_item(label);
  if (!spec.hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", int(spec.hover.size()), spec.hover.data());
  // A disabled field reports no change, whatever the drag call returned.
  return changed && enabled;
}

std::optional<std::string> typed_number_field() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // A drag field typed into holds a text field under its own id.
  if (g.ActiveId == 0 || !g.ActiveIdHasBeenEditedThisFrame || !ImGui::TempInputIsActive(g.ActiveId))
    return std::nullopt;
  // The name comes from the active id, so every frame of typing into one field gives the same
  // name.
  return "number/" + std::to_string(g.ActiveId);
}

}  // namespace corvane::app
