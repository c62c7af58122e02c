// The top bar: File and Edit menus, the view switch, the working side of
// two-sided jobs, zoom, the display unit, the title and "Export PDF".
#include <imgui/imgui.h>

#include <cmath>
#include <filesystem>

#include "core/units.hpp"
#include "core/utf8.hpp"
#include "gui/app/panels.hpp"
#include "gui/app/shortcut_text.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// menu_bar sets the cursor here on every platform before the File button, so the menus start to
// the right of this margin.
constexpr float window_buttons_margin = 78;  // the window's own buttons sit here on macOS

// Callers that divide by this zoom first check that it is above zero.
float current_zoom(const App& app) { return app.view == ViewMode::Sheet ? app.sheet_zoom : app.instance_zoom; }

// Draws the button and passes its label to platform::note_item before any other item is drawn,
// then returns whether it was clicked.
bool noted_button(const char* label) {
  const bool clicked = ImGui::Button(label);
  platform::note_item(label);
  return clicked;
}

// An entry with the text of its keyboard shortcut at its right, when it has one.
bool menu_item(const char* label, const std::string& shortcut = {}, bool enabled = true) {
  // A null shortcut shows no shortcut text; a disabled entry draws but never reports a click.
  const bool clicked = ImGui::MenuItem(label, shortcut.empty() ? nullptr : shortcut.c_str(), false, enabled);
  platform::note_item(label);
  return clicked;
}

void hover_text(const std::string& text) {
  // The text goes through "%s", so a percent sign in it is shown as it stands and is not read as a
  // format directive.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

void vertical_separator() {
  ImGui::SameLine();
  // Draws a line one frame high at the cursor; the 1-wide Dummy reserves its space, so the next
  // SameLine item starts after the line instead of over it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  ImGui::GetWindowDrawList()->AddLine({at.x, at.y}, {at.x, at.y + height}, ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy({1, height});
  ImGui::SameLine();
}

void view_switch(App& app) {
  // Giving the text's size stops the Selectable from stretching across the rest of the row.
  if (ImGui::Selectable("Instance", app.view == ViewMode::Instance, 0, ImGui::CalcTextSize("Instance")))
    app.view = ViewMode::Instance;
  platform::note_item("Instance");
  ImGui::SameLine();
  if (ImGui::Selectable("Sheet", app.view == ViewMode::Sheet, 0, ImGui::CalcTextSize("Sheet")))
    app.view = ViewMode::Sheet;
  platform::note_item("Sheet");
}

void zoom_group(App& app) {
  if (noted_button("\u2212")) app.zoom_by(0.8f);
  hover_text("zoom out  (" + shortcut_text("\u2212") + ")");
  ImGui::SameLine();
  // The factor is the dragged zoom over the current one. For example, at zoom 1.5 the field shows
  // 150, and dragging to 160 gives 1.6 / 1.5 ≈ 1.067. The field is clamped to 5–1600 percent.
  int percent = static_cast<int>(std::lround(current_zoom(app) * 100));
  ImGui::SetNextItemWidth(64);
  if (ImGui::DragInt("##zoom", &percent, 1, 5, 1600, "%d%%", ImGuiSliderFlags_AlwaysClamp) && current_zoom(app) > 0)
    app.zoom_by(static_cast<float>(percent) / 100.0f / current_zoom(app));
  platform::note_item("zoom");
  hover_text("zoom");
  ImGui::SameLine();
  if (noted_button("+")) app.zoom_by(1.25f);
  hover_text("zoom in  (" + shortcut_text("+") + ")");
  ImGui::SameLine();
  // Slot 1 is the sheet view's and slot 0 the instance view's, the same choice the fit shortcut
  // makes.
  if (noted_button("Fit")) app.fit_countdown[app.view == ViewMode::Sheet ? 1 : 0] = 3;
  hover_text("fit to window  (" + shortcut_text("0") + ")");
  ImGui::SameLine();
  // The factor 1/zoom brings the zoom to exactly 1; at zoom 0.5 it is 2.
  if (noted_button("100%") && current_zoom(app) > 0) app.zoom_by(1 / current_zoom(app));
  hover_text("actual size  (" + shortcut_text("1") + ")");
}

}  // namespace

// Stays "untitled" when there is no path or its filename part is empty, as for a path ending in a
// separator. "/x/cards.crv", once modified, reads "cards.crv — edited".
std::string document_title(const Doc& doc) {
  std::string name = "untitled";
  if (doc.path) {
    const std::string file = std::filesystem::path(*doc.path).filename().string();
    if (!file.empty()) name = utf8::lossy(file);
  }
  return doc.modified() ? name + " \u2014 edited" : name;
}

void file_menu(App& app, platform::Host& host) {
  // On a modified document, New and Open only set the prompt; the "Unsaved changes" window then
  // carries them out. Save As never asks.
  if (menu_item("New")) {
    if (app.doc.modified()) app.prompt = PendingAction::New;
    else app.run_pending_action(host, PendingAction::New);
  }
  if (menu_item("Open\u2026")) {
    if (app.doc.modified()) app.prompt = PendingAction::Open;
    else app.open_file_dialog(host, DialogKind::OpenProject);
  }
  if (menu_item("Save", shortcut_text("S"))) (void)app.save(host);
  if (menu_item("Save As\u2026")) app.open_file_dialog(host, DialogKind::SaveProjectAs);
  ImGui::Separator();
  // While an export runs, the entry still shows but does nothing.
  if (menu_item("Export PDF\u2026", shortcut_text("E")) && !app.exporting())
    app.open_file_dialog(host, DialogKind::ExportPdf);
  ImGui::Separator();
  if (menu_item("Quit", shortcut_text("Q"))) app.quit(host);
}

void edit_menu(App& app) {
  // Undo and Redo are disabled while their stacks are empty.
  if (menu_item("Undo", shortcut_text("Z"), !app.doc.undo_stack.empty())) app.undo();
  if (menu_item("Redo", shift_shortcut_text("Z"), !app.doc.redo_stack.empty())) app.redo();
  ImGui::Separator();
  if (menu_item("Delete block", std::string(delete_key_name), app.selected_block() != nullptr))
    app.delete_selected_block();
}

void unit_picker(App& app) {
  constexpr std::pair<const char*, Unit> units[] = {{"pt", Unit::Pt}, {"mm", Unit::Mm}, {"cm", Unit::Cm}, {"in", Unit::In}};
  for (const auto& [label, unit] : units) {
    if (ImGui::Selectable(label, app.display_unit == unit)) {
      app.display_unit = unit;
      // Sets the app's unit for the display at once and the project's unit through commit.
      app.commit([unit](Project& p) { p.display_unit = unit; });
    }
    platform::note_item(label);
  }
}

void title_and_export(App& app, platform::Host& host) {
  const Palette palette = Palette::make(theme::current_dark());
  const std::string title = theme::ShownText(document_title(app.doc)).str();
  const float export_width = ImGui::CalcTextSize("Export PDF").x + 2 * ImGui::GetStyle().FramePadding.x;
  const float title_width = ImGui::CalcTextSize(title.c_str()).x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  // The cursor is placed so the title, spacing and button end at the content edge. With right
  // 1000, button 90, spacing 8 and title 120, it is 782; max keeps the title after the earlier
  // items when there is no room.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - export_width - spacing - title_width));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(palette.dim_text));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(title.c_str());
  ImGui::PopStyleColor();
  platform::note_item("title");
  ImGui::SameLine();
  for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
    ImGui::PushStyleColor(c, theme::vec4(palette.accent));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(palette.on_accent));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  if (noted_button("Export PDF") && !app.exporting()) app.open_file_dialog(host, DialogKind::ExportPdf);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
}

void menu_bar(App& app, platform::Host& host) {
  ImGui::SetCursorPosX(window_buttons_margin);
  if (noted_button("File")) ImGui::OpenPopup("##file-menu");
  if (ImGui::BeginPopup("##file-menu")) {
    file_menu(app, host);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (noted_button("Edit")) ImGui::OpenPopup("##edit-menu");
  if (ImGui::BeginPopup("##edit-menu")) {
    edit_menu(app);
    ImGui::EndPopup();
  }
  vertical_separator();
  view_switch(app);
  // The Front/Back switch shows only for two-sided output and writes the chosen index into
  // app.side.
  if (app.doc.project.output.duplex != Duplex::Off) {
    vertical_separator();
    constexpr theme::Option sides[] = {{"Front", 0}, {"Back", 1}};
    theme::segmented("working-side", app.side, sides);
  }
  vertical_separator();
  zoom_group(app);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(56);
  // The closed combo shows the current unit's suffix.
  if (ImGui::BeginCombo("##unit", units::suffix(app.display_unit).data())) {
    unit_picker(app);
    ImGui::EndCombo();
  }
  platform::note_item("unit");
  title_and_export(app, host);
}

void top_bar(App& app, platform::Host& host) {
  // Aligns the bar's plain text, such as the title, to the height of its framed buttons.
  ImGui::AlignTextToFramePadding();
  menu_bar(app, host);
}

}  // namespace corvane::app
