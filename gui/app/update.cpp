// The frame update: everything the editor does in one frame, in a fixed order.
#include <GLFW/glfw3.h>
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <array>

#include "core/font/font.hpp"
#include "gui/app/app.hpp"
#include "gui/app/panels.hpp"
#include "gui/app/windows.hpp"
#include "gui/preview_fonts.hpp"
#include "gui/raster.hpp"
#include "gui/theme.hpp"

namespace corvane {

namespace {

using platform::ModCommand;
using platform::ModShift;
using namespace std::chrono_literals;

bool any_press(const std::vector<platform::InputEvent>& events, std::initializer_list<int> keys) {
  for (const auto& event : events) {
    const auto* key = std::get_if<platform::KeyEvent>(&event);
    if (key && key->press && std::find(keys.begin(), keys.end(), key->key) != keys.end()) return true;
  }
  return false;
}

// The shortcut table. Keys are read as the keyboard layout labels them (the
// platform's input maps them), so Ctrl+Z is the key marked Z on any layout.
struct ShortcutKeys {
  bool Shortcuts::*pressed;
  std::array<int, 2> keys;  // GLFW key codes; 0: none
  int required = ModCommand;
  int forbidden = 0;
};
constexpr ShortcutKeys shortcut_table[] = {
    {&Shortcuts::redo, {GLFW_KEY_Z, 0}, ModCommand | ModShift},
#ifndef __APPLE__
    {&Shortcuts::redo, {GLFW_KEY_Y, 0}},  // where Linux users look for redo
#endif
    {&Shortcuts::undo, {GLFW_KEY_Z, 0}, ModCommand, ModShift},
    {&Shortcuts::save, {GLFW_KEY_S, 0}},
    {&Shortcuts::export_pdf, {GLFW_KEY_E, 0}},
    {&Shortcuts::zoom_in, {GLFW_KEY_EQUAL, GLFW_KEY_KP_ADD}},  // KP_ADD: any key marked "+"
    {&Shortcuts::zoom_out, {GLFW_KEY_MINUS, GLFW_KEY_KP_SUBTRACT}},
    {&Shortcuts::fit, {GLFW_KEY_0, GLFW_KEY_KP_0}},
    {&Shortcuts::actual_size, {GLFW_KEY_1, GLFW_KEY_KP_1}},
#ifndef __APPLE__
    // On macOS the system's menu bar gives Command-Q as a close request;
    // elsewhere the editor gives the key itself.
    {&Shortcuts::quit, {GLFW_KEY_Q, 0}},
#endif
};

// The topmost popup, menu or list the last frame drew; asked before the
// toolkit's frame begins, while its windows still tell of the last one. A
// popup whose owner stopped drawing it stays open to the toolkit, unseen,
// until it is drawn again: Escape passes over it.
std::optional<ImGuiID> shown_popup() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int level = g.OpenPopupStack.Size - 1; level >= 0; --level) {
    const ImGuiPopupData& popup = g.OpenPopupStack[level];
    if (popup.Window && popup.Window->Active) return popup.PopupId;
  }
  return std::nullopt;
}

// Closes that popup and those opened from it. The keyboard goes back to an
// in-place edit under it, as after a font is chosen, so that a second Escape
// ends the edit.
void close_popup(App& app, ImGuiID id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    if (g.OpenPopupStack[level].PopupId != id) continue;
    ImGui::ClosePopupToLevel(level, true);
    if (g.OpenPopupStack.empty() && app.inline_edit) app.inline_edit->focus_requested = true;
    return;
  }
}

void follow_appearance(App& app, platform::Host& host) {
  const auto appearance = host.appearance();
  if (appearance == platform::Appearance::None) return;
  const bool dark = appearance == platform::Appearance::Dark;
  if (dark == app.dark) return;
  app.dark = dark;
  theme::apply(Palette::make(dark));
}

void watch_installed_fonts(App& app, platform::Host& host) {
  const bool regained = host.focused() && !app.was_focused;
  if (host.focused()) host.request_repaint(3s);
  app.was_focused = host.focused();

  const auto now = std::chrono::steady_clock::now();
  const bool due = !app.last_font_check || regained || now - *app.last_font_check >= 3s;
  if (!due) return;
  app.last_font_check = now;
  const std::uint64_t fingerprint = font::installed_fingerprint();
  const bool first = !app.font_fingerprint;
  const bool changed = !first && *app.font_fingerprint != fingerprint;
  app.font_fingerprint = fingerprint;
  if (!changed) return;
  app.rescan_fonts();
  app.status = "font list updated";
}

void take_dialog_result(App& app, platform::Host& host) {
  if (!app.dialog) return;
  auto message = app.dialog->result.try_receive();
  if (std::holds_alternative<platform::NothingYet>(message)) return;
  const PendingDialog dialog = std::move(*app.dialog);
  app.dialog.reset();
  const auto* path = std::get_if<std::optional<Path>>(&message);
  if (!path || !*path) {
    app.resume_after_save_as.reset();
    return;
  }
  app::apply_panel_choice(app, host, dialog, **path);
}

// Building faces leaves megabytes freed in the builders' arenas, which the
// allocator keeps: they are handed back once a build is taken in.
void return_font_builders_memory(App& app, platform::Host& host) {
  const int generation = host.fonts().generation();
  if (generation == app.fonts_generation) return;
  app.fonts_generation = generation;
  raster::return_freed_memory();
}

void take_data_reading(App& app) {
  if (!app.data_reading) return;
  auto polled = app.data_reading->result.try_receive();
  if (std::holds_alternative<platform::NothingYet>(polled)) return;
  app.data_reading.reset();
  if (auto* read = std::get_if<DataRead>(&polled)) return app.take_data(std::move(*read));
  app.take_data(DataRead{Error::message("the data reader stopped"), {}, std::nullopt});
}

void run_shortcuts(App& app, platform::Host& host) {
  const Shortcuts keys = std::exchange(app.shortcuts, Shortcuts{});
  if (keys.redo) app.redo();
  if (keys.undo) app.undo();
  if (keys.save) (void)app.save(host);
  if (keys.export_pdf && !app.exporting()) app.open_file_dialog(host, DialogKind::ExportPdf);
  if (keys.zoom_in) app.zoom_by(1.25f);
  if (keys.zoom_out) app.zoom_by(0.8f);
  if (keys.fit) app.fit_countdown[app.view == ViewMode::Sheet ? 1 : 0] = 3;
  if (keys.actual_size) {
    const float zoom = app.view == ViewMode::Sheet ? app.sheet_zoom : app.instance_zoom;
    if (zoom > 0) app.zoom_by(1 / zoom);
  }
  if (keys.quit) app.quit(host);
  if (keys.delete_block && !app.inline_edit && !app.window_on_top() && !ImGui::GetIO().WantTextInput)
    app.delete_selected_block();
  if (keys.close_popup) close_popup(app, *keys.close_popup);
  if (keys.escape_window) app::escape_window(app, host, *keys.escape_window);
}

void recompute_derived(App& app) {
  if (app.derived_revision == app.doc.revision) return;
  app.derived_revision = app.doc.revision;
  const auto size = app.instance_size();
  app.issues = app::preflight(app.doc.project, size, app.dataset ? &*app.dataset : nullptr, app.template_pages,
                              &app.barcode_checks);
  if (!size) {
    app.plan_inputs.reset();
    app.plan.reset();
    app.plan_error.reset();
    return;
  }
  const std::uint64_t records = app.dataset ? app.dataset->records.size() : 1;
  PlanInputs inputs = app::plan_inputs(app.doc.project, records, *size);
  if (inputs != app.plan_inputs) app.adopt_plan(app::make_plan(std::move(inputs)));
}

// A close while the prompt already shows waits for its answer: letting it
// through would lose the changes the prompt is asking about.
void guard_close(App& app, platform::Host& host) {
  if (!host.close_requested() || !app.doc.modified()) return;
  host.cancel_close();
  app.ask_before_closing();
}

}  // namespace

void App::take_shortcuts(platform::Host& host) {
  auto& events = host.events();
  Shortcuts& keys = shortcuts;
  for (const ShortcutKeys& row : shortcut_table) {
    for (const int key : row.keys) {
      if (key != 0 && platform::take_shortcut(events, key, row.required, row.forbidden)) keys.*row.pressed = true;
    }
  }
  // A key pressed over a popup is the popup's: Delete deletes no block under
  // it, and Escape is the popup's alone (the text field, the in-place editor
  // or the window under it would take it too). Under no popup, Escape is the
  // floating window's on top, unless its text field has typing to put back.
  const auto popup = shown_popup();
  if (!popup) keys.delete_block = any_press(events, {GLFW_KEY_DELETE, GLFW_KEY_BACKSPACE}) || keys.delete_block;
  if (popup) {
    if (platform::take_shortcut(events, GLFW_KEY_ESCAPE, 0)) keys.close_popup = *popup;
    return;
  }
  const auto window = app::window_for_escape(*this);
  if (window && platform::take_shortcut(events, GLFW_KEY_ESCAPE, 0)) keys.escape_window = window;
}

void App::ask_before_closing() {
  if (!prompt) prompt = PendingAction::Close;
}

void App::quit(platform::Host& host) {
  if (doc.modified()) return ask_before_closing();
  host.close();
}

void App::update(platform::Host& host) {
  follow_appearance(*this, host);
  preview_fonts::promote(preview_fonts);
  return_font_builders_memory(*this, host);
  watch_installed_fonts(*this, host);
  take_dialog_result(*this, host);
  take_data_reading(*this);
  poll_export();
  run_shortcuts(*this, host);
  recompute_derived(*this);
  guard_close(*this, host);
  app::draw_panels(*this, host);
  app::draw_windows(*this, host);
  if (exporting()) host.request_repaint();
}

}  // namespace corvane
