// The editor in a headless host, for the editor's in-process tests: the same
// App and frame update as the window runs, driven through the same input queue.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "gui/app/app.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"

namespace corvane {

namespace fs = std::filesystem;

// How long a wait on something that must happen may last: it only bounds a
// hang, so that no machine, however slow or loaded, comes near it.
inline constexpr std::chrono::minutes patience{10};

// Tries `done` every few milliseconds until it holds; false after patience.
template <class Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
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
    if (app.proof.pending) drain(app.proof.pending->result);
    if (app.sheet_preview.pending) drain(app.sheet_preview.pending->result);
    if (app.font_list_rx) drain(*app.font_list_rx);
    if (app.data_reading) drain(app.data_reading->result);
    if (app.template_raster.pending) drain(app.template_raster.pending->result);
    if (auto* running = std::get_if<ExportState::Running>(&app.export_state.kind)) drain(running->receiver);
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  template <class T>
  static void drain(platform::Receiver<T>& receiver) {
    (void)eventually([&] { return std::holds_alternative<platform::Closed>(receiver.try_receive()); });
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
  // Whether every worker the editor started has delivered and been taken in:
  // until then a face, a picture or a preview may still land and move the
  // panels.
  // Only the workers whose results the panels shown take count: a proof is
  // taken by the instance view of an instance with a size (a plan), a sheet
  // preview by the sheet view and the font list by the font picker, and each
  // waits there until it is shown.
  bool workers_done() {
    const platform::Fonts& fonts = host.fonts();
    const bool proof_done = app.view != ViewMode::Instance || !app.plan || !app.proof.pending;
    const bool sheet_done = app.view != ViewMode::Sheet || !app.sheet_preview.pending;
    return proof_done && sheet_done && !app.data_reading && !app.template_raster.pending &&
           app.preview_fonts.pending.empty() && !fonts.dirty() && !fonts.building();
  }
  // Frames until every worker has delivered; false if one never does.
  bool settle() {
    return eventually([&] {
      frame();
      return workers_done();
    });
  }
  // Clicks the item where the panels stand once every worker has delivered:
  // a click goes where the last frame drew the item.
  bool click(std::string_view label) {
    if (!settle()) return false;
    frames();
    if (!host.items().find(label) || !host.click(label)) return false;
    frames();
    return true;
  }
  // Frames until the instance proof asked for has arrived: its picture or its error.
  bool proof_settled() {
    return eventually([&] {
      frames();
      return !app.proof.pending && (app.proof.shown || app.proof.error);
    });
  }
  // Frames until a data file read on a worker has landed.
  bool data_read() {
    return eventually([&] {
      frame();
      return !app.data_reading;
    });
  }
  void edit_project() {
    app.commit([](Project& p) { p.bleed += 1; });
  }
  // Frames until every font asked for is built and swapped in and every face
  // the document registered is usable; false when that did not happen.
  bool settle_fonts() {
    for (int i = 0; i < 20; ++i) {
      frame();
      platform::Fonts& fonts = host.fonts();
      if (!fonts.dirty() && !fonts.building() && app.preview_fonts.pending.empty()) return true;
      if (!fonts.wait_built(patience)) return false;
    }
    return false;
  }
};

}  // namespace corvane
