// The sidebar's Template tab.
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"

namespace corvane::app {

void template_tab(App&, platform::Host&) {}

}  // namespace corvane::app
