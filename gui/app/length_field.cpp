#include "gui/app/length_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/units.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

void append_literal(std::string& format, std::string_view text) {
  for (const char c : text) {
    format += c;
    if (c == '%') format += '%';
  }
}

// The decimals left once trailing zeros are dropped from the rounded value.
int decimals_shown(double shown, Unit unit) {
  const std::string text = length_text(shown, unit);
  const auto point = text.find('.');
  return point == std::string::npos ? 0 : int(text.size() - point - 1);
}

// The printf format of a field: prefix, the number with just the decimals it
// shows, suffix. The toolkit types with the same decimals, so a click on
// "85" starts editing "85", not "85.00".
std::string field_format(std::string_view prefix, int decimals, std::string_view suffix) {
  std::string format;
  append_literal(format, prefix);
  format += "%." + std::to_string(decimals) + "f";
  append_literal(format, suffix);
  return format;
}

}  // namespace

double shown_length(double points, Unit unit) { return points / units::points_per_unit(unit); }
double stored_length(double shown, Unit unit) { return shown * units::points_per_unit(unit); }

int length_decimals(Unit unit) {
  switch (unit) {
    case Unit::Pt: return 2;
    case Unit::Mm: return 2;
    case Unit::Cm: return 3;
    case Unit::In: return 3;
  }
  return 2;
}

double rounded_length(double shown, Unit unit) {
  if (!std::isfinite(shown)) return shown;
  const double scale = std::pow(10.0, length_decimals(unit));
  const double scaled = shown * scale;
  // Past 2^52 a double holds no fraction to round, and the product could overflow.
  if (std::fabs(scaled) >= 4503599627370496.0) return shown + 0.0;
  return std::round(scaled) / scale + 0.0;
}

std::string length_text(double shown, Unit unit) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded_length(shown, unit),
                                    std::chars_format::fixed, length_decimals(unit));
  if (result.ec != std::errc()) return "?";
  std::string text(buffer, result.ptr);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string length_label(double points, Unit unit) {
  return length_text(shown_length(points, unit), unit) + std::string(units::suffix(unit));
}

bool length_drag(std::string_view id, double& shown, Unit unit, const LengthVariant& variant,
                 std::string_view prefix, std::string_view suffix) {
  double value = rounded_length(shown, unit);
  const bool ranged = variant.min != variant.max;
  const std::string widget_id = "##" + std::string(id);
  const std::string format = field_format(prefix, decimals_shown(value, unit), suffix);
  // The toolkit would round a drag to the decimals shown, which sticks a whole
  // number at whole numbers: it drags unrounded and is rounded to the unit here.
  const ImGuiSliderFlags flags =
      ImGuiSliderFlags_NoRoundToFormat | (ranged ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None);
  const bool changed = ImGui::DragScalar(widget_id.c_str(), ImGuiDataType_Double, &value, float(variant.speed),
                                         ranged ? &variant.min : nullptr, ranged ? &variant.max : nullptr,
                                         format.c_str(), flags);
  platform::note_item(id);
  if (!changed) return false;
  // Typing applies the text once more in the frame that Enter ends it, when
  // the field is no longer active: only a change while the pointer holds the
  // field is a drag.
  const bool dragged = ImGui::IsItemActive() && !ImGui::TempInputIsActive(ImGui::GetItemID()) &&
                       ImGui::IsMouseDown(ImGuiMouseButton_Left);
  shown = dragged ? rounded_length(value, unit) : value;
  return true;
}

float pair_field_width(float most, std::string_view after) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float taken = ImGui::CalcTextSize("\u00d7").x + ImGui::CalcTextSize(after.data(), after.data() + after.size()).x +
                      3 * spacing;
  return std::max(1.0f, std::min(most, (ImGui::GetContentRegionAvail().x - taken) / 2));
}

bool length_field(Unit unit, std::string_view label, double& points, const LengthVariant& variant,
                  std::string_view hover) {
  double shown = shown_length(points, unit);
  const std::string prefix = std::string(label) + " ";
  const bool changed = length_drag(label, shown, unit, variant, prefix);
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
