#include "gui/app/panels.hpp"

#include <algorithm>

#include <imgui/imgui.h>

#include "gui/app/colour_requests.hpp"
#include "gui/app/windows.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;

constexpr float splitter_reach = 3;  // points either side of a panel edge that grab it

bool begin_panel(const char* id, const PanelRect& rect, ImGuiWindowFlags extra = 0) {
  ImGui::SetNextWindowPos({rect.x, rect.y});
  ImGui::SetNextWindowSize({std::max(rect.width, 0.0f), std::max(rect.height, 0.0f)});
  return ImGui::Begin(id, nullptr, panel_flags | extra);
}

ImU32 border_colour() { return ImGui::GetColorU32(ImGuiCol_Border); }

// A panel edge the user drags to resize the panel; `delta_sign` says which
// way a movement of the pointer grows it.
void splitter(platform::Host& host, const char* id, ImVec2 from, ImVec2 to, bool vertical, float& size, float minimum,
              float delta_sign) {
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddLine(from, to, border_colour());
  const ImVec2 grab_min = vertical ? ImVec2{from.x - splitter_reach, from.y} : ImVec2{from.x, from.y - splitter_reach};
  const ImVec2 grab_size =
      vertical ? ImVec2{2 * splitter_reach, to.y - from.y} : ImVec2{to.x - from.x, 2 * splitter_reach};
  if (grab_size.x <= 0 || grab_size.y <= 0) return;
  ImGui::SetNextWindowPos(grab_min);
  ImGui::SetNextWindowSize(grab_size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::Begin(id, nullptr, panel_flags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  ImGui::InvisibleButton("grab", grab_size);
  if (ImGui::IsItemHovered() || ImGui::IsItemActive())
    host.set_cursor(vertical ? platform::Cursor::ResizeH : platform::Cursor::ResizeV);
  if (ImGui::IsItemActive()) {
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    size = std::max(minimum, size + delta_sign * (vertical ? delta.x : delta.y));
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// The top bar's lower edge, along its last row of pixels and in its own draw
// list: drawn over everything, it struck through the first entry of a list
// opened under the bar ("pt" of the unit list).
void top_bar_edge(const PanelRect& top) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRectFullScreen();
  draw->AddLine({0, top.height - 0.5f}, {top.width, top.height - 0.5f}, border_colour());
  draw->PopClipRect();
}

void carry_out_panel_requests(App& app, platform::Host& host) {
  if (const auto block = std::exchange(app.image_folder_request, std::nullopt))
    app.open_file_dialog(host, DialogKind::ImageFolder, *block);
  if (std::exchange(app.output_file_request, false)) app.open_file_dialog(host, DialogKind::OutputFile);
  if (const auto request = std::exchange(app.colour_request, std::nullopt))
    carry_out_colour_request(app, host, *request);
}

}  // namespace

PanelLayout panel_layout(float width, float height, const PanelSizes& sizes) {
  const float left = std::max(sizes.left, side_panel_min);
  const float right = std::max(sizes.right, side_panel_min);
  const float body = std::max(height - top_bar_height, 0.0f);
  const float bottom = std::min(std::max(sizes.bottom, bottom_panel_min), body);
  const float middle = std::max(width - left - right, 0.0f);
  PanelLayout layout;
  layout.top = {0, 0, width, top_bar_height};
  layout.left = {0, top_bar_height, left, body};
  layout.right = {width - right, top_bar_height, right, body};
  layout.bottom = {left, height - bottom, middle, bottom};
  layout.centre = {left, top_bar_height, middle, body - bottom};
  return layout;
}

void draw_panels(App& app, platform::Host& host) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const PanelLayout layout = panel_layout(display.x, display.y, app.panels);

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 6});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  if (begin_panel("##top-bar", layout.top, ImGuiWindowFlags_NoScrollbar)) top_bar(app, host);
  top_bar_edge(layout.top);
  ImGui::End();
  ImGui::PopStyleVar();  // the side panels keep the toolkit's own frame
  ImGui::PopStyleVar();

  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  if (begin_panel("##sidebar", layout.left)) sidebar(app, host);
  ImGui::End();
  if (begin_panel("##inspector", layout.right)) inspector(app, host);
  ImGui::End();
  carry_out_panel_requests(app, host);
  if (begin_panel("##issues", layout.bottom)) issues_panel(app);
  ImGui::End();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});  // the canvas reaches the panel's edges
  if (begin_panel("##canvas", layout.centre, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
    canvas(app, host);
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleVar(2);

  splitter(host, "##split-left", {layout.left.width, layout.left.y}, {layout.left.width, display.y}, true,
           app.panels.left, side_panel_min, +1);
  splitter(host, "##split-right", {layout.right.x, layout.right.y}, {layout.right.x, display.y}, true,
           app.panels.right, side_panel_min, -1);
  splitter(host, "##split-bottom", {layout.bottom.x, layout.bottom.y},
           {layout.bottom.x + layout.bottom.width, layout.bottom.y}, false, app.panels.bottom, bottom_panel_min, -1);
}


}  // namespace corvane::app
