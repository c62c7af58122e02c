// The window's five panels and its floating windows.
#pragma once

#include <imgui/imgui.h>

#include <cstdint>

#include "gui/app/app.hpp"

namespace corvane::app {

struct PanelRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct PanelLayout {
  PanelRect top, left, right, bottom, centre;
};

inline constexpr float top_bar_height = 38;
inline constexpr float side_panel_min = 96;
inline constexpr float bottom_panel_min = 20;

// Where the panels lie in a window of this size: the top bar across the
// width, the side panels from the bar to the bottom, the bottom panel between
// them under the canvas.
PanelLayout panel_layout(float width, float height, const PanelSizes& sizes);

// A panel's size while the user drags its edge: the size it had when the
// drag began, grown by the pointer's travel since the press (`sign` +1 when
// a move right or down grows the panel, -1 when it shrinks it), never below
// `minimum`. Taken from the press rather than summed from each frame's
// movement, so the edge stays under the pointer however the moves fall into
// frames.
float dragged_panel_size(float start_size, float start_pointer, float pointer, float sign, float minimum);

// The edges between the panels that the user drags: the side panels' inner
// edges and the bottom panel's upper edge.
enum class PanelEdge : std::uint8_t { Left, Right, Bottom };

struct EdgeLine {
  ImVec2 from, to;
};

// Where an edge runs: the side panels' from the top bar to the window's
// bottom, the bottom panel's between the side panels.
EdgeLine edge_line(const PanelLayout& layout, PanelEdge edge);

// The panel edges, then top bar, left sidebar, right inspector, the requests
// the side panels left, bottom panel, canvas.
void draw_panels(App& app, platform::Host& host);

// "Export", "Choose a file" and "Unsaved changes", each while its state is set.
void draw_windows(App& app, platform::Host& host);

// The title the top bar shows: the file name or "untitled", with
// " \u2014 edited" while there are unsaved changes.
std::string document_title(const Doc& doc);

// Panel contents, each in a file named for it.
void top_bar(App& app, platform::Host& host);
void sidebar(App& app, platform::Host& host);
void inspector(App& app, platform::Host& host);
void issues_panel(App& app);
void canvas(App& app, platform::Host& host);

}  // namespace corvane::app
