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
  float delta_sign;  // which way a movement of the pointer grows the panel
};

constexpr Splitter splitters[] = {
    {"##split-left", PanelEdge::Left, &PanelSizes::left, +1},
    {"##split-right", PanelEdge::Right, &PanelSizes::right, -1},
    {"##split-bottom", PanelEdge::Bottom, &PanelSizes::bottom, -1},
};

// While the edge's grab is held, its panel takes the size the pointer's
// travel since the press gives it. A drag works on the sizes drawn, which a
// window smaller than the sizes set makes smaller: from the size set the edge
// lagged behind the pointer, and the other side panel, drawn narrower than
// set, took back its width as this one gave way.
void follow_pointer(App& app, ImVec2 display, const Splitter& s) {
  const PanelSizes shown = shown_panel_sizes(display.x, display.y, app.panels);
  // The size when the press came, kept in the edge window's own storage.
  ImGuiStorage& start = *ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetID("grab");
  if (ImGui::IsItemActivated()) {
    app.panels = shown;
    start.SetFloat(id, shown.*s.size);
  }
  if (!ImGui::IsItemActive()) return;
  const ImGuiIO& io = ImGui::GetIO();
  const auto along = [&s](ImVec2 point) { return s.edge == PanelEdge::Bottom ? point.y : point.x; };
  const std::optional<float> pointer =
      ImGui::IsMousePosValid(&io.MousePos) ? std::optional(along(io.MousePos)) : std::nullopt;
  const EdgeDrag drag{start.GetFloat(id, shown.*s.size), along(io.MouseClickedPos[ImGuiMouseButton_Left]),
                      s.delta_sign};
  app.panels.*s.size =
      dragged_panel_size(drag, pointer, shown.*s.size, panel_size_range(s.edge, display.x, display.y, shown));
}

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
  follow_pointer(app, display, s);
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

// A size within `range`; its minimum wins over a maximum below it, in a
// window too small for every minimum.
float within(float size, SizeRange range) { return std::max(range.minimum, std::min(size, range.maximum)); }

void carry_out_panel_requests(App& app, platform::Host& host) {
  if (const auto block = std::exchange(app.image_folder_request, std::nullopt))
    app.open_file_dialog(host, DialogKind::ImageFolder, *block);
  if (std::exchange(app.output_file_request, false)) app.open_file_dialog(host, DialogKind::OutputFile);
  if (const auto request = std::exchange(app.colour_request, std::nullopt))
    carry_out_colour_request(app, host, *request);
}

}  // namespace

SizeRange panel_size_range(PanelEdge edge, float width, float height, const PanelSizes& shown) {
  switch (edge) {
    case PanelEdge::Left: return {side_panel_min, width - shown.right - canvas_min};
    case PanelEdge::Right: return {side_panel_min, width - shown.left - canvas_min};
    case PanelEdge::Bottom: return {bottom_panel_min, height - top_bar_height - canvas_min};
  }
  return {};
}

PanelSizes shown_panel_sizes(float width, float height, const PanelSizes& set) {
  PanelSizes shown = set;
  shown.left = std::max(set.left, side_panel_min);
  shown.right = std::max(set.right, side_panel_min);
  const float room = std::max(width - canvas_min - 2 * side_panel_min, 0.0f);  // for both beyond their minimums
  const float beyond = (shown.left - side_panel_min) + (shown.right - side_panel_min);
  if (beyond > room) {
    const float kept = room / beyond;
    shown.left = side_panel_min + (shown.left - side_panel_min) * kept;
    shown.right = side_panel_min + (shown.right - side_panel_min) * kept;
  }
  shown.bottom = within(set.bottom, panel_size_range(PanelEdge::Bottom, width, height, shown));
  return shown;
}

float dragged_panel_size(const EdgeDrag& drag, std::optional<float> pointer, float current, SizeRange range) {
  if (!pointer) return within(current, range);
  return within(drag.start_size + drag.sign * (*pointer - drag.start_pointer), range);
}

PanelLayout panel_layout(float width, float height, const PanelSizes& set) {
  const PanelSizes shown = shown_panel_sizes(width, height, set);
  const float body = std::max(height - top_bar_height, 0.0f);
  const float middle = std::max(width - shown.left - shown.right, 0.0f);
  PanelLayout layout;
  layout.top = {0, 0, width, top_bar_height};
  layout.left = {0, top_bar_height, shown.left, body};
  layout.right = {width - shown.right, top_bar_height, shown.right, body};
  layout.bottom = {shown.left, height - shown.bottom, middle, shown.bottom};
  layout.centre = {shown.left, top_bar_height, middle, std::max(body - shown.bottom, 0.0f)};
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
