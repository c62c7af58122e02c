// The sidebar's Data tab.
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"

namespace corvane::app {

void data_tab(App&, platform::Host&) {}

}  // namespace corvane::app
