// Records every line drawn through the draw list's line entry point into the
// item log attached to the context, with the draw list that holds it, so that
// a test can tell what a line is drawn over and under. Linked in with the
// linker's symbol wrapping, as drawn_texts.cpp is (see tests/gui/CMakeLists.txt).
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/platform/item_log.hpp"

// ImDrawList::AddLine(const ImVec2&, const ImVec2&, ImU32, float)
extern "C" void __real__ZN10ImDrawList7AddLineERK6ImVec2S2_jf(ImDrawList*, const ImVec2&, const ImVec2&, ImU32,
                                                               float);
extern "C" void __wrap__ZN10ImDrawList7AddLineERK6ImVec2S2_jf(ImDrawList* list, const ImVec2& from, const ImVec2& to,
                                                               ImU32 colour, float thickness) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context && context->TestEngine) {
    auto& log = *static_cast<corvane::platform::ItemLog*>(context->TestEngine);
    log.lines.push_back({{from.x, from.y, to.x, to.y}, colour, list});
  }
  __real__ZN10ImDrawList7AddLineERK6ImVec2S2_jf(list, from, to, colour, thickness);
}
