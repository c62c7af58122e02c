// The right panel: the selected block's Block, Barcode and Images tabs. The
// rows of every tab edit one copy of the block, made after the tab strip;
// the copy is written back once at the end, so a frame's changes are one undo
// step and an unchanged frame touches nothing.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/text.hpp"
#include "gui/app/block_text_job.hpp"
#include "gui/app/colour_requests.hpp"
#include "gui/app/font_picker.hpp"
#include "gui/app/images_model.hpp"
#include "gui/app/inspector.hpp"
#include "gui/app/number_field.hpp"
#include "gui/app/panels.hpp"
#include "gui/app/restyle.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/rich_text_field.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

constexpr float tab_strip_height = 24;
constexpr float tab_corner = 6;
constexpr float tab_label_size = 12;
constexpr float divider_inset = 4;
constexpr int text_rows = 5;

constexpr NumberSpec span_size_spec{.speed = 0.25,
                                    .min = 1,
                                    .max = 400,
                                    .prefix = "",
                                    .suffix = " pt",
                                    .number = "%g",
                                    .hover = "size of the selected text"};

struct TabLabel {
  InspectorTab tab;
  std::string_view label;
};
constexpr std::array<TabLabel, 3> tabs = {{
    {InspectorTab::Block, "Block"},
    {InspectorTab::Barcode, "Barcode"},
    {InspectorTab::Images, "Images"},
}};

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// A line in the small text style, weak.
void small_weak(std::string_view s) {
  ImFont* small = theme::font(theme::TextStyle::Small);
  if (small) ImGui::PushFont(small);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::PushTextWrapPos(0);  // the panel may be narrower than the line
  theme::text(s);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (small) ImGui::PopFont();
}

void empty_state() {
  theme::section_heading("Block");
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  theme::text("nothing selected");
  ImGui::PopStyleColor();
  rows::space(6);
  theme::text("Drag on the canvas to place a text block.");
  rows::space(4);
  ImGui::PushTextWrapPos(0);
  small_weak("Double-click a block to edit its text in place. Esc leaves. Turn the data preview off to edit.");
  ImGui::PopTextWrapPos();
}

void centred_label(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view label, Rgba colour) {
  ImFont* font = theme::font(platform::proportional, tab_label_size);
  const float size = font ? tab_label_size : ImGui::GetFontSize();
  if (!font) font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, label.data(), label.data() + label.size());
  const ImVec2 at{(min.x + max.x - extent.x) / 2, (min.y + max.y - extent.y) / 2};
  draw->AddText(font, size, at, u32(colour), label.data(), label.data() + label.size());
}

// The current tab is filled with the accent, rounding only the strip's outer
// corners; the others show a hover fill and a divider on their left.
void tab_strip(App& app) {
  const Palette palette = Palette::make(theme::current_dark());
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 end{origin.x + width, origin.y + tab_strip_height};
  draw->AddRectFilled(origin, end, u32(palette.control), tab_corner);
  draw->AddRect(origin, end, u32(palette.control_border), tab_corner, 0, 1);

  const float tab_width = width / float(tabs.size());
  ImGui::PushID("inspector");
  ImGui::PushID("tab");
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const ImVec2 min{origin.x + tab_width * float(i), origin.y};
    const ImVec2 max{min.x + tab_width, end.y};
    ImGui::SetCursorScreenPos(min);
    ImGui::PushID(int(i));
    const bool clicked = ImGui::InvisibleButton("##tab", {tab_width, tab_strip_height});
    ImGui::PopID();
    platform::note_item("inspector/" + std::string(tabs[i].label));
    const bool current = app.inspector_tab == tabs[i].tab;
    if (clicked && !current) app.inspector_tab = tabs[i].tab;

    if (current) {
      ImDrawFlags corners = ImDrawFlags_RoundCornersNone;
      if (i == 0) corners = ImDrawFlags_RoundCornersLeft;
      if (i + 1 == tabs.size()) corners = ImDrawFlags_RoundCornersRight;
      draw->AddRectFilled(min, max, u32(palette.accent), tab_corner, corners);
    } else {
      if (ImGui::IsItemHovered()) draw->AddRectFilled(min, max, u32(palette.control_hover));
      if (i > 0)
        draw->AddLine({min.x, min.y + divider_inset}, {min.x, max.y - divider_inset}, u32(palette.control_border));
    }
    centred_label(draw, min, max, tabs[i].label, current ? palette.on_accent : palette.text);
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, tab_strip_height});
}

// The body text size of the interface, which the field's text is shown at.
float body_size() {
  for (const theme::TextStyleFont& entry : theme::text_styles)
    if (entry.style == theme::TextStyle::Body) return entry.size;
  return ImGui::GetFontSize();
}

// The multi-line field on the copy's text, coloured live. It hands its caret
// to the rest of the editor while it has the keyboard; otherwise the stored
// selection stands. Returns the selection (lo, hi).
std::pair<std::size_t, std::size_t> block_text_field(App& app, platform::Host& host, std::size_t index,
                                                     Block& block, bool& changed) {
  const double block_size = block.size_pt;
  const Palette palette = Palette::make(theme::current_dark());
  const float body = body_size();
  const rich_text::Layouter layouter = [&](std::string_view text, float wrap) {
    return block_text_job(text, wrap, block_size, body, palette);
  };
  ImGui::PushID("block-text");
  ImGui::PushID(int(index));
  // Without the keyboard the field shows the editor's selection, which a
  // restyle, a field chip or the canvas may have moved.
  if (app.text_selection && ImGui::GetActiveID() != ImGui::GetID("block-text")) {
    const auto [lo, hi] = *app.text_selection;
    const std::size_t caret = app.text_cursor.value_or(hi);
    rich_text::set_cursor("block-text", {caret == lo ? hi : lo, caret});
  }
  const rich_text::FieldResult field =
      rich_text::field("block-text", block.text, layouter, host, text_rows, model::max_block_text);
  ImGui::PopID();
  ImGui::PopID();
  if (field.changed) changed = true;
  if (field.refused) app.refuses_text(block.id, *field.refused);
  if (field.moved) app.doc.end_typing();
  if (field.cursor) {
    app.text_cursor = field.cursor->caret;
    app.text_selection = std::pair{field.cursor->lo(), field.cursor->hi()};
  }
  return app.text_selection.value_or(std::pair<std::size_t, std::size_t>{0, 0});
}

// "B", "I" or "U": a selectable button that turns its property on over the
// whole selection, or off where the whole selection has it.
void style_toggle(App& app, std::size_t index, std::string_view label, char tag, bool selected,
                  std::string_view tooltip) {
  const std::string id = std::string(label) + "##style";
  const ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable(id.c_str(), selected, 0, size);
  platform::note_item(label);
  theme::hover(tooltip);
  if (tag == 'u') {
    const float y = at.y + size.y;
    ImGui::GetWindowDrawList()->AddLine({at.x, y}, {at.x + size.x, y}, ImGui::GetColorU32(ImGuiCol_Text));
  }
  if (clicked) restyle_selection(app, index, restyle::toggle(tag, selected));
}

void styled_toggle(App& app, std::size_t index, std::string_view family, std::string_view label, char tag,
                   bool selected, std::string_view tooltip) {
  ImFont* font = family.empty() ? nullptr : theme::font(family, body_size());
  if (font) ImGui::PushFont(font);
  style_toggle(app, index, label, tag, selected, tooltip);
  if (font) ImGui::PopFont();
}

void style_row(App& app, std::size_t index, const SpanStyle& style, bool has_selection) {
  rows::begin("style");
  styled_toggle(app, index, "preview-bold", "B", 'b', style.bold.value_or(false), "bold");
  rows::next();
  styled_toggle(app, index, "preview-italic", "I", 'i', style.italic.value_or(false), "italic");
  rows::next();
  styled_toggle(app, index, {}, "U", 'u', style.underline.value_or(false), "underline");
  rows::next();
  ImGui::Dummy({6, 0});
  rows::next();
  ImGui::BeginDisabled(!has_selection);
  if (rows::button("clear", "remove styling from the selection")) restyle_selection(app, index, restyle::clear());
  ImGui::EndDisabled();
}

void span_size_row(App& app, std::size_t index, const Block& block, const SpanStyle& style, bool has_selection) {
  rows::begin("span");
  double size = restyle::shown_size(style.size, block.size_pt);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 60, 40.0f));
  if (number_field("span size", size, span_size_spec, has_selection))
    restyle_selection(app, index, restyle::set_size(size));
  rows::next();
  ImGui::BeginDisabled(!has_selection);
  if (rows::button("reset", "use the block's size and colour"))
    restyle_selection(app, index, restyle::reset_size_and_colour());
  ImGui::EndDisabled();
}

void span_colour_row(App& app, std::size_t index, const Block& block, const SpanStyle& style, bool has_selection) {
  ImGui::BeginDisabled(!has_selection);
  Color shown = style.color.value_or(block.color);
  if (colour_row(app, "span colour", "span-colour", {PickTarget::SpanColour, index}, shown))
    restyle_selection(app, index, restyle::set_colour(shown));
  ImGui::EndDisabled();
}

// The block text and the rows that style a selected stretch of it.
void block_text_rows(App& app, platform::Host& host, std::size_t index, Block& block, bool& changed) {
  rows::label_area("text");
  const auto [lo, hi] = block_text_field(app, host, index, block, changed);
  const bool has_selection = hi > lo;
  const SpanStyle style = text::style_of_selection(text::analyze(block.text), lo, hi);

  rows::space(2);
  style_row(app, index, style, has_selection);
  font_picker(app, host, index, style.family);
  span_size_row(app, index, block, style, has_selection);
  span_colour_row(app, index, block, style, has_selection);
  if (!has_selection) {
    rows::begin();
    small_weak("select text to style part of it");
  }
  small_weak("{{Column}} \xC2\xB7 {{Column|fallback}} \xC2\xB7 \\{{ escapes");
  rows::space(6);
}

void id_row(App& app, std::size_t index, Block& block, bool& changed) {
  rows::begin("id");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::PushID(int(index));
  if (typing_field(app, "##id", block.id)) changed = true;
  ImGui::PopID();
  platform::note_item("id");
}

// The one text field of the block that a frame changed alone (its text, id,
// font family or a text field of its picture), named for the undo history:
// typing there goes on in one undo step. None for any other change.
std::optional<std::string> typed_property(const Block& before, const Block& after) {
  std::vector<std::string> fields;
  Block rest = after;
  if (rest.text != before.text) {
    fields.push_back("block-text");
    rest.text = before.text;
  }
  if (rest.id != before.id) {
    fields.push_back("id");
    rest.id = before.id;
  }
  // A family name typed over a font file turns it into a family.
  if (rest.font != before.font && std::holds_alternative<FontRef::Family>(rest.font.kind)) {
    fields.push_back("font");
    rest.font = before.font;
  }
  if (before.image && rest.image) {
    if (auto field = typed_picture_field(*before.image, *rest.image)) {
      fields.push_back("image/" + *field);
      rest.image = before.image;
    }
  }
  if (fields.size() != 1 || !(rest == before)) return std::nullopt;
  return fields.front();
}

// The chosen tab's rows; false when the block was deleted, which ends the
// inspector's work for the frame.
bool tab_rows(App& app, platform::Host& host, std::size_t index, Block& block, bool& changed) {
  switch (app.inspector_tab) {
    case InspectorTab::Block:
      id_row(app, index, block, changed);
      rows::space(4);
      block_text_rows(app, host, index, block, changed);
      block_rows(app, host, index, block, changed);
      rows::space(8);
      if (rows::button("Delete block")) {
        app.delete_selected_block();
        return false;
      }
      return true;
    case InspectorTab::Barcode: barcode_tab(app, index, block, changed); break;
    case InspectorTab::Images: images_tab(app, index, block, changed); break;
  }
  rows::space(8);
  return true;
}

void inspector_contents(App& app, platform::Host& host, std::size_t index) {
  tab_strip(app);
  rows::space(2);
  Block block = app.doc.project.blocks[index];
  bool changed = false;
  if (!tab_rows(app, host, index, block, changed)) return;
  if (!changed || app.refuses_text(block.id, block.text.size())) return;
  const auto write = [&](Project& p) { p.blocks[index] = std::move(block); };
  if (const auto field = typed_property(app.doc.project.blocks[index], block))
    app.commit_typing(*field + "/" + std::to_string(index), typing_time(), write);
  else if (const auto number = typed_number_field())
    app.commit_typing(*number, typing_time(), write);
  else
    app.commit(write);
  app.derived_revision.reset();
}

}  // namespace

void let_go_if_stale(const char* id, std::string_view text) {
  const ImGuiID item = ImGui::GetID(id);
  if (ImGui::GetActiveID() != item) return;
  const ImGuiInputTextState* state = ImGui::GetInputTextState(item);
  if (state && state->TextAIsValid && std::string_view(state->TextA.Data) != text) ImGui::ClearActiveID();
}

bool typing_field(App& app, const char* id, std::string& text, const char* hint) {
  const ImGuiID item = ImGui::GetID(id);
  let_go_if_stale(id, text);
  const auto caret = [&]() -> std::optional<std::array<int, 3>> {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(item);
    if (ImGui::GetActiveID() != item || !state) return std::nullopt;
    return std::array{state->Stb.cursor, state->Stb.select_start, state->Stb.select_end};
  };
  const auto before = caret();
  const bool edited = hint ? ImGui::InputTextWithHint(id, hint, &text) : ImGui::InputText(id, &text);
  if (!edited && before != caret()) app.doc.end_typing();
  return edited;
}

std::chrono::duration<double> typing_time() { return std::chrono::duration<double>(ImGui::GetTime()); }

void inspector(App& app, platform::Host& host) {
  if (!app.selection) {
    empty_state();
    return;
  }
  if (*app.selection >= app.doc.project.blocks.size()) return;
  inspector_contents(app, host, *app.selection);
}

}  // namespace corvane::app
