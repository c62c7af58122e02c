#include "gui/app/font_list.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace corvane {

namespace app {

void font_list_worker(platform::Sender<std::vector<std::string>> sender, FontDb fonts) {
  sender.send(fonts.families());
}

void spawn_font_list(App& app) {
  if (app.font_families || app.font_list_rx) return;
  auto [sender, receiver] = platform::make_channel<std::vector<std::string>>();
  app.font_list_rx = std::move(receiver);
  try {
    std::thread(font_list_worker, std::move(sender), FontDb{}).detach();
  } catch (const std::system_error&) {
    // No thread: the sender is gone with the failed start, so the channel is
    // closed and the picker keeps waiting until the next rescan tries again.
  }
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
