// The left panel: the Template, Data, Layout and Snap tabs.
#include "gui/app/panels.hpp"

namespace corvane::app {

void sidebar(App&, platform::Host&) {}

}  // namespace corvane::app
