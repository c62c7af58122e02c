// Records every text the toolkit draws into the item log attached to the
// context, so that a test can compare each text with the rectangle that clips
// it. The system's toolkit is a prebuilt library without hooks: the test
// binary is linked with the linker's symbol wrapping for the draw list's two
// text entry points and the font's character entry point (see
// tests/gui/CMakeLists.txt), every widget's text goes through one of them,
// and each wrapper notes the text and hands it on.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "gui/platform/item_log.hpp"

namespace {

using corvane::platform::DrawnText;
using corvane::platform::ItemLog;
using corvane::platform::ItemRect;

void note_text(const ImDrawList& list, const ImFont* font, float size, const ImVec2& pos, ImU32 colour,
               const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context || !context->TestEngine || !begin) return;
  if (!end) end = begin + std::strlen(begin);
  if (begin == end || (colour & IM_COL32_A_MASK) == 0) return;  // the toolkit draws nothing for these
  if (!font) font = list._Data->Font;
  if (size == 0) size = list._Data->FontSize;
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap_width, begin, end);
  ImVec4 clip = list._CmdHeader.ClipRect;
  if (fine_clip) {
    clip.x = std::max(clip.x, fine_clip->x);
    clip.y = std::max(clip.y, fine_clip->y);
    clip.z = std::min(clip.z, fine_clip->z);
    clip.w = std::min(clip.w, fine_clip->w);
  }
  auto& log = *static_cast<ItemLog*>(context->TestEngine);
  log.texts.push_back(DrawnText{std::string(begin, end), ItemRect{pos.x, pos.y, pos.x + extent.x, pos.y + extent.y},
                                ItemRect{clip.x, clip.y, clip.z, clip.w}, &list, log.scrolling});
}

}  // namespace

// ImDrawList::AddText(const ImFont*, float, const ImVec2&, ImU32, const char*, const char*, float, const ImVec4*)
extern "C" void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList*, const ImFont*, float, const ImVec2&, ImU32, const char*, const char*, float, const ImVec4*);
extern "C" void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* list, const ImFont* font, float size, const ImVec2& pos, ImU32 colour, const char* begin,
    const char* end, float wrap_width, const ImVec4* fine_clip) {
  note_text(*list, font, size, pos, colour, begin, end, wrap_width, fine_clip);
  __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(list, font, size, pos, colour, begin, end,
                                                                      wrap_width, fine_clip);
}

// ImDrawList::AddText(const ImVec2&, ImU32, const char*, const char*)
extern "C" void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList*, const ImVec2&, ImU32, const char*,
                                                                const char*);
extern "C" void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& pos, ImU32 colour,
                                                                const char* begin, const char* end) {
  note_text(*list, nullptr, 0, pos, colour, begin, end, 0, nullptr);
  __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, pos, colour, begin, end);
}

// ImFont::RenderChar(ImDrawList*, float, ImVec2, ImU32, ImWchar) const: laid-out
// rich text (the block-text field, the in-place editor) is drawn a character
// at a time, each noted as a text of its own.
extern "C" void __real__ZNK6ImFont10RenderCharEP10ImDrawListf6ImVec2jt(const ImFont*, ImDrawList*, float, ImVec2, ImU32,
                                                                      ImWchar);
extern "C" void __wrap__ZNK6ImFont10RenderCharEP10ImDrawListf6ImVec2jt(const ImFont* font, ImDrawList* list, float size,
                                                                      ImVec2 pos, ImU32 colour, ImWchar ch) {
  char text[5];
  ImTextCharToUtf8(text, ch);
  note_text(*list, font, size, pos, colour, text, nullptr, 0, nullptr);
  __real__ZNK6ImFont10RenderCharEP10ImDrawListf6ImVec2jt(font, list, size, pos, colour, ch);
}
