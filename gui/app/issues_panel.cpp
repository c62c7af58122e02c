// The bottom panel: the findings of the pre-export checks under a header that
// counts them and carries the status line, then the warnings of the last data
// load.
#include <imgui/imgui.h>

#include "core/format.hpp"
#include "gui/app/panels.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// Fixed colours: the same in the light and the dark appearance.
const ImVec4 error_count_colour{220 / 255.f, 110 / 255.f, 110 / 255.f, 1};
const ImVec4 warning_count_colour{220 / 255.f, 180 / 255.f, 100 / 255.f, 1};
const ImVec4 error_line_colour{220 / 255.f, 110 / 255.f, 110 / 255.f, 1};
const ImVec4 warning_line_colour{210 / 255.f, 175 / 255.f, 100 / 255.f, 1};

void coloured(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  theme::text(text);
  ImGui::PopStyleColor();
}

}  // namespace

void issues_header(const App& app) {
  const auto errors = std::count_if(app.issues.begin(), app.issues.end(), [](const Issue& i) { return !i.warning; });
  const auto warnings = static_cast<std::ptrdiff_t>(app.issues.size()) - errors;
  const Palette palette = Palette::make(theme::current_dark());

  ImGui::TextUnformatted("Issues");
  if (errors > 0) {
    ImGui::SameLine();
    coloured(error_count_colour, fmt::format("{} error(s)", {static_cast<std::uint64_t>(errors)}));
  }
  if (warnings > 0) {
    ImGui::SameLine();
    coloured(warning_count_colour, fmt::format("{} warning(s)", {static_cast<std::uint64_t>(warnings)}));
  }
  if (app.issues.empty()) {
    ImGui::SameLine();
    coloured(theme::vec4(palette.dim_text), "none");
  }
  // The status line sits at the right end of the row; one longer than the
  // room left of it is shortened, whole in its tooltip.
  const theme::ShownText status(app.status);
  ImGui::SameLine();
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float room = right - ImGui::GetCursorPosX();
  const float status_width = std::min(ImGui::CalcTextSize(status.begin(), status.end()).x, room);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - status_width));
  theme::shortened_label(app.status, room);
  platform::note_item("status");
}

void issues_list(App& app) {
  const std::vector<Issue> issues = app.issues;  // a click must not disturb the walk
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const Issue& issue = issues[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::PushStyleColor(ImGuiCol_Text, issue.warning ? warning_line_colour : error_line_colour);
    // A line longer than the panel is shortened, whole in its tooltip.
    const std::string line = "• " + issue.message;
    const std::string shown = theme::shortened(line, ImGui::GetContentRegionAvail().x);
    if (ImGui::Selectable((shown + "##issue").c_str(), false) && issue.block) {
      app.selection = *issue.block;
      app.view = ViewMode::Instance;
    }
    if (shown != line && ImGui::IsItemHovered()) theme::wrapped_tooltip(issue.message);
    platform::note_item(line);
    ImGui::PopStyleColor();
    ImGui::PopID();
  }
  const Palette palette = Palette::make(theme::current_dark());
  ImGui::PushTextWrapPos(0);  // wrapped at the panel's edge
  for (const auto& warning : app.data_warnings) coloured(theme::vec4(palette.dim_text), "• " + warning);
  ImGui::PopTextWrapPos();
}

void issues_panel(App& app) {
  issues_header(app);
  ImGui::BeginChild("##issues-list", {0, 0}, false);
  issues_list(app);
  ImGui::EndChild();
}

}  // namespace corvane::app
