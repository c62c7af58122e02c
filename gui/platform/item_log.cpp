#include "gui/platform/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace corvane::platform {

// The log rides in the context's test-engine slot, which the toolkit leaves
// alone when it is built without its test engine, as the system's copy is.

std::optional<ItemRect> ItemLog::find(std::string_view label) const {
  const auto found = items.find(label);
  if (found == items.end()) return std::nullopt;
  return found->second;
}

void note_item(std::string_view label) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context || !context->TestEngine) return;
  const ImRect& rect = context->LastItemData.Rect;
  static_cast<ItemLog*>(context->TestEngine)->items.insert_or_assign(
      std::string(label), ItemRect{rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y});
}

void attach_item_log(ItemLog* log) {
  if (ImGuiContext* context = ImGui::GetCurrentContext()) context->TestEngine = log;
}

}  // namespace corvane::platform
