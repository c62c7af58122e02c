// The central canvas.
#include <imgui/imgui.h>

#include "gui/app/panels.hpp"

namespace corvane::app {

void canvas(App& app, platform::Host&) {
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  app.canvas_rect = ScreenRect{{min.x, min.y}, {min.x + size.x, min.y + size.y}};
}

}  // namespace corvane::app
