#include "gui/app/length_field.hpp"

#include <imgui.h>

#include <string>

#include "core/units.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

// The label as literal text of a printf format.
std::string format_with_prefix(std::string_view label) {
  std::string format;
  for (const char c : label) {
    format += c;
    if (c == '%') format += '%';
  }
  return format + " %g";
}

}  // namespace

double shown_length(double points, Unit unit) { return points / units::points_per_unit(unit); }
double stored_length(double shown, Unit unit) { return shown * units::points_per_unit(unit); }

bool length_field(Unit unit, std::string_view label, double& points, const LengthVariant& variant,
                  std::string_view hover) {
  double shown = shown_length(points, unit);
  const bool ranged = variant.min != variant.max;
  const std::string id = "##" + std::string(label);
  const std::string format = format_with_prefix(label);
  const bool changed = ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &shown, float(variant.speed),
                                         ranged ? &variant.min : nullptr, ranged ? &variant.max : nullptr,
                                         format.c_str(), ranged ? ImGuiSliderFlags_AlwaysClamp : 0);
  platform::note_item(label);
  if (!hover.empty() && ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%.*s", int(hover.size()), hover.data());
  }
  if (changed) points = stored_length(shown, unit);
  return changed;
}

void length_field(Unit unit, bool& changed, std::string_view label, double& points, const LengthVariant& variant,
                  std::string_view hover) {
  if (length_field(unit, label, points, variant, hover)) changed = true;
}

}  // namespace corvane::app
