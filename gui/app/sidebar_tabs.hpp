// The sidebar's four tabs, each in a file named for it.
#pragma once

#include "gui/app/app.hpp"

namespace corvane::app {

void template_tab(App& app, platform::Host& host);
void data_tab(App& app, platform::Host& host);
void layout_tab(App& app, platform::Host& host);
void snap_tab(App& app, platform::Host& host);

// The tab strip's choice: a different tab moves the canvas to the view that
// tab edits; the current tab changes nothing.
void choose_sidebar_tab(App& app, SidebarTab tab);

}  // namespace corvane::app
