// editor-idle PROJECT [SECONDS]: the real window on the project, left alone.
// Prints the time from start to the end of the first frame and to the end of
// the first frame that draws every face the project uses in its own font
// (none built on the way when it says so), then the frames drawn and the CPU
// used over SECONDS (default 10) without input, counted from the frame after
// the first that has every face drawn and no preview in the making, to the
// frame that ends the count: neither a slow start nor closing the window is
// idle time. A start not settled so within `start_awaited` is said to be
// so, and no idle figure is made. Run it under a display (bench/editor runs
// it under Xvfb); focus the window from outside to measure the focused case.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "gui/app/app.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/window.hpp"
#include "gui/startup.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// How long the start is waited for before the run gives up on it.
constexpr std::chrono::seconds start_awaited{60};

// Whether every font pair asked for is in the atlas drawn with, and every
// face the project registered is usable.
bool fonts_settled(platform::Host& host, const App& app) {
  return !host.fonts().dirty() && !host.fonts().building() && app.preview_fonts.pending.empty();
}

// Whether no worker is on its way with a preview, the template's picture or
// the font list.
bool workers_settled(const App& app) {
  return !app.proof.pending && !app.sheet_preview.pending && !app.font_list_rx && !app.template_raster.pending;
}

double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Ends the run `seconds` after the start settled, or once it has been
// awaited for `start_awaited` without settling.
class IdleTimer {
public:
  void start(platform::Waker waker, double seconds) {
    thread_ = std::thread([this, waker, seconds] {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, start_awaited, [&] { return settled_; })) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      }
      done_ = true;
      waker.request_repaint();
    });
  }
  bool started() const { return thread_.joinable(); }
  void start_settled() {
    std::lock_guard lock(mutex_);
    settled_ = true;
    changed_.notify_one();
  }
  bool done() const { return done_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool settled_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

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
  IdleTimer timer;
  long frames = 0;
  double first_frame_ms = 0;
  std::optional<double> fonts_ms;
  bool settled = false;  // the frame with every face drawn and no preview in the making has come
  bool idle = false;     // the count has begun
  double cpu_at_start = 0;
  double idle_cpu = 0;

  const int status = platform::run(
      options, platform::portal_appearance(), [&](platform::Host& host) { app.emplace(App::create(host, Path(argv[1]))); },
      [&](platform::Host& host) { app->take_shortcuts(host); },
      [&](platform::Host& host) {
        app->update(host);
        if (!timer.started()) {
          first_frame_ms = ms_since(start);
          timer.start(host.waker(), seconds);
        }
        ++frames;
        if (!fonts_ms && fonts_settled(host, *app)) fonts_ms = ms_since(start);
        if (settled && !idle) {
          // The count begins once the settled frame is drawn: drawing it, its
          // faces' first upload among it, is the start's work, not idle.
          idle = true;
          cpu_at_start = process_cpu_ms();
          frames = 0;
          timer.start_settled();
        }
        if (!settled && fonts_ms && workers_settled(*app)) {
          settled = true;
          host.request_repaint();
        }
        if (timer.done()) {
          // Nor is closing the window.
          if (idle) idle_cpu = process_cpu_ms() - cpu_at_start;
          host.close();
        }
      });
  timer.join();
  const std::size_t faces = app ? app->preview_fonts.registered.size() : 0;
  if (!idle) {
    if (fonts_ms) {
      std::printf("start to first frame %.1f ms, to its faces all drawn %.1f ms (%zu faces); no idle figure: a "
                  "preview was still in the making after %lld s\n",
                  first_frame_ms, *fonts_ms, faces, static_cast<long long>(start_awaited.count()));
    } else {
      std::printf("start to first frame %.1f ms, to its faces all drawn: not reached in %lld s (%zu faces); no idle "
                  "figure\n",
                  first_frame_ms, static_cast<long long>(start_awaited.count()), faces);
    }
    return status == 0 ? 1 : status;
  }
  // The frame that ended the count was not drawn.
  std::printf("start to first frame %.1f ms, to its faces all drawn %.1f ms (%zu faces); idle %.0f s: %ld frames, CPU "
              "%.1f ms (%.2f%% of a core)\n",
              first_frame_ms, *fonts_ms, faces, seconds, frames, idle_cpu, idle_cpu / (seconds * 10));
  return status;
}
