// Carrying out what the colour editors asked for: the frame update does it
// after the side panels, in the frame in which the request was left.
#pragma once

#include <string_view>

#include "core/model/model.hpp"
#include "gui/app/app.hpp"
#include "gui/app/colour_editor.hpp"
#include "gui/platform/host.hpp"

namespace corvane::app {

// Saves a colour as a swatch, removes one, opens the swatch import or export
// dialog, or arms or disarms the eyedropper.
void carry_out_colour_request(App& app, platform::Host& host, const ColourRequest& request);

// An inspector row's colour editor for `target`: edits `colour`, shows the
// library and leaves the editor's request in `App.colour_request`. True when
// the colour changed.
bool colour_row(App& app, std::string_view label, std::string_view id, Eyedropper target, Color& colour);

}  // namespace corvane::app
