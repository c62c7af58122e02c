// The template page's picture under the instance: rasterised on a worker
// thread for the width bucket of the current zoom, the picture of another
// bucket of the same page shown scaled until it arrives.
#pragma once

#include <cstdint>
#include <optional>

#include "core/model/model.hpp"
#include "gui/canvas/interact.hpp"
#include "gui/platform/host.hpp"

namespace corvane {

struct App;

namespace app {

// Takes a finished picture, then asks for the one the view wants for page
// `page` of an instance `instance` points wide when it is neither shown nor
// on its way. Never waits.
void refresh_template_image(App& app, platform::Host& host, const Size& instance, std::uint64_t page);

// The picture to draw under an instance of `instance` points: only one of the
// page wanted.
std::optional<canvas::Picture> template_picture(const App& app, const Size& instance);

}  // namespace app

}  // namespace corvane
