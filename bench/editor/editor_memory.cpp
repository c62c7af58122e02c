// editor-memory PROJECT [--edits N] [--budget MB]: the editor's memory on one project in the headless host,
// stage by stage: opened with its instance proof landed, the imposed sheet's preview landed, then N small edits
// (40 unless given), each an undo step of its own with its proof landed. Prints the resident memory and the heap
// in use after each stage, the undo history's depth and estimated size, and the peak resident memory (what
// /usr/bin/time -v reports as its maximum resident set), also per block. --budget sets the undo history's
// byte budget in MB instead of the editor's own (a budget larger than 128 snapshots: the step limit alone).
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "gui/app/app.hpp"
#include "gui/doc.hpp"
#include "gui/platform/headless.hpp"
#include "gui/startup.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when absent.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

// The heap in use over every arena, in bytes: unlike the resident size, not
// moved by freed memory the allocator keeps for reuse.
double heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

class Session {
 public:
  Session(const Path& project, std::optional<std::size_t> history_budget) : app_(App::create(host_, project)) {
    if (history_budget) app_.doc.history_budget = *history_budget;
    host_.set_focused(false);  // the focused window's tick would keep asking for frames
    settle();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void show_sheet() {
    app_.view = ViewMode::Sheet;
    settle();
    app_.view = ViewMode::Instance;
    settle();
  }

  // Block n's text gets one more character: an undo step of its own.
  void edit(long n) {
    if (app_.doc.project.blocks.empty()) return;
    const std::size_t i = static_cast<std::size_t>(n) % app_.doc.project.blocks.size();
    app_.commit([&](Project& p) { p.blocks[i].text.push_back('x'); });
    settle();
  }

  // Frames until no preview is pending (a frame whenever a repaint is asked
  // for, as the window's loop runs them), then two settling frames. A preview
  // that has not landed after a minute is given up on.
  void settle() {
    int seen = host_.repaint_requests();
    frame();
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while ((app_.proof.pending || app_.sheet_preview.pending) && Clock::now() < deadline) {
      if (host_.repaint_requests() == seen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      seen = host_.repaint_requests();
      frame();
    }
    frame();
    frame();
  }

  const App& app() const { return app_; }

 private:
  void frame() {
    host_.frame([&](platform::Host& h) { app_.take_shortcuts(h); }, [&](platform::Host& h) { app_.update(h); });
  }

  platform::HeadlessHost host_;
  App app_;
};

void print_stage(const char* stage, const Session& session) {
  const Doc& doc = session.app().doc;
  std::printf("%-28s RSS %8.1f MB   heap %8.1f MB   undo %3zu (%8.1f MB est.)   redo %3zu\n", stage,
              status_kb("VmRSS") / 1024.0, mb(heap_in_use()), doc.undo_stack.size(), mb(double(doc.history_bytes())),
              doc.redo_stack.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: editor-memory PROJECT [--edits N]\n");
    return 2;
  }
  const Path project = argv[1];
  long edits = 40;
  std::optional<std::size_t> history_budget;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--edits")) edits = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--budget")) history_budget = std::size_t(std::atol(argv[i + 1])) << 20;
  }
  main::limit_allocator_arenas();  // as the editor does
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("CV_VIEW");

  std::printf("heap before opening %.1f MB\n", mb(heap_in_use()));
  Session session(project, history_budget);
  const std::size_t blocks = session.app().doc.project.blocks.size();
  std::printf("%s: %zu blocks, the project estimated at %.1f MB\n", project.c_str(), blocks,
              mb(double(doc::estimated_bytes(session.app().doc.project))));
  print_stage("opened, proof landed", session);
  session.show_sheet();
  print_stage("sheet preview landed", session);
  for (long n = 0; n < edits; ++n) session.edit(n);
  print_stage((std::to_string(edits) + " edits made").c_str(), session);
  const double peak_mb = status_kb("VmHWM") / 1024.0;
  std::printf("peak RSS %.1f MB, %.1f KB per block\n", peak_mb, blocks ? peak_mb * 1024 / double(blocks) : 0.0);
  return 0;
}
