// The sidebar's Snap tab.
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"

namespace corvane::app {

void snap_tab(App&, platform::Host&) {}

}  // namespace corvane::app
