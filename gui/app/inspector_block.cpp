// The inspector's Block tab: the rows that edit the block's own properties.
#include "gui/app/inspector.hpp"

namespace corvane::app {

void block_rows(App&, platform::Host&, std::size_t, Block&, bool&) {}

}  // namespace corvane::app
