// The export: the render job run on a worker thread of its own, its progress
// shared with the GUI thread, its one result taken without waiting, and the
// "Export" window that shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "core/model/model.hpp"
#include "gui/platform/channel.hpp"

namespace corvane {

// What the worker last reported, shared between the GUI thread and the export
// worker. The stage is copied under the mutex; the counters and the cancel
// flag are single words read and written without it, so the window may show a
// stage with the counts of the report before it.
struct ExportProgress {
  std::mutex mutex;
  std::string stage = "starting";
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  // Set only by the window's "Cancel"; nothing clears it, each export has its own.
  std::atomic<bool> cancel{false};

  // The export's progress callback: records the report and answers whether
  // the job may go on.
  bool report(std::string_view stage, std::uint64_t done, std::uint64_t total);

  struct Snapshot {
    std::string stage;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  Snapshot read();
};

// The worker's one message: the report of a finished job, or the error's text.
using ExportMessage = std::variant<RenderReport, std::string>;

struct ExportState {
  struct Idle {};
  struct Running {
    platform::Receiver<ExportMessage> receiver;
    std::shared_ptr<ExportProgress> progress;
  };
  struct Done {
    RenderReport report;
  };
  struct Failed {
    std::string message;
  };
  struct Cancelled {};

  using Kind = std::variant<Idle, Running, Done, Failed, Cancelled>;
  Kind kind;

  template <class T>
  bool is() const { return std::holds_alternative<T>(kind); }
};

namespace app {

// Starts `body` on a detached thread; the system's reason when it cannot.
using ThreadStart = std::function<Status(std::function<void()> body)>;
Status start_detached(std::function<void()> body);

// The body of the export worker: renders its own copy of the project with
// these options, its reports going to `progress`, and sends the one result.
// Sends nothing when the job stopped abnormally, which the GUI sees as a
// closed channel.
void export_thread(Project project, RenderOptions options, platform::Sender<ExportMessage> sender,
                   std::shared_ptr<ExportProgress> progress);

// A new export of `project` into `path`, its worker started through `start`:
// Running, or Failed when the thread could not be started. The project file
// it was opened from, when there is one, is never overwritten.
ExportState begin_export(Project project, const Path& path, const std::optional<ProjectFile>& project_file,
                         const ThreadStart& start);

// The state a look at the running export's channel leads to; none while the
// worker has not answered.
std::optional<ExportState> after_poll(platform::Polled<ExportMessage> polled);

// The files an export of `project` into `path` writes: one per batch of
// `plan`, named as the job names them; the path alone without a plan, as the
// one file asked for.
std::vector<Path> export_files(const Project& project, const Plan* plan, const Path& path);

// "{} KB" up to 999,999 bytes, else megabytes with one decimal.
std::string size_text(std::uint64_t bytes);
// The stage as the window names it: the bytes of a file being written, or
// the stage name itself.
std::string stage_text(std::string_view stage, std::uint64_t done, std::uint64_t total);
// How far the bar runs: each counted stage fills its own stretch of the bar.
float bar_fraction(std::string_view stage, std::uint64_t done, std::uint64_t total);

// The body of the "Export" window; "Close" sets `open` false.
void export_window(ExportState& state, bool& open);

}  // namespace app

}  // namespace corvane
