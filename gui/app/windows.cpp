#include "gui/app/windows.hpp"

#include <imgui/imgui.h>

#include "core/utf8.hpp"
#include "gui/app/export.hpp"
#include "gui/app/panels.hpp"

namespace corvane::app {

bool begin_floating_window(const char* title) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  return ImGui::Begin(title, nullptr,
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                          ImGuiWindowFlags_NoSavedSettings);
}

void apply_path_report(App& app, platform::Host& host, std::string edited, PathReport report) {
  switch (report) {
    case PathReport::Nothing:
      app.typed_path->path = std::move(edited);
      return;
    case PathReport::Cancel:
      app.typed_path.reset();
      app.resume_after_save_as.reset();
      return;
    case PathReport::Confirm: {
      const TypedPath request = std::move(*app.typed_path);
      app.typed_path.reset();
      const std::string_view path = utf8::trim(edited);
      // A blank path chooses nothing, like a cancel: an action held for a
      // Save As is dropped, or a later, unrelated Save As would carry it out.
      if (path.empty()) {
        app.resume_after_save_as.reset();
        return;
      }
      app.apply_dialog_result(host, request.kind, request.argument, Path(path));
      return;
    }
  }
}

void draw_windows(App& app, platform::Host& host) {
  if (!app.export_state.is<ExportState::Idle>()) {
    bool open = true;
    if (begin_floating_window("Export")) export_window(app.export_state, open);
    ImGui::End();
    if (!open) app.export_state = ExportState{};
  }
  if (app.typed_path) {
    std::string edited = app.typed_path->path;
    PathReport report = PathReport::Nothing;
    if (begin_floating_window("Choose a file")) path_window(edited, report);
    ImGui::End();
    apply_path_report(app, host, std::move(edited), report);
  }
  if (app.prompt) {
    const PendingAction action = *app.prompt;
    if (begin_floating_window("Unsaved changes")) unsaved_window(app, host, action);
    ImGui::End();
  }
}

}  // namespace corvane::app
