// editor-soak [PROJECT] [--minutes M] [--edits N] [--undo N] [--proofs N]: a
// long scripted session in the headless host, to show whether memory stays
// flat. Each simulated second brings one edit through App::commit (a block's
// text or position, in turn); undo and redo go through their shortcuts in
// equal runs; record changes bring new proofs, and every hundredth one switches
// the data preview; every thirty seconds the view zooms in or out, and once a
// minute it shows the sheet and comes back. The preview workers really run:
// after each step the session waits (at most 10 s) for the preview to land,
// running a frame whenever a repaint is asked for, as the window's loop does.
// Prints, for each simulated minute, the resident memory, the heap in use, the
// frames run with their median and worst CPU on the GUI thread, the proofs
// rendered and the undo history's depth; then the edit to proof pixels and
// whether memory grew after the first minute. The default project is examples/cards/cards.corv.json; the
// default session is an hour compressed: 3,600 edits (one a second), 10,000
// undo and redo steps and 1,000 record changes, scaled by --minutes.
#include <GLFW/glfw3.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/platform/headless.hpp"
#include "gui/platform/input.hpp"
#include "gui/preview.hpp"
#include "gui/proof.hpp"
#include "gui/sheet_preview.hpp"
#include "gui/startup.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

struct Options {
  Path project = "examples/cards/cards.corv.json";
  double minutes = 60;
  long edits = -1;  // negative: scaled from the minutes
  long undo = -1;
  long proofs = -1;
};

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when absent.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

double mb(long kb) { return kb / 1024.0; }

// What the heap holds in use over every arena, in kB: unlike the resident
// size, not moved by freed memory the allocator keeps for reuse.
long heap_in_use_kb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// The preview folder's files that this process's proofs left there.
std::vector<std::filesystem::path> own_preview_files() {
  std::vector<std::filesystem::path> found;
  const std::string pid = std::string("-").append(std::to_string(::getpid())).append("-");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(preview::folder(), error)) {
    if (entry.path().filename().string().find(pid) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

class Session {
 public:
  explicit Session(const Path& project) : app_(App::create(host_, project)), base_(app_.doc.project.blocks) {
    // Unfocused: the focused window's 3-second tick would count as a repaint
    // asked for, and waiting for a proof would run frames back to back.
    host_.set_focused(false);
    settle();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A new text for block i, or a new position: bounded, so that the project
  // itself does not grow over the session.
  void edit(long n) {
    if (base_.empty()) return;
    const std::size_t i = static_cast<std::size_t>(n / 2) % base_.size();
    if (n % 2 == 0) {
      const std::string suffix = std::to_string(n % 97);
      app_.commit([&](Project& p) {
        p.blocks[i].text = base_[i].text;
        p.blocks[i].text.append(suffix);
      });
    } else {
      app_.commit([&](Project& p) { p.blocks[i].rect.x = base_[i].rect.x + static_cast<double>(n % 13); });
    }
    const auto committed = Clock::now();
    settle();
    if (app_.proof.shown_key && app_.proof.shown_key->revision == app_.doc.revision && !app_.proof.error) {
      edit_to_pixels_ms_.push_back(std::chrono::duration<double, std::milli>(proof_landed_ - committed).count());
    }
  }

  void undo_or_redo(bool undo) {
    host_.key(GLFW_KEY_Z, undo ? platform::ModCommand : platform::ModCommand | platform::ModShift);
    frames();
  }

  void next_record(long n) {
    const std::uint64_t records = app_.dataset ? app_.dataset->records.size() : 1;
    app_.record = (app_.record + 7) % std::max<std::uint64_t>(records, 1);
    if (n % 100 == 99) app_.data_preview = !app_.data_preview;
    settle();
  }

  // A look at the imposed sheet and back, each view's preview landed.
  void visit_sheet() {
    app_.view = ViewMode::Sheet;
    settle();
    app_.view = ViewMode::Instance;
    settle();
  }

  void zoom(bool in) {
    host_.key(in ? GLFW_KEY_EQUAL : GLFW_KEY_MINUS);
    settle();
  }

  // The frames of the last step and the previews it asked for: until none is
  // pending, a frame whenever a repaint was asked for, then the two settling
  // frames.
  void settle() {
    // Read before the frames: a repaint asked for while they run still counts.
    int seen = host_.repaint_requests();
    frames();
    proof_landed_ = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (app_.proof.pending || app_.sheet_preview.pending) {
      if (Clock::now() > deadline) {
        ++late_previews_;
        break;
      }
      if (host_.repaint_requests() == seen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      seen = host_.repaint_requests();
      frame();
      proof_landed_ = Clock::now();
    }
    frame();
    frame();
  }

  // From an edit's commit to the end of the frame that took its proof's
  // pixels, sorted.
  std::vector<double> edit_to_pixels_ms() const {
    std::vector<double> times = edit_to_pixels_ms_;
    std::sort(times.begin(), times.end());
    return times;
  }

  // Frame CPU times since the last call, sorted.
  std::vector<double> take_frame_times() {
    std::vector<double> times = std::move(frame_ms_);
    frame_ms_.clear();
    std::sort(times.begin(), times.end());
    return times;
  }

  const App& app() const { return app_; }
  long late_previews() const { return late_previews_; }

  // The workers still running end before the host and the App do.
  void finish() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((app_.proof.pending || app_.sheet_preview.pending) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      frame();
    }
  }

 private:
  void frame() {
    const double start = thread_cpu_ms();
    host_.frame([&](platform::Host& h) { app_.take_shortcuts(h); }, [&](platform::Host& h) { app_.update(h); });
    frame_ms_.push_back(thread_cpu_ms() - start);
  }
  // Frames until the queued input is taken, then the two settling frames.
  void frames() {
    const double start = thread_cpu_ms();
    int before = 0;
    host_.frames(
        [&](platform::Host& h) {
          ++before;
          app_.take_shortcuts(h);
        },
        [&](platform::Host& h) { app_.update(h); });
    // Each frame's own time is not seen here; their mean stands for each.
    const double each = before > 0 ? (thread_cpu_ms() - start) / before : 0;
    for (int i = 0; i < before; ++i) frame_ms_.push_back(each);
  }

  platform::HeadlessHost host_;
  App app_;
  std::vector<Block> base_;
  std::vector<double> frame_ms_;
  std::vector<double> edit_to_pixels_ms_;
  Clock::time_point proof_landed_;
  long late_previews_ = 0;
};

// Prints the first minute's figure, the last and the highest after the first;
// flat (true) when the highest stays within 2 MB of the first, about what the
// allocator moves either way.
bool print_growth(const char* what, const std::vector<long>& kb_by_minute) {
  const long first = kb_by_minute.front();
  const long most = *std::max_element(kb_by_minute.begin() + 1, kb_by_minute.end());
  const bool flat = most - first <= 2048;
  std::printf("%s after the first minute %.1f MB, at the end %.1f MB, highest %.1f MB: %s\n", what, mb(first),
              mb(kb_by_minute.back()), mb(most), flat ? "flat" : "grows");
  return flat;
}

// How many of `total` steps spread evenly over `seconds` are due by the end
// of second `s`.
long due_by(long total, long seconds, long s) { return seconds > 0 ? total * (s + 1) / seconds : 0; }

Options parse(int argc, char** argv) {
  Options options;
  int i = 1;
  if (i < argc && argv[i][0] != '-') options.project = argv[i++];
  for (; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (!std::strcmp(argv[i], "--minutes")) options.minutes = std::atof(value);
    if (!std::strcmp(argv[i], "--edits")) options.edits = std::atol(value);
    if (!std::strcmp(argv[i], "--undo")) options.undo = std::atol(value);
    if (!std::strcmp(argv[i], "--proofs")) options.proofs = std::atol(value);
  }
  const double hours = options.minutes / 60;
  if (options.edits < 0) options.edits = static_cast<long>(3600 * hours);
  if (options.undo < 0) options.undo = static_cast<long>(10000 * hours);
  if (options.proofs < 0) options.proofs = static_cast<long>(1000 * hours);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  main::limit_allocator_arenas();  // as the editor does
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("CV_VIEW");

  const auto start = Clock::now();
  Session session(options.project);
  if (!session.app().dataset)
    std::printf("note: %s has no data; every proof is made without it\n", options.project.c_str());
  const long seconds = options.edits;  // one edit per simulated second
  std::printf("%s: %ld edits, %ld undo/redo steps, %ld record changes over %ld simulated minutes\n",
              options.project.c_str(), options.edits, options.undo, options.proofs, (seconds + 59) / 60);
  std::printf("%8s %10s %11s %8s %14s %8s %8s %8s\n", "minute", "RSS (MB)", "heap (MB)", "frames", "median CPU ms",
              "worst", "proofs", "undo");

  long undo_done = 0, proofs_done = 0;
  std::uint64_t proofs_before = proof::next_number();
  std::vector<long> rss_by_minute, heap_by_minute;
  for (long s = 0; s < seconds; ++s) {
    session.edit(s);
    // Undo and redo in equal runs, so that the history keeps its one step
    // per edit and reaches its cap as a long session's would.
    const long undo_due = due_by(options.undo, seconds, s);
    if (undo_due - undo_done >= 20) {
      const long run = (undo_due - undo_done) / 2;
      for (long k = 0; k < 2 * run; ++k) session.undo_or_redo(k < run);
      undo_done += 2 * run;
      session.settle();
    }
    for (; proofs_done < due_by(options.proofs, seconds, s); ++proofs_done) session.next_record(proofs_done);
    if (s % 30 == 29) session.zoom((s / 30) % 2 == 0);
    if (s % 60 == 44) session.visit_sheet();

    if (s % 60 == 59 || s + 1 == seconds) {
      const long rss = status_kb("VmRSS");
      const long heap = heap_in_use_kb();
      rss_by_minute.push_back(rss);
      heap_by_minute.push_back(heap);
      const std::vector<double> times = session.take_frame_times();
      std::printf("%8ld %10.1f %11.1f %8zu %14.3f %8.3f %8llu %8zu\n", s / 60 + 1, mb(rss), mb(heap), times.size(),
                  times.empty() ? 0 : times[times.size() / 2], times.empty() ? 0 : times.back(),
                  static_cast<unsigned long long>(proof::next_number() - proofs_before),
                  session.app().doc.undo_stack.size());
      proofs_before = proof::next_number();
      std::fflush(stdout);
    }
  }
  session.finish();

  const std::vector<std::filesystem::path> left = own_preview_files();
  std::uintmax_t left_bytes = 0;
  for (const auto& path : left) {
    std::error_code error;
    left_bytes += std::filesystem::file_size(path, error);
    std::filesystem::remove(path, error);
  }
  const double wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "proofs rendered %llu, sheet previews %llu, previews that did not land within 10 s %ld; preview files left %zu "
      "(%.1f KB, removed now); peak RSS %.1f MB; %.1f s of wall time\n",
      static_cast<unsigned long long>(proof::next_number()),
      static_cast<unsigned long long>(sheet_preview::next_number()), session.late_previews(), left.size(),
      left_bytes / 1024.0, mb(status_kb("VmHWM")), wall_s);
  if (const std::vector<double> pixels = session.edit_to_pixels_ms(); !pixels.empty()) {
    std::printf(
        "edit to proof pixels (commit to the frame that took the proof), %zu edits: median %.1f ms, worst %.1f ms\n",
        pixels.size(), pixels[pixels.size() / 2], pixels.back());
  }
  if (rss_by_minute.size() >= 2) {
    const bool rss_flat = print_growth("resident memory", rss_by_minute);
    const bool heap_flat = print_growth("heap in use", heap_by_minute);
    if (!rss_flat && heap_flat) {
      std::printf(
          "(the heap in use is flat: the growth is freed memory the allocator keeps, such as a new malloc "
          "arena for a worker thread)\n");
    }
  }
  return 0;
}
