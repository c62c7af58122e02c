// The "Export" window: the running job's stage and bar with "Cancel", then
// what it made, why it failed, or that it was cancelled, with "Close".
#include <imgui/imgui.h>

#include <algorithm>
#include <cmath>

#include "core/format.hpp"
#include "gui/app/export.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// Where each counted stage's stretch of the bar starts and how long it is;
// the other stages ("starting", "images") keep the bar at 0.
struct Stretch {
  std::string_view stage;
  float start;
  float span;
};
constexpr Stretch stretches[] = {
    {"measuring", 0.0f, 0.35f},
    {"drawing", 0.35f, 0.45f},
    {"assembling", 0.80f, 0.15f},
    {"writing", 0.95f, 0.05f},
};

const ImVec4 failure_colour{220 / 255.0f, 110 / 255.0f, 110 / 255.0f, 1.0f};
constexpr float warnings_height_limit = 120;
constexpr float bar_min_width = 320;
constexpr float wrap_width = 560;  // long warnings and failure texts wrap here

bool button(const char* label) {
  const bool clicked = ImGui::Button(label);
  platform::note_item(label);
  return clicked;
}

void weak_text(const std::string& line) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  theme::text(line);
  ImGui::PopStyleColor();
}

void running_body(ExportProgress& progress) {
  const auto now = progress.read();
  theme::text(stage_text(now.stage, now.done, now.total) + "\u2026");
  const float width = std::max(ImGui::GetContentRegionAvail().x, bar_min_width);
  ImGui::ProgressBar(bar_fraction(now.stage, now.done, now.total), {width, 0}, "");
  if (button("Cancel")) progress.cancel.store(true, std::memory_order_relaxed);
}

// Long lines wrap at a width of their own: the window sizes itself to its
// contents, so a warning as long as a file path would otherwise be cut at the
// summary line's width and need a horizontal scroll bar to read.
void warnings_list(const std::vector<std::string>& warnings) {
  ImGui::Dummy({0, 4});
  theme::text(fmt::format("{} warning(s):", {std::uint64_t(warnings.size())}));
  std::vector<std::string> lines;
  float widest = 0;
  for (const auto& warning : warnings) {
    const std::string line = "\u2022 " + warning;
    lines.push_back(theme::ShownText(line).str());
    widest = std::max(widest, ImGui::CalcTextSize(lines.back().c_str()).x);
  }
  const float width = std::min(std::max(widest, ImGui::GetContentRegionAvail().x), wrap_width);
  // A child window cannot size itself to its contents: measure them.
  const ImGuiStyle& style = ImGui::GetStyle();
  float content = -style.ItemSpacing.y;
  for (const auto& line : lines) content += ImGui::CalcTextSize(line.c_str(), nullptr, false, width).y + style.ItemSpacing.y;
  const bool scrolls = content > warnings_height_limit;
  ImGui::BeginChild("warnings", {width + (scrolls ? style.ScrollbarSize : 0), std::min(content, warnings_height_limit)});
  ImGui::PushTextWrapPos(width);
  for (const auto& line : lines) weak_text(line);
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  platform::note_item("warnings");
}

void done_body(const RenderReport& report, bool& open) {
  theme::text(fmt::format("{} record(s) \u2192 {} sheet(s), {} \u00d7 {} per sheet",
                   {report.records, report.sheets, report.columns, report.rows}));
  for (const auto& output : report.outputs) weak_text(output);
  if (!report.warnings.empty()) warnings_list(report.warnings);
  if (button("Close")) open = false;
}

void failed_body(const std::string& message, bool& open) {
  ImGui::PushStyleColor(ImGuiCol_Text, failure_colour);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
  theme::text(message);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (button("Close")) open = false;
}

void cancelled_body(bool& open) {
  ImGui::TextUnformatted("cancelled");
  if (button("Close")) open = false;
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  if (bytes <= 999'999) return fmt::format("{} KB", {bytes / 1000});
  return fmt::fixed(double(bytes) / 1'000'000, 1) + " MB";
}

std::string stage_text(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (stage == "writing" && done > 0)
    return "writing " + size_text(done) + " of about " + size_text(std::max(done, total));
  return std::string(stage);
}

float bar_fraction(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  const auto* stretch = std::find_if(std::begin(stretches), std::end(stretches),
                                     [&](const Stretch& s) { return s.stage == stage; });
  if (stretch == std::end(stretches)) return 0;
  const float part = total == 0 ? 0.0f : std::min(float(done) / float(total), 1.0f);
  const float fraction = std::round((stretch->start + stretch->span * part) * 1000) / 1000;
  return std::clamp(fraction, 0.0f, 1.0f);
}

void export_window(ExportState& state, bool& open) {
  std::visit(
      [&](auto& current) {
        using State = std::decay_t<decltype(current)>;
        if constexpr (std::is_same_v<State, ExportState::Running>) running_body(*current.progress);
        if constexpr (std::is_same_v<State, ExportState::Done>) done_body(current.report, open);
        if constexpr (std::is_same_v<State, ExportState::Failed>) failed_body(current.message, open);
        if constexpr (std::is_same_v<State, ExportState::Cancelled>) cancelled_body(open);
      },
      state.kind);
}

}  // namespace corvane::app
