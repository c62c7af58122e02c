/*
 * Joins the colour editors to the App. colour_row runs one editor against the app's swatch library
 * and eyedropper state and stores any resulting request in app.colour_request.
 * carry_out_colour_request later performs that request: it edits and re-saves the swatch library,
 * opens a swatch file dialog, or toggles the eyedropper, and reports the outcome in app.status.
 */
#include "gui/app/colour_requests.hpp"

#include <type_traits>

#include "core/format.hpp"
#include "gui/colour_management.hpp"
#include "gui/swatches.hpp"

namespace corvane::app {

namespace {

void save_swatch(App& app, const Color& colour) {
  // A colour already in the library is not added again; only the status says so.
  if (swatches::holds(app.swatches, colour)) {
    app.status = "that colour is already saved";
    return;
  }
  const std::string name = swatches::colour_label(colour);
  app.swatches.push_back(Swatch{colour, name});
  const auto saved = swatches::save_library(app.swatches);
  // The status shows the new name together with any notice the save returned, or else the save's
  // error.
  app.status = saved ? swatches::with_notice(fmt::format("saved {}", {name}), *saved) : saved.error().text();
}

void remove_swatch(App& app, std::size_t index) {
  // An index past the end removes nothing, but the library is still written below.
  if (index < app.swatches.size()) app.swatches.erase(app.swatches.begin() + std::ptrdiff_t(index));
  // Saved even for an index gone stale, as the library on disk may lag the one shown.
  const auto saved = swatches::save_library(app.swatches);
  if (!saved) app.status = saved.error().text();
  else if (saved->set_aside) app.status = swatches::with_notice("", *saved);
}

void toggle_eyedropper(App& app, Eyedropper target) {
  // Asking again for the armed target disarms it; asking for a different target switches straight
  // to that one.
  if (app.eyedropper == target) {
    app.eyedropper.reset();
    app.status.clear();
    return;
  }
  app.eyedropper = target;
  app.status = "click the canvas to pick a colour";
  // The sRGB-to-CMYK conversion is prepared when arming, before any canvas click needs it.
  colour_management::prepare_srgb8_to_cmyk();
}

}  // namespace

void carry_out_colour_request(App& app, platform::Host& host, const ColourRequest& request) {
  std::visit(
      [&](const auto& r) {
        using Kind = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<Kind, ColourRequest::Save>) save_swatch(app, r.color);
        if constexpr (std::is_same_v<Kind, ColourRequest::Remove>) remove_swatch(app, r.index);
        if constexpr (std::is_same_v<Kind, ColourRequest::Import>) app.open_file_dialog(host, DialogKind::ImportSwatches);
        if constexpr (std::is_same_v<Kind, ColourRequest::Export>) app.open_file_dialog(host, DialogKind::ExportSwatches);
        if constexpr (std::is_same_v<Kind, ColourRequest::Pick>) toggle_eyedropper(app, r.eyedropper);
      },
      request.kind);
}

bool colour_row(App& app, std::string_view label, std::string_view id, Eyedropper target, Color& colour) {
  ColourEditorReport report;
  report.swatches = app.swatches;
  // The editor's toggle shows as selected only when the armed eyedropper matches this target,
  // block included.
  report.picking = app.eyedropper == target;
  const bool changed = colour_editor(label, {id, target.block}, colour, report);
  // Assigned only when this editor reported something, so a request left by an earlier editor this
  // frame survives unless a later one reports too.
  if (auto request = request_from(report, target)) app.colour_request = std::move(*request);
  return changed;
}

}  // namespace corvane::app
