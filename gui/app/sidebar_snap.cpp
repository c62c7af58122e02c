// The sidebar's Snap tab: the canvas's snapping options, editor settings that
// are written at once and never reach the project.
#include <imgui.h>

#include <string>

#include "gui/app/length_field.hpp"
#include "gui/app/shortcut_text.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

constexpr LengthVariant grid_step_length{0.25, 0.5, 200};  // display units

void grid_step(App& app) {
  double shown = shown_length(app.snap.grid_pt, app.display_unit);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  if (length_drag("grid-step", shown, app.display_unit, grid_step_length))
    app.snap.grid_pt = stored_length(shown, app.display_unit);
}

}  // namespace

void snap_tab(App& app, platform::Host&) {
  SnapSettings& snap = app.snap;
  rows::checkbox("enabled (hold " + std::string(option_name) + " to suspend)", snap.enabled);
  rows::ScopedGroup group(!snap.enabled);
  rows::checkbox("instance edges", snap.instance_edges);
  rows::checkbox("instance centre", snap.instance_centre);
  rows::checkbox("grid", snap.grid);
  rows::next();
  grid_step(app);
}

}  // namespace corvane::app
