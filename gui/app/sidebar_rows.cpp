/*
 * Draws the sidebar's row forms in immediate-mode ImGui: each row starts with a fixed label area,
 * reserved as a Dummy item with text drawn over it, and later controls join it through SameLine.
 * fits_on_row measures from the last item's right edge, so it must be called right after the item
 * it should follow. button and checkbox note each widget under its label for the headless tests
 * and attach hover text. ScopedGroup ties BeginDisabled and EndDisabled to its lifetime, and
 * reload passes a commit's reload on to App.
 */
#include "gui/app/sidebar_rows.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/platform/fonts.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app::rows {

namespace {

// IM_COL32 packs the four channels into ImGui's 32-bit colour.
ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

// A label wider than the area ("same twice") widens its own row's area rather
// than run out of the panel on the left.
void label_area(std::string_view label) {
  // Taken before the Dummy, so the text is drawn over the area the Dummy reserves.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (label.empty()) {
    ImGui::Dummy({label_width, label_height});
    return;
  }
  ImFont* font = theme::font(platform::proportional, label_size);
  // Falls back to the current ImGui font and its size when the theme has no font at label_size.
  const float size = font ? label_size : ImGui::GetFontSize();
  if (!font) font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, label.data(), label.data() + label.size());
  // A label narrower than 52 keeps the 52-point area; one 61.3 wide widens its area to 62, so it
  // still right-aligns inside it.
  const float width = std::max(label_width, std::ceil(extent.x));
  ImGui::Dummy({width, label_height});
  // The text's right edge meets the area's right edge, and the text sits centred in the 20-point
  // height.
  const ImVec2 pos{at.x + width - extent.x, at.y + (label_height - extent.y) / 2};
  ImGui::GetWindowDrawList()->AddText(font, size, pos, u32(Palette::make(theme::current_dark()).dim_text),
                                      label.data(), label.data() + label.size());
}

void begin(std::string_view label) {
  label_area(label);
  next();
}

void begin_wide(std::string_view label, float width) {
  label_area(label);
  // When the control does not fit, no SameLine is issued, so it starts on the next line from the
  // left edge.
  if (fits_on_row(width)) next();
}

void next() { ImGui::SameLine(); }

bool fits_on_row(float width) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // ItemSpacing is added because SameLine puts that gap before the next item.
  return ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right;
}

void next_or_wrap(float width) {
  if (fits_on_row(width)) {
    next();
  } else {
    // begin() with no label reserves an empty label area, so the wrapped control lines up under
    // the controls of the labelled row.
    begin();
  }
}

void note(std::string_view s) {
  begin();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  theme::text(s);
  ImGui::PopStyleColor();
}

void wrapped_note(std::string_view s) {
  begin();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  // A wrap position of 0 wraps at the window's content edge.
  ImGui::PushTextWrapPos(0);
  theme::text(s);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void weak(std::string_view s) {
  next();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  theme::text(s);
  ImGui::PopStyleColor();
}

void error_line(std::string_view s) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(error_colour));
  ImGui::PushTextWrapPos(0);
  theme::text(s);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

bool button(std::string_view label, std::string_view hover_text) {
  // Copied to get a NUL-terminated string, which a string_view need not be. The label also serves
  // as the ImGui ID, so two buttons with the same label in one ID scope share it.
  const std::string id(label);
  const bool clicked = ImGui::Button(id.c_str());
  platform::note_item(label);
  theme::hover(hover_text);
  return clicked;
}

bool checkbox(std::string_view label, bool& value, std::string_view hover_text) {
  const std::string id(label);
  const bool changed = ImGui::Checkbox(id.c_str(), &value);
  platform::note_item(label);
  theme::hover(hover_text);
  return changed;
}

// Everything drawn while the object lives is disabled when `disabled` is true; copying is deleted
// so that EndDisabled runs once for each BeginDisabled.
ScopedGroup::ScopedGroup(bool disabled) { ImGui::BeginDisabled(disabled); }
ScopedGroup::~ScopedGroup() { ImGui::EndDisabled(); }

void reload(App& app, Reload what) {
  switch (what) {
    case Reload::None: break;
    case Reload::Template: app.load_template(); break;
    case Reload::Data: app.load_data(); break;
  }
}

}  // namespace corvane::app::rows
