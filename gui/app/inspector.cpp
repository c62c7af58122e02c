// The right panel: the selected block's Block, Barcode and Images tabs.
#include "gui/app/panels.hpp"

namespace corvane::app {

void inspector(App&, platform::Host&) {}

}  // namespace corvane::app
