// The canvas's sheet view: one press sheet of the plan with its cells, marks,
// fill order and, when asked for, its exact rendering.
#pragma once

#include "gui/platform/host.hpp"

namespace corvane {

struct App;

namespace app {

void sheet_view(App& app, platform::Host& host);

}  // namespace app

}  // namespace corvane
