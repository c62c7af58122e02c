#include "gui/app/windows.hpp"

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <string_view>

#include "core/utf8.hpp"
#include "gui/app/export.hpp"
#include "gui/app/panels.hpp"

namespace corvane::app {

namespace {

constexpr FloatingWindow floating_windows[] = {FloatingWindow::Export, FloatingWindow::ChooseFile,
                                               FloatingWindow::UnsavedChanges};

// The typed-path window says what it asks for: a user choosing a picture
// folder is not to look for a file.
const char* title(const App& app, FloatingWindow window) {
  switch (window) {
    case FloatingWindow::Export:
      return "Export";
    case FloatingWindow::ChooseFile:
      if (!app.typed_path) return "Choose a file";
      if (app.typed_path->replacing && app.typed_path->replacing->from_panel) return "Replace";
      return chooses_folder(app.typed_path->kind) ? "Choose a folder" : "Choose a file";
    case FloatingWindow::UnsavedChanges:
      return "Unsaved changes";
  }
  return "";
}

bool is_open(const App& app, FloatingWindow window) {
  switch (window) {
    case FloatingWindow::Export:
      return !app.export_state.is<ExportState::Idle>();
    case FloatingWindow::ChooseFile:
      return app.typed_path.has_value();
    case FloatingWindow::UnsavedChanges:
      return app.prompt.has_value();
  }
  return false;
}

// The toolkit keeps its windows in the order they lie on the screen, the
// last on top.
std::optional<FloatingWindow> shown_on_top(const App& app) {
  if (!app.window_on_top()) return std::nullopt;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    const ImGuiWindow& shown = *g.Windows[i];
    if (!shown.Active || &shown != shown.RootWindow) continue;
    for (const FloatingWindow window : floating_windows) {
      if (std::string_view(title(app, window)) == shown.Name && is_open(app, window)) return window;
    }
  }
  return std::nullopt;
}

// Whether the path field is being edited and holds other text than when its
// edit began: its own Escape puts that text back.
bool path_field_restores(const App& app) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiInputTextState& field = g.InputTextState;
  if (g.ActiveId == 0 || field.ID != g.ActiveId || !g.ActiveIdWindow) return false;
  if (std::string_view(g.ActiveIdWindow->RootWindow->Name) != title(app, FloatingWindow::ChooseFile)) return false;
  const std::string_view initial = field.InitialTextA.empty() ? "" : field.InitialTextA.Data;
  return app.typed_path->path != initial;
}

// What "OK" takes for `text`, none when it is blank.
std::optional<Result<TypedChoice>> typed_choice_of(const App& app, DialogKind kind, const std::optional<Path>& folder,
                                                   std::string_view text) {
  const std::string_view path = utf8::trim(text);
  if (path.empty()) return std::nullopt;
  return typed_choice(path, folder, home_folder(), dialog_request(app, kind));
}

// Closes the window and acts on the path it chose.
void choose(App& app, platform::Host& host, Path path) {
  const TypedPath request = std::move(*app.typed_path);
  app.typed_path.reset();
  app.apply_dialog_result(host, request.kind, request.argument, path);
}

}  // namespace

bool begin_floating_window(const char* title) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  return ImGui::Begin(title, nullptr,
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                          ImGuiWindowFlags_NoSavedSettings);
}

void apply_path_report(App& app, platform::Host& host, std::string edited, PathReport report,
                       const std::optional<Result<TypedChoice>>& taken) {
  switch (report) {
    case PathReport::Nothing:
      app.typed_path->path = std::move(edited);
      return;
    case PathReport::Cancel:
      // Not replacing goes back to the path, as a save panel's question
      // does, for another name to be typed; a path the system's panel
      // chose has none to go back to.
      if (app.typed_path->replacing && !app.typed_path->replacing->from_panel) {
        app.typed_path->replacing.reset();
        return;
      }
      app.typed_path.reset();
      app.resume_after_save_as.reset();
      return;
    case PathReport::Confirm: {
      // A refused path keeps the window open on it, saying why, so that it
      // can be mended rather than typed again; so does the question files
      // to be replaced ask first.
      if (taken && !*taken) {
        app.typed_path->path = std::move(edited);
        return;
      }
      if (taken) {
        if (auto replaced = replaced_by_save(app, app.typed_path->kind, **taken); !replaced.empty()) {
          app.typed_path->path = std::move(edited);
          app.typed_path->replacing = Replacing{(*taken)->path, std::move(replaced)};
          return;
        }
      }
      // A blank path chooses nothing, like a cancel: an action held for a
      // Save As is dropped, or a later, unrelated Save As would carry it out.
      if (!taken) {
        app.typed_path.reset();
        app.resume_after_save_as.reset();
        return;
      }
      return choose(app, host, (*taken)->path);
    }
    case PathReport::Replace:
      return choose(app, host, app.typed_path->replacing->path);
  }
}

void apply_panel_choice(App& app, platform::Host& host, const PendingDialog& dialog, const Path& path) {
  std::vector<Path> replaced = replaced_by_save(app, dialog.kind, TypedChoice{path});
  if (dialog.panel_asks) std::erase(replaced, path);
  if (replaced.empty()) return app.apply_dialog_result(host, dialog.kind, dialog.argument, path);
  app.typed_path = TypedPath{dialog.kind, dialog.argument, utf8::lossy(path), Replacing{path, std::move(replaced), true}};
}

std::optional<FloatingWindow> window_for_escape(const App& app) {
  const auto window = shown_on_top(app);
  if (window == FloatingWindow::ChooseFile && path_field_restores(app)) return std::nullopt;
  return window;
}

void escape_window(App& app, platform::Host& host, FloatingWindow window) {
  switch (window) {
    case FloatingWindow::Export:
      if (!app.exporting()) app.export_state = ExportState{};
      return;
    case FloatingWindow::ChooseFile:
      apply_path_report(app, host, app.typed_path->path, PathReport::Cancel, std::nullopt);
      return;
    case FloatingWindow::UnsavedChanges:
      app.prompt.reset();
      return;
  }
}

void draw_windows(App& app, platform::Host& host) {
  if (!app.export_state.is<ExportState::Idle>()) {
    bool open = true;
    if (begin_floating_window(title(app, FloatingWindow::Export))) export_window(app.export_state, open);
    ImGui::End();
    if (!open) app.export_state = ExportState{};
  }
  if (app.typed_path) {
    std::string edited = app.typed_path->path;
    PathReport report = PathReport::Nothing;
    const auto folder = typed_path_folder(app.doc.path);
    const std::string folder_line = folder ? typed_path_folder_line(app.doc.path, *folder) : "";
    const DialogKind kind = app.typed_path->kind;
    const bool folder_kind = chooses_folder(kind);
    // Worked out once for the text as the field leaves it, and both shown and
    // taken: "OK" takes what the window names.
    std::optional<Result<TypedChoice>> taken;
    const PathWindowTexts texts{folder_line, folder_kind ? "/path/to/folder" : "/path/to/file",
                                [&](std::string_view text) {
                                  taken = typed_choice_of(app, kind, folder, text);
                                  return taken ? typed_choice_line(*taken, folder_kind) : std::string();
                                }};
    if (begin_floating_window(title(app, FloatingWindow::ChooseFile))) {
      if (app.typed_path->replacing) replace_window(*app.typed_path->replacing, report);
      else path_window(edited, texts, report);
    }
    ImGui::End();
    apply_path_report(app, host, std::move(edited), report, taken);
  }
  if (app.prompt) {
    const PendingAction action = *app.prompt;
    if (begin_floating_window(title(app, FloatingWindow::UnsavedChanges))) unsaved_window(app, host, action);
    ImGui::End();
  }
}

}  // namespace corvane::app
