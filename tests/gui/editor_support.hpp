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
    for (int i = 0; i < 200; ++i) {
      if (std::holds_alternative<platform::Closed>(receiver.receive_for(std::chrono::milliseconds(50)))) return;
    }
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
  // Clicks the item once it stands still: a face or a picture landing
  // between two frames can move the panels, and a click goes where the last
  // frame drew the item. At most 20 frames are waited for.
  bool click(std::string_view label) {
    frames();
    std::optional<platform::ItemRect> seen = host.items().find(label);
    for (int i = 0; i < 20 && seen; ++i) {
      frame();
      const std::optional<platform::ItemRect> now = host.items().find(label);
      if (now && now->x0 == seen->x0 && now->y0 == seen->y0 && now->x1 == seen->x1 && now->y1 == seen->y1) break;
      seen = now;
    }
    if (!seen || !host.click(label)) return false;
    frames();
    return true;
  }
  // Frames until a data file read on a worker has landed (at most a minute).
  bool data_read() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app.data_reading && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
    return !app.data_reading;
  }
  void edit_project() {
    app.commit([](Project& p) { p.bleed += 1; });
  }
  // Frames until every font asked for is built and swapped in and every face
  // the document registered is usable, each wait on the font worker with a
  // timeout; false when that did not happen.
  bool settle_fonts() {
    for (int i = 0; i < 20; ++i) {
      frame();
      platform::Fonts& fonts = host.fonts();
      if (!fonts.dirty() && !fonts.building() && app.preview_fonts.pending.empty()) return true;
      if (!fonts.wait_built(std::chrono::seconds(20))) return false;
    }
    return false;
  }
};

}  // namespace corvane
