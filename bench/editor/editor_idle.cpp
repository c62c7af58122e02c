// editor-idle PROJECT [SECONDS]: the real window on the project, left alone.
// Prints the time from start to the end of the first frame and to the end of
// the first frame that draws every face the project uses in its own font
// (none built on the way when it says so), then the frames
// drawn and the CPU used over SECONDS (default 10) without input. Run it under
// a display (bench/editor runs it under Xvfb); focus the window from outside
// to measure the focused case.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "gui/app/app.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/window.hpp"
#include "gui/startup.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// Whether every font pair asked for is in the atlas drawn with, and every
// face the project registered is usable.
bool fonts_settled(platform::Host& host, const App& app) {
  return !host.fonts().dirty() && !host.fonts().building() && app.preview_fonts.pending.empty();
}

double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor-idle PROJECT [SECONDS]\n");
    return 2;
  }
  const auto start = Clock::now();
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;

  const platform::WindowOptions options = main::window_options();

  std::optional<App> app;
  std::atomic<bool> done{false};
  std::thread timer;
  long frames = 0;
  double first_frame_ms = 0;
  double fonts_ms = 0;
  double cpu_at_start = 0;
  Clock::time_point idle_start;

  const int status = platform::run(
      options, platform::portal_appearance(), [&](platform::Host& host) { app.emplace(App::create(host, Path(argv[1]))); },
      [&](platform::Host& host) { app->take_shortcuts(host); },
      [&](platform::Host& host) {
        app->update(host);
        ++frames;
        if (fonts_ms == 0 && fonts_settled(host, *app)) {
          fonts_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (!timer.joinable()) {
          first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          // Settled after the first second; the idle count starts then.
          timer = std::thread([&, waker = host.waker()] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            waker.request_repaint();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            done = true;
            waker.request_repaint();
          });
          return;
        }
        if (idle_start == Clock::time_point{} && Clock::now() - start > std::chrono::seconds(1)) {
          idle_start = Clock::now();
          cpu_at_start = process_cpu_ms();
          frames = 0;
        }
        if (done) host.close();
      });
  if (timer.joinable()) timer.join();
  const double idle_cpu = process_cpu_ms() - cpu_at_start;
  // The frame that ended the count is not idle.
  std::printf("start to first frame %.1f ms, to its faces all drawn %.1f ms (%zu faces); idle %.0f s: %ld frames, CPU "
              "%.1f ms (%.2f%% of a core)\n",
              first_frame_ms, fonts_ms, app ? app->preview_fonts.registered.size() : 0, seconds, frames - 1, idle_cpu,
              idle_cpu / (seconds * 10));
  return status;
}
