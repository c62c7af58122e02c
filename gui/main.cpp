// corvane [PROJECT]: the editor.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/files.hpp"
#include "gui/app/app.hpp"
#include "gui/platform/dialogs.hpp"
#include "gui/platform/window.hpp"
#include "gui/startup.hpp"

int main(int argc, char** argv) {
  using namespace corvane;
  std::optional<Path> project;
  if (argc > 1) project = main::project_argument(argv[1]);

  main::ignore_file_size_signal();
  main::limit_allocator_arenas();
  main::sweep_preview_folder();

  const platform::WindowOptions options = main::window_options();

  std::optional<App> app;
  const int status = platform::run(
      options, platform::portal_appearance(), [&](platform::Host& host) { app.emplace(App::create(host, project)); },
      [&](platform::Host& host) { app->take_shortcuts(host); }, [&](platform::Host& host) { app->update(host); });
  // Nothing is saved at exit, and proof, preview and dialog workers are
  // detached: ending here without destroying static objects keeps a worker
  // still at work from running into their destruction. What such a worker
  // leaves unfinished goes with it: a dialog still showing, and the
  // temporary file of an export or a proof being written.
  platform::end_dialogs();
  files::remove_temporaries();
  std::fflush(nullptr);
  std::_Exit(status);
}
