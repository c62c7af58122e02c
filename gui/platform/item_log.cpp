#include "gui/platform/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

namespace corvane::platform {

// The log rides in the context's test-engine slot, which the toolkit leaves
// alone when it is built without its test engine, as the system's copy is.

namespace {

ItemLog* attached_log() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  return context ? static_cast<ItemLog*>(context->TestEngine) : nullptr;
}

}  // namespace

std::optional<ItemRect> ItemLog::find(std::string_view label) const {
  const auto found = items.find(label);
  if (found == items.end()) return std::nullopt;
  return found->second;
}

void note_item(std::string_view label) {
  ItemLog* log = attached_log();
  if (!log) return;
  const ImRect& rect = ImGui::GetCurrentContext()->LastItemData.Rect;
  note_area(label, ItemRect{rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y});
}

void note_area(std::string_view label, const ItemRect& rect) {
  ItemLog* log = attached_log();
  if (!log) return;
  log->items.insert_or_assign(std::string(label), rect);
  log->windows.insert_or_assign(std::string(label), ImGui::GetCurrentContext()->CurrentWindow);
}

ScrollingTexts::ScrollingTexts() {
  if (ItemLog* log = attached_log()) was_ = std::exchange(log->scrolling, true);
}

ScrollingTexts::~ScrollingTexts() {
  if (ItemLog* log = attached_log()) log->scrolling = was_;
}

void attach_item_log(ItemLog* log) {
  if (ImGuiContext* context = ImGui::GetCurrentContext()) context->TestEngine = log;
}

}  // namespace corvane::platform
