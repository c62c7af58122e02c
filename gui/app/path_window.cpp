// "Choose a file" (or "Choose a folder"): the typed path that stands in for the
// system's file panel.
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>
#include <imgui/imgui_stdlib.h>

#include "gui/app/windows.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

constexpr float field_width = 420;

// A dimmed line, wrapped at the field's width: a deep folder makes the line
// taller, not the window wider than the screen.
void weak_line(std::string_view text, const Palette& palette) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(palette.dim_text));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + field_width);
  theme::text(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// A button filled with the accent colour: the one that acts.
bool accent_button(const char* label, const Palette& palette) {
  ImGui::PushStyleColor(ImGuiCol_Button, theme::vec4(palette.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::vec4(palette.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme::vec4(palette.accent));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(palette.on_accent));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  const bool clicked = ImGui::Button(label);
  platform::note_item(label);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
  return clicked;
}

}  // namespace

void path_window(std::string& path, const PathWindowTexts& texts, PathReport& report) {
  const Palette palette = Palette::make(theme::current_dark());
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(palette.dim_text));
  ImGui::TextUnformatted("The system file panel is unavailable, so type a path instead.");
  ImGui::PopStyleColor();
  if (!texts.folder_line.empty()) weak_line(texts.folder_line, palette);
  ImGui::Dummy({0, 6});
  // The toolkit keeps the last field's editing state under its id and, when
  // the same field is focused again, goes on from the old caret instead of
  // selecting the text: forgotten as the window opens, the prefill is
  // selected, and typing replaces it, every time the window opens.
  if (ImGui::IsWindowAppearing()) {
    if (ImGuiInputTextState* kept = ImGui::GetInputTextState(ImGui::GetID("##path"))) kept->ID = 0;
  }
  // Typing always goes into the field; it takes the focus back whenever no
  // widget holds it, but never from a button being pressed.
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(field_width);
  bool enter = false;
  {
    const platform::ScrollingTexts scrolling;  // a long path scrolls with the caret
    const std::string hint(texts.hint);
    enter = ImGui::InputTextWithHint("##path", hint.c_str(), &path, ImGuiInputTextFlags_EnterReturnsTrue);
  }
  platform::note_item("path");
  // Below the field, so that it speaks of the text as this frame left it.
  if (const std::string taken = texts.taken_line(path); !taken.empty()) weak_line(taken, palette);
  ImGui::Dummy({0, 6});
  path_buttons(enter, report);
}

void path_buttons(bool enter_pressed, PathReport& report) {
  const bool ok = accent_button("OK", Palette::make(theme::current_dark()));
  if (ok || enter_pressed) report = PathReport::Confirm;
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) report = PathReport::Cancel;
  platform::note_item("Cancel");
}

// Only a click replaces: a key would be one pressed while the path was
// typed, or held from the Enter that asked.
void replace_window(const Replacing& replacing, PathReport& report) {
  const Palette palette = Palette::make(theme::current_dark());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + field_width);
  theme::text(replace_question(replacing.files));
  ImGui::PopTextWrapPos();
  weak_line(replaced_files_line(replacing.files), palette);
  ImGui::Dummy({0, 6});
  if (ImGui::Button("Cancel")) report = PathReport::Cancel;
  platform::note_item("Cancel");
  ImGui::SameLine();
  if (accent_button("Replace", palette)) report = PathReport::Replace;
}

}  // namespace corvane::app
