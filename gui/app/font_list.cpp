#include "gui/app/font_list.hpp"

#include <utility>

#include "core/threads.hpp"

namespace corvane {

namespace app {

void font_list_worker(platform::Sender<std::vector<std::string>> sender, FontDb fonts) {
  sender.send(fonts.families());
}

void spawn_font_list(App& app) {
  if (app.font_families || app.font_list_rx) return;
  auto [sender, receiver] = platform::make_channel<std::vector<std::string>>();
  const int refused = threads::start_detached([sender = std::move(sender), fonts = FontDb{}]() mutable {
    font_list_worker(std::move(sender), std::move(fonts));
  });
  // No thread: the fonts are listed here, once, at the cost of a frame,
  // rather than leave the picker waiting for a list that cannot come.
  if (refused != 0) {
    app.font_families = FontDb{}.families();
    return;
  }
  app.font_list_rx = std::move(receiver);
}

void take_font_list(App& app) {
  if (!app.font_list_rx) return;
  auto polled = app.font_list_rx->try_receive();
  auto* families = std::get_if<std::vector<std::string>>(&polled);
  if (!families) return;
  app.font_families = std::move(*families);
  app.font_list_rx.reset();
}

}  // namespace app

void App::rescan_fonts() {
  fonts.refresh();
  live_layout = {};
  font_families.reset();
  font_list_rx.reset();
  app::spawn_font_list(*this);
  files_read_again();
  derived_revision.reset();
}

}  // namespace corvane
