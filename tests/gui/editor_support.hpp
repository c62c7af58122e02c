// The editor in a headless host, for the editor's in-process tests: the same
// App and frame update as the window runs, driven through the same input queue.
//
// Every wait here ends, and says what it waited for when it fails: at once
// when what it waits for can no longer come (a closed window runs no frames,
// an item not drawn once the workers have delivered is not there to click),
// and otherwise after `patience`.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "gui/app/app.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"
#include "tests/pace.hpp"

namespace corvane {

namespace fs = std::filesystem;

// How long a wait on work that must end may last in a release build, where
// no wait of these suites takes a second; each build stretches it by its pace
// (tests/pace.hpp).
inline const std::chrono::seconds patience = paced(std::chrono::seconds(10));
// The bound of a wait on work made heavy on purpose: a million data rows read
// and their last record's proof made, or the proof and sheet preview of a
// block holding the longest text a block may hold, whose 65,536 glyphs MuPDF
// draws with allocations of its own that the sanitizers' allocator serves
// from fresh pages.
inline const std::chrono::seconds patience_for_heavy_work = paced_heavy(std::chrono::seconds(20));

// Tries `done` every few milliseconds until it holds; fails naming `what`
// after `bound`.
template <class Done>
::testing::AssertionResult eventually(std::string_view what, Done done, std::chrono::seconds bound = patience) {
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return ::testing::AssertionFailure() << "waited " << bound.count() << " s for " << what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  log_wait(what, std::chrono::steady_clock::now() - began, bound);
  return ::testing::AssertionSuccess();
}

// Waits for the worker of the request under way to send and end, and puts a
// channel of the test's own in its place: `sent` takes what the worker sent,
// `answer` sends what the next poll takes.
template <class Key>
::testing::AssertionResult take_over(std::optional<PendingPreview<Key>>& pending,
                                     platform::Sender<PreviewResult>& answer, PreviewResult& sent) {
  if (!pending) return ::testing::AssertionFailure() << "no request under way";
  auto polled = pending->result.receive_for(patience);
  auto* result = std::get_if<PreviewResult>(&polled);
  if (!result) return ::testing::AssertionFailure() << "the worker sent nothing within " << patience.count() << " s";
  if (!std::holds_alternative<platform::Closed>(pending->result.receive_for(patience))) {
    return ::testing::AssertionFailure() << "the worker did not end within " << patience.count() << " s";
  }
  sent = std::move(*result);
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  answer = std::move(sender);
  pending->result = std::move(receiver);
  return ::testing::AssertionSuccess();
}

// The same, leaving what the worker sent for the next poll to take: the
// render has ended but not landed.
template <class Key>
::testing::AssertionResult held_until_sent(std::optional<PendingPreview<Key>>& pending) {
  platform::Sender<PreviewResult> answer;
  PreviewResult sent;
  if (auto taken = take_over(pending, answer, sent); !taken) return taken;
  answer.send(std::move(sent));
  return ::testing::AssertionSuccess();
}

// A temporary folder for one test, removed with it.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("corvane-app-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The process works in `folder` while one lives, as if started there: the
// meaning of a relative path is the point of the tests that use it.
struct WorkingDirectory {
  fs::path before = fs::current_path();
  explicit WorkingDirectory(const fs::path& folder) { fs::current_path(folder); }
  ~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(before, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
};

// The editor in a headless host: the file panel is never available (no
// display), so every file choice goes through "Choose a file".
struct Editor {
  platform::HeadlessHost host;
  App app;

  explicit Editor(const std::optional<Path>& project = std::nullopt, float height = 900, float width = 1440)
      : Editor(project, platform::HeadlessOptions{.width = width, .height = height}) {}
  Editor(const std::optional<Path>& project, platform::HeadlessOptions options)
      : host(options), app(make(host, project)) {
    frames();
  }

  // The workers the editor started end before the test does: one still running
  // when the test binary exits would meet static objects being destroyed.
  ~Editor() {
    if (app.proof.pending) drain("the proof", app.proof.pending->result);
    if (app.sheet_preview.pending) drain("the sheet preview", app.sheet_preview.pending->result);
    if (app.font_list_rx) drain("the font list", *app.font_list_rx);
    if (app.data_reading) drain("the data file's reading", app.data_reading->result);
    if (app.template_raster.pending) drain("the template picture", app.template_raster.pending->result);
    if (auto* running = std::get_if<ExportState::Running>(&app.export_state.kind)) {
      drain("the export", running->receiver);
    }
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  template <class T>
  static void drain(std::string_view worker, platform::Receiver<T>& receiver) {
    const auto ended = eventually(std::string(worker) + "'s worker to end", [&] {
      return std::holds_alternative<platform::Closed>(receiver.try_receive());
    });
    if (!ended) ADD_FAILURE() << ended.message();
  }

  static App make(platform::HeadlessHost& host, const std::optional<Path>& project) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("CV_VIEW");
    return App::create(host, project);
  }
  void frame() {
    host.frame([&](platform::Host& h) { app.take_shortcuts(h); }, [&](platform::Host& h) { app.update(h); });
  }
  void frames() {
    host.frames([&](platform::Host& h) { app.take_shortcuts(h); }, [&](platform::Host& h) { app.update(h); });
  }
  void key(int key, int mods = 0) {
    host.key(key, mods);
    frames();
  }

  // Tries `done`, which runs the frames it needs, until it holds, as
  // `eventually` does; and fails at once when the window is closed, since no
  // frame runs after that and nothing on screen changes any more.
  template <class Done>
  ::testing::AssertionResult frames_until(std::string_view what, Done done, std::chrono::seconds bound = patience) {
    bool closed = false;
    auto result = eventually(
        what,
        [&] {
          closed = host.closed();
          return closed || done();
        },
        bound);
    if (closed) return ::testing::AssertionFailure() << "the window is closed: no frame brings " << what;
    return result;
  }

  // The workers the editor started that have not delivered or not been taken
  // in, by name (empty: none): until then a face, a picture or a preview may
  // still land and move the panels.
  // Only the workers whose results the panels shown take count: a proof is
  // taken by the instance view of an instance with a size (a plan), a sheet
  // preview by the sheet view and the font list by the font picker, and each
  // waits there until it is shown.
  std::string busy_workers() {
    const platform::Fonts& fonts = host.fonts();
    std::string busy;
    const auto note = [&](bool running, std::string_view name) {
      if (running) busy.append(busy.empty() ? "" : ", ").append(name);
    };
    note(app.view == ViewMode::Instance && app.plan && app.proof.pending, "the proof");
    note(app.view == ViewMode::Sheet && app.sheet_preview.pending, "the sheet preview");
    note(bool(app.data_reading), "the data file's reading");
    note(bool(app.template_raster.pending), "the template picture");
    note(!app.preview_fonts.pending.empty(), "the preview fonts");
    note(fonts.dirty() || fonts.building(), "the font atlases");
    return busy;
  }
  bool workers_done() { return busy_workers().empty(); }
  // Frames until every worker has delivered.
  ::testing::AssertionResult settle(std::chrono::seconds bound = patience) {
    auto settled = frames_until(
        "the editor's workers",
        [&] {
          frame();
          return workers_done();
        },
        bound);
    if (!settled && !host.closed()) settled << " (still busy: " << busy_workers() << ")";
    return settled;
  }
  // Clicks the item where the panels stand once every worker has delivered:
  // a click goes where the last frame drew the item.
  ::testing::AssertionResult click(std::string_view label, std::chrono::seconds bound = patience) {
    const auto cannot = [&] { return ::testing::AssertionFailure() << "cannot click \"" << label << "\": "; };
    if (host.closed()) return cannot() << "the window is closed";
    if (const auto settled = settle(bound); !settled) return cannot() << settled.message();
    frames();
    if (!host.items().find(label)) return cannot() << "it is not on screen";
    host.click(label);
    frames();
    return ::testing::AssertionSuccess();
  }
  // Frames until the instance proof asked for has arrived: its picture or its error.
  ::testing::AssertionResult proof_settled(std::chrono::seconds bound = patience) {
    return frames_until(
        "the instance proof",
        [&] {
          frames();
          return !app.proof.pending && (app.proof.shown || app.proof.error);
        },
        bound);
  }
  // Frames until a data file read on a worker has landed.
  ::testing::AssertionResult data_read(std::chrono::seconds bound = patience) {
    return frames_until(
        "the data file's reading",
        [&] {
          frame();
          return !app.data_reading;
        },
        bound);
  }
  // Whether the last frame drew `text` whole, as one text.
  bool drew(std::string_view text) {
    const auto& texts = host.items().texts;
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.text == text; });
  }
  void edit_project() {
    app.commit([](Project& p) { p.bleed += 1; });
  }
  // Frames until every font asked for is built and swapped in and every face
  // the document registered is usable.
  ::testing::AssertionResult settle_fonts() {
    constexpr int most_rounds = 20;
    for (int i = 0; i < most_rounds; ++i) {
      if (host.closed()) return ::testing::AssertionFailure() << "the window is closed: no frame brings the fonts";
      frame();
      platform::Fonts& fonts = host.fonts();
      if (!fonts.dirty() && !fonts.building() && app.preview_fonts.pending.empty()) {
        return ::testing::AssertionSuccess();
      }
      const auto began = std::chrono::steady_clock::now();
      if (!fonts.wait_built(patience)) {
        return ::testing::AssertionFailure() << "a font build did not end within " << patience.count() << " s";
      }
      log_wait("a font build", std::chrono::steady_clock::now() - began, patience);
    }
    return ::testing::AssertionFailure() << "fonts were still asked for after " << most_rounds << " builds";
  }
};

}  // namespace corvane
