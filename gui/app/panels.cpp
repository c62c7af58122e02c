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

struct Splitter {
  const char* id;
  PanelEdge edge;
  float PanelSizes::*size;
  float minimum;
  float delta_sign;  // which way a movement of the pointer grows the panel
};

constexpr Splitter splitters[] = {
    {"##split-left", PanelEdge::Left, &PanelSizes::left, side_panel_min, +1},
    {"##split-right", PanelEdge::Right, &PanelSizes::right, side_panel_min, -1},
    {"##split-bottom", PanelEdge::Bottom, &PanelSizes::bottom, bottom_panel_min, -1},
};

// A panel edge the user drags to resize the panel beside it, in a window of
// its own that the line along the edge is drawn in, over the panels and under
// everything that floats: on the toolkit's foreground it crossed menus, the
// colour picker and the "Export" window.
void splitter(App& app, platform::Host& host, ImVec2 display, const Splitter& s) {
  const bool vertical = s.edge != PanelEdge::Bottom;
  const EdgeLine at = edge_line(panel_layout(display.x, display.y, app.panels), s.edge);
  // Never empty, so that the window exists from the first frame on (see
  // draw_panels).
  const ImVec2 grab_min = vertical ? ImVec2{at.from.x - splitter_reach, at.from.y}
                                   : ImVec2{at.from.x, at.from.y - splitter_reach};
  const ImVec2 grab_size = vertical ? ImVec2{2 * splitter_reach, std::max(at.to.y - at.from.y, 1.0f)}
                                    : ImVec2{std::max(at.to.x - at.from.x, 1.0f), 2 * splitter_reach};
  ImGui::SetNextWindowPos(grab_min);
  ImGui::SetNextWindowSize(grab_size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);  // the line is its only picture
  ImGui::Begin(s.id, nullptr, panel_flags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  ImGui::InvisibleButton("grab", grab_size);
  if (ImGui::IsItemHovered() || ImGui::IsItemActive())
    host.set_cursor(vertical ? platform::Cursor::ResizeH : platform::Cursor::ResizeV);
  float& size = app.panels.*s.size;
  // The size when the press came, kept in the edge window's own storage.
  ImGuiStorage& start = *ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetID("grab");
  if (ImGui::IsItemActivated()) start.SetFloat(id, size);
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemActive() && ImGui::IsMousePosValid(&io.MousePos)) {
    const auto along = [vertical](ImVec2 point) { return vertical ? point.x : point.y; };
    size = dragged_panel_size(start.GetFloat(id, size), along(io.MouseClickedPos[ImGuiMouseButton_Left]),
                              along(io.MousePos), s.delta_sign, s.minimum);
  }
  const EdgeLine line = edge_line(panel_layout(display.x, display.y, app.panels), s.edge);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRectFullScreen();
  draw->AddLine(line.from, line.to, border_colour());
  draw->PopClipRect();
  ImGui::End();
  ImGui::PopStyleVar(3);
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

float dragged_panel_size(float start_size, float start_pointer, float pointer, float sign, float minimum) {
  return std::max(minimum, start_size + sign * (pointer - start_pointer));
}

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

EdgeLine edge_line(const PanelLayout& layout, PanelEdge edge) {
  if (edge == PanelEdge::Left)
    return {{layout.left.width, layout.left.y}, {layout.left.width, layout.left.y + layout.left.height}};
  if (edge == PanelEdge::Right)
    return {{layout.right.x, layout.right.y}, {layout.right.x, layout.right.y + layout.right.height}};
  return {{layout.bottom.x, layout.bottom.y}, {layout.bottom.x + layout.bottom.width, layout.bottom.y}};
}

void draw_panels(App& app, platform::Host& host) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The edges first: the toolkit stacks a window that never comes to the
  // front under those made before it, so the edges' windows, made in the
  // first frame before the panels, lie over the panels (where their lines
  // show and the pointer finds them) and under every window and popup.
  for (const Splitter& s : splitters) splitter(app, host, display, s);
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
}

}  // namespace corvane::app
