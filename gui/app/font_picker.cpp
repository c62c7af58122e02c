/*
 * Draws the face row: a button naming the family in force, which opens a popup with a search
 * field, a Rescan button, a count and the filtered families. Each frame, font_picker moves the
 * app's query into a local and starts or polls the background listing. It then draws the popup
 * while it is open, writes the query back, and acts on the outcome only after EndPopup, so a
 * restyle or rescan happens outside the popup. Until a list arrives, the popup shows a spinner in
 * place of the list.
 */
#include "gui/app/font_picker.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "core/font/font.hpp"
#include "gui/app/font_list.hpp"
#include "gui/app/font_search.hpp"
#include "gui/app/restyle.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

constexpr const char* popup_id = "##font-popup";
constexpr const char* block_font = "(block font)";
constexpr float button_min_width = 170;
constexpr float popup_width = 240;
constexpr float list_max_height = 460;
constexpr float spinner_radius = 6;

// A choice made in the popup: a family, or none for the block's own font.
using Choice = std::optional<std::optional<std::string>>;

// One frame's result of the popup: an empty choice means no pick, and rescan is set by the Rescan
// button; font_picker acts on both after the popup ends.
struct PopupOutcome {
  Choice choice;
  bool rescan = false;
};

void dim_text(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  theme::text(text);
  ImGui::PopStyleColor();
}

// The toolkit has no spinner: a turning arc, which keeps frames coming while
// the worker, which does not wake the editor, is still listing.
void spinner(platform::Host& host) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float size = spinner_radius * 2;
  ImGui::Dummy({size, size});
  const ImVec2 centre{at.x + spinner_radius, at.y + spinner_radius};
  // Six radians a second, wrapped to one turn: at 1.5 s the arc starts at 9 − 2π ≈ 2.72, and it
  // spans 4.5 radians, leaving a gap that shows the turning.
  const float start = float(std::fmod(ImGui::GetTime() * 6.0, 2 * M_PI));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, spinner_radius - 1, start, start + 4.5f, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2);
  host.request_repaint(std::chrono::milliseconds(30));
}

bool entry(const char* label) {
  return ImGui::Selectable(label, false, ImGuiSelectableFlags_DontClosePopups);
}

Choice family_list(const std::vector<std::string>& listed) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // One row more than the families, for the block-font entry, capped at list_max_height, past
  // which the child scrolls: 3 families with 19-pixel frames and 4-pixel spacing give 4 × 23 = 92.
  const float rows = float(listed.size() + 1);
  const float height = std::min(rows * (ImGui::GetFrameHeight() + style.ItemSpacing.y), list_max_height);
  Choice choice;
  ImGui::BeginChild("##font-list", {0, height});
  // An outer optional holding an empty inner one is a pick of the block's own font, told apart
  // from no pick at all.
  if (entry(block_font)) choice.emplace(std::nullopt);
  platform::note_item("font-picker/(block font)");
  for (const std::string& family : listed) {
    ImGui::PushID(family.c_str());
    if (entry(family.c_str())) choice.emplace(family);
    platform::note_item("font-picker/" + family);
    ImGui::PopID();
  }
  ImGui::EndChild();
  return choice;
}

PopupOutcome popup_contents(platform::Host& host, std::string& query, const std::optional<std::vector<std::string>>& families,
                            bool focus_search) {
  PopupOutcome outcome;
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (focus_search) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##font-search", "Search fonts", &query);
  platform::note_item("font-picker/search");
  ImGui::Dummy({0, 2});
  // Without a list nothing can be filtered or picked, so this frame's outcome stays empty.
  if (!families) {
    spinner(host);
    ImGui::SameLine();
    dim_text("reading installed fonts\xE2\x80\xA6");
    return outcome;
  }
  if (ImGui::Button("Rescan")) outcome.rescan = true;
  platform::note_item("font-picker/Rescan");
  theme::hover("look for fonts installed just now");
  const std::vector<std::string> listed = filter_fonts(*families, query);
  dim_text(font_count_text(listed.size(), families->size(), query));
  theme::separator();
  outcome.choice = family_list(listed);
  return outcome;
}

bool picker_button(const std::optional<std::string>& family) {
  const std::string text = theme::ShownText(family.value_or(block_font)).str() + "  \xE2\x8C\x84";
  // The part after ## is not shown and keeps the button's ID fixed while the shown family changes.
  const std::string label = text + "##font-picker";
  const float padding = ImGui::GetStyle().FramePadding.x * 2;
  const float width = std::max(button_min_width, ImGui::CalcTextSize(text.c_str()).x + padding);
  const bool clicked = ImGui::Button(label.c_str(), {width, 0});
  platform::note_item("face");
  return clicked;
}

void apply_choice(App& app, std::size_t index, const std::optional<std::string>& family) {
  // Typing goes on in the canvas's in-place editor after a choice.
  if (app.inline_edit) app.inline_edit->focus_requested = true;
  restyle_selection(app, index, restyle::set_family(family));
}

}  // namespace

void font_picker(App& app, platform::Host& host, std::size_t index, const std::optional<std::string>& family) {
  rows::begin("face");
  if (picker_button(family)) {
    app.font_query.clear();
    app.font_picker_request = true;
    // While the popup is open the button is not hoverable: a click on it
    // lands outside the popup, which closes it, so the toggle needs no code.
    ImGui::OpenPopup(popup_id);
  }
  // The query lives in a local for the frame and goes back to the app after the popup, whether or
  // not the popup was open.
  std::string query = std::move(app.font_query);
  // Called every frame the row is drawn, open or not: spawning does nothing while a list or a
  // listing exists, and taking never waits.
  spawn_font_list(app);
  take_font_list(app);
  const std::optional<std::vector<std::string>> families = app.font_families;
  const bool focus_search = std::exchange(app.font_picker_request, false);

  PopupOutcome outcome;
  ImGui::SetNextWindowSize({popup_width, 0});
  if (ImGui::BeginPopup(popup_id)) {
    outcome = popup_contents(host, query, families, focus_search);
    if (outcome.choice) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  app.font_query = std::move(query);
  // Rescan drops the list and starts a new listing, so the popup shows the spinner again until it
  // arrives.
  if (outcome.rescan) {
    app.font_fingerprint = font::installed_fingerprint();
    app.rescan_fonts();
    app.status = "looking for fonts\xE2\x80\xA6";
  }
  if (outcome.choice) apply_choice(app, index, *outcome.choice);
}

}  // namespace corvane::app
