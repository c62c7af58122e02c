/*
 * Draws the canvas's small Dear ImGui widgets: a hint line, a spinning arc, and error text in a
 * fixed reddish colour through the theme helpers.
 */
#include "gui/canvas/indicators.hpp"

#include <imgui/imgui.h>

#include <cmath>

#include "gui/theme.hpp"

namespace corvane::canvas {

namespace {

constexpr ImU32 error_colour = IM_COL32(220, 120, 120, 255);

}  // namespace

void empty_hint() { ImGui::TextUnformatted("Load a template PDF, or set an instance size."); }

void busy_spinner() {
  constexpr float size = busy_spinner_size;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  // The arc's start turns at 6 radians a second. fmod keeps the angle small as the time grows.
  const float start = float(std::fmod(ImGui::GetTime() * 6.0, 2 * M_PI));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Three quarters of a circle, drawn 1.5 inside the reserved square so the 2-wide stroke stays
  // within it.
  draw->PathArcTo({at.x + size / 2, at.y + size / 2}, size / 2 - 1.5f, start, start + float(M_PI) * 1.5f, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2);
}

void error_label(std::string text) {
  ImGui::PushStyleColor(ImGuiCol_Text, error_colour);
  theme::text(text);
  ImGui::PopStyleColor();
}

void error_label(std::string_view text, float width) {
  ImGui::PushStyleColor(ImGuiCol_Text, error_colour);
  theme::shortened_label(text, width);
  ImGui::PopStyleColor();
}

}  // namespace corvane::canvas
