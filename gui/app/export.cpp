#include "gui/app/export.hpp"

#include <pthread.h>

#include "core/job/output.hpp"
#include "core/threads.hpp"
#include "gui/app/app.hpp"

namespace corvane {

bool ExportProgress::report(std::string_view new_stage, std::uint64_t new_done, std::uint64_t new_total) {
  {
    std::lock_guard lock(mutex);
    stage.assign(new_stage);
  }
  done.store(new_done, std::memory_order_relaxed);
  total.store(new_total, std::memory_order_relaxed);
  return !cancel.load(std::memory_order_relaxed);
}

ExportProgress::Snapshot ExportProgress::read() {
  Snapshot snapshot;
  {
    std::lock_guard lock(mutex);
    snapshot.stage = stage;
  }
  snapshot.done = done.load(std::memory_order_relaxed);
  snapshot.total = total.load(std::memory_order_relaxed);
  return snapshot;
}

namespace app {

namespace {

// The export is the editor's one long job: named, it can be told apart in
// the system's tools (top -H, a debugger, /proc/PID/task/*/comm).
void name_this_thread() {
#ifdef __APPLE__
  pthread_setname_np("corvane-export");
#else
  pthread_setname_np(pthread_self(), "corvane-export");
#endif
}

}  // namespace

std::vector<Path> export_files(const Project& project, const Plan* plan, const Path& path) {
  if (!plan) return {path};
  return job::output_paths(path, job::batches(project, *plan, RenderOptions{}, {0, plan->sheets}).size());
}

Status start_detached(std::function<void()> body) {
  if (const int refused = threads::start_detached(std::move(body)); refused != 0) {
    return Error::message("the render thread could not be started: " + os_error_text(refused));
  }
  return {};
}

void export_thread(Project project, RenderOptions options, platform::Sender<ExportMessage> sender,
                   std::shared_ptr<ExportProgress> progress) {
  options.progress = [progress](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    return progress->report(stage, done, total);
  };
  // An exception escaping a thread would end the whole editor; stopping here
  // without a message closes the channel, which the window reports instead.
  try {
    auto rendered = job::render(project, options);
    if (rendered)
      sender.send(std::move(*rendered));
    else
      sender.send(rendered.error().text());
  } catch (...) {
  }
}

ExportState begin_export(Project project, const Path& path, const std::optional<ProjectFile>& project_file,
                         const ThreadStart& start) {
  project.output.path = path;
  RenderOptions options;
  options.allow_missing_columns = true;
  options.project_file = project_file;
  auto progress = std::make_shared<ExportProgress>();
  auto [sender, receiver] = platform::make_channel<ExportMessage>();
  // The sender is shared with the body only so that the body can be a
  // copyable std::function; the worker holds the last handle.
  auto shared_sender = std::make_shared<platform::Sender<ExportMessage>>(std::move(sender));
  Status started = start([project = std::move(project), options = std::move(options), shared_sender,
                          progress]() mutable {
    name_this_thread();
    export_thread(std::move(project), std::move(options), std::move(*shared_sender), progress);
  });
  if (!started) return ExportState{ExportState::Failed{started.error().text()}};
  return ExportState{ExportState::Running{std::move(receiver), std::move(progress)}};
}

std::optional<ExportState> after_poll(platform::Polled<ExportMessage> polled) {
  if (std::holds_alternative<platform::NothingYet>(polled)) return std::nullopt;
  if (std::holds_alternative<platform::Closed>(polled))
    return ExportState{ExportState::Failed{"the render thread stopped unexpectedly"}};
  auto& message = std::get<ExportMessage>(polled);
  if (auto* report = std::get_if<RenderReport>(&message)) return ExportState{ExportState::Done{std::move(*report)}};
  auto& text = std::get<std::string>(message);
  if (text == "cancelled") return ExportState{ExportState::Cancelled{}};
  return ExportState{ExportState::Failed{std::move(text)}};
}

}  // namespace app

void App::start_export(const Path& path) {
  export_state = ExportState{};
  std::optional<ProjectFile> project_file;
  if (doc.path && doc.file) project_file = ProjectFile{*doc.path, *doc.file};
  export_state = app::begin_export(doc.project, path, project_file, app::start_detached);
}

std::vector<Path> App::export_files(const Path& path) const {
  const auto size = instance_size();
  if (!size) return {path};
  // The derived plan while it is of the project as it stands; a plan of
  // its own when an edit has not yet reached it.
  PlanInputs inputs = app::plan_inputs(doc.project, dataset ? dataset->records.size() : 1, *size);
  if (plan && inputs == plan_inputs) return app::export_files(doc.project, &*plan, path);
  const MadePlan made = app::make_plan(std::move(inputs));
  return app::export_files(doc.project, made.plan ? &*made.plan : nullptr, path);
}

void App::poll_export() {
  auto* running = std::get_if<ExportState::Running>(&export_state.kind);
  if (!running) return;
  if (auto next = app::after_poll(running->receiver.try_receive())) export_state = std::move(*next);
}

}  // namespace corvane
