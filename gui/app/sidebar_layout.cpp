// The sidebar's Layout tab: sheet, flow, sides, marks and output.
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"

namespace corvane::app {

void layout_tab(App&, platform::Host&) {}

}  // namespace corvane::app
