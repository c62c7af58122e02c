// The window's five panels and its floating windows.
#pragma once

#include <imgui/imgui.h>

#include <cstdint>
#include <optional>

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
// The canvas's least width and height: room for its rulers and a view of the
// page between them, whatever the panels' edges are dragged to.
inline constexpr float canvas_min = 96;

// The edges between the panels that the user drags: the side panels' inner
// edges and the bottom panel's upper edge.
enum class PanelEdge : std::uint8_t { Left, Right, Bottom };

// The sizes a panel may take.
struct SizeRange {
  float minimum = 0, maximum = 0;
};

// The sizes the panel beside `edge` may take in a window of this size, the
// other panels at the sizes `shown`: at least its own minimum, and at most
// what leaves the canvas its minimum beside the other side panel (a side
// panel) or under the top bar (the bottom panel).
SizeRange panel_size_range(PanelEdge edge, float width, float height, const PanelSizes& shown);

// The panels' sizes as a window of this size shows them: the sizes the user
// set, each within its range, so that the canvas and every panel keep their
// minimum and every edge lies inside the window where a pointer can take it.
// Where both side panels are too wide for the window together, each gives up
// the same share of what it has beyond its minimum. What the user set is
// kept, so that a window made smaller and then larger again shows it again.
PanelSizes shown_panel_sizes(float width, float height, const PanelSizes& set);

// Where the panels lie in a window of this size, at the sizes it shows: the
// top bar across the width, the side panels from the bar to the bottom, the
// bottom panel between them under the canvas.
PanelLayout panel_layout(float width, float height, const PanelSizes& set);

// A drag of a panel's edge as it began: the panel's size as drawn when the
// press came, where the pointer was then along the edge's axis, and `sign`
// +1 when a move right or down grows the panel, -1 when it shrinks it.
struct EdgeDrag {
  float start_size = 0, start_pointer = 0, sign = +1;
};

// A panel's size while the user drags its edge: the size it had when the
// drag began, grown by the pointer's travel since the press, within `range`
// (its minimum wins over a maximum below it). Taken from the press rather
// than summed from each frame's movement, so the edge stays under the
// pointer however the moves fall into frames. While the window knows no
// place for the pointer (`pointer` none: it left the window) the panel keeps
// its `current` size, where the pointer last had it.
float dragged_panel_size(const EdgeDrag& drag, std::optional<float> pointer, float current, SizeRange range);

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
