// editor-frames PROJECT [--frames N] [--blocks N]: the editor's frame update
// in the headless host, as the window runs it but without drawing: the time
// from start to the end of the first frame, then CPU time per frame (median
// and worst) over N frames. --blocks N first fills the instance with N copies
// of the project's first block, the first of them selected.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/platform/headless.hpp"

namespace {

using namespace corvane;

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// N copies of the first block on a grid over the instance.
void fill_with_blocks(App& app, std::size_t count) {
  Project& project = app.doc.project;
  if (project.blocks.empty()) return;
  const Block first = project.blocks.front();
  const Size size = app.instance_size().value_or(Size{288, 144});
  project.blocks.clear();
  const std::size_t per_row = 20;
  for (std::size_t i = 0; i < count; ++i) {
    Block block = first;
    block.id = "block" + std::to_string(i);
    block.rect = Rect{(i % per_row) * size.width / per_row, (i / per_row) * size.height / 10.0,
                      size.width / per_row, size.height / 10.0};
    project.blocks.push_back(std::move(block));
  }
  app.selection = 0;
  app.doc.revision += 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor-frames PROJECT [--frames N] [--blocks N]\n");
    return 2;
  }
  int frames = 300;
  std::size_t blocks = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--blocks")) blocks = std::strtoull(argv[i + 1], nullptr, 10);
  }

  const auto start = std::chrono::steady_clock::now();
  platform::HeadlessHost host;
  App app = App::create(host, Path(argv[1]));
  auto before = [&](platform::Host& h) { app.take_shortcuts(h); };
  auto body = [&](platform::Host& h) { app.update(h); };
  host.frame(before, body);
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (blocks > 0) fill_with_blocks(app, blocks);
  host.frame(before, body);  // the derived state of the filled project

  std::vector<double> cpu;
  cpu.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    const double t0 = thread_cpu_ms();
    host.frame(before, body);
    cpu.push_back(thread_cpu_ms() - t0);
  }
  std::sort(cpu.begin(), cpu.end());
  std::printf("%s: %zu blocks; start to first frame %.1f ms; %d frames: CPU median %.3f ms, worst %.3f ms\n", argv[1],
              app.doc.project.blocks.size(), first_ms, frames, cpu.empty() ? 0 : cpu[cpu.size() / 2],
              cpu.empty() ? 0 : cpu.back());
  return 0;
}
