// The installed font families for the font picker, listed by a worker thread
// with a font database of its own so that scanning the font folders never
// stalls a frame. The list comes back over a one-way channel that only the
// picker polls.
#pragma once

#include <string>
#include <vector>

#include "core/font/font.hpp"
#include "gui/app/app.hpp"
#include "gui/platform/channel.hpp"

namespace corvane::app {

// The worker's body: the families of `fonts`, sorted, sent once. A send
// nobody waits for any more is dropped.
void font_list_worker(platform::Sender<std::vector<std::string>> sender, FontDb fonts);

// Starts a listing of the installed fonts when there is neither a list nor a
// listing under way.
void spawn_font_list(App& app);

// One look at the listing without waiting: a delivered list replaces the
// app's and ends the listing.
void take_font_list(App& app);

}  // namespace corvane::app
