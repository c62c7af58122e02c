#include "gui/theme.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "core/utf8.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/shortened_text.hpp"

namespace corvane {

Palette Palette::make(bool dark) {
  if (dark) {
    return {{42, 42, 44},    {22, 22, 24},    {58, 58, 60},    {58, 58, 60},   {69, 69, 71},
            {81, 81, 84},    {72, 72, 74},    {242, 242, 247}, {161, 161, 166}, {124, 124, 128},
            {10, 132, 255},  {255, 255, 255}, {255, 177, 60},  {255, 107, 107}, true};
  }
  return {{236, 236, 236}, {211, 211, 214}, {213, 213, 215}, {255, 255, 255}, {245, 245, 246},
          {230, 230, 232}, {198, 198, 200}, {29, 29, 31},    {110, 110, 115}, {154, 154, 159},
          {0, 122, 255},   {255, 255, 255}, {178, 107, 0},   {209, 47, 47},   false};
}

namespace theme {

namespace {

// The one record of the appearance and fonts the widgets draw with; the GUI
// thread alone touches it.
struct State {
  bool dark = true;
  platform::Fonts* fonts = nullptr;
};
State state;

constexpr float segment_height = 21;
constexpr float segment_padding = 18;
constexpr float narrow_segment_padding = 6;  // the least a narrow panel leaves around a label
constexpr float segment_label_size = 12;
constexpr float corner_radius = 6;

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The look's settings where the toolkit has a counterpart. Left out, having
// none in Dear ImGui 1.86: the text cursor's colour and width, the link,
// warning and error colours (panels take them from the palette), widget
// expansion, interact size, menu margin, per-kind widget widths, frames on
// collapsing headers, the indent line, striped rows, and the window and
// popup shadows.
void set_colours(ImGuiStyle& style, const Palette& p) {
  const Rgba text_field = p.dark ? Rgba{28, 28, 30} : Rgba{255, 255, 255};
  const Rgba faint_background = p.dark ? Rgba{50, 50, 52} : Rgba{244, 244, 245};
  const struct {
    ImGuiCol slot;
    Rgba colour;  // the look's setting
  } table[] = {
      {ImGuiCol_Text, p.text},                                        // text colour override
      {ImGuiCol_TextDisabled, p.dim_text},                            // weak text colour
      {ImGuiCol_FrameBg, text_field},                                 // text-field background
      {ImGuiCol_FrameBgHovered, p.control_hover},                     // hovered widgets
      {ImGuiCol_FrameBgActive, p.control_active},                     // active widgets
      {ImGuiCol_Button, p.control},                                   // inactive widgets' fill
      {ImGuiCol_ButtonHovered, p.control_hover},                      // hovered widgets' fill
      {ImGuiCol_ButtonActive, p.control_active},                      // active widgets' fill
      {ImGuiCol_Header, p.control_active},                            // open widgets (menus, combo boxes)
      {ImGuiCol_HeaderHovered, p.control_hover},                      // hovered widgets
      {ImGuiCol_HeaderActive, p.control_active},                      // active widgets
      {ImGuiCol_TextSelectedBg, faded(p.accent, p.dark ? 0.45 : 0.3)},  // selection fill
      {ImGuiCol_CheckMark, p.accent},                                 // selection stroke
      {ImGuiCol_SliderGrab, p.accent},                                // selection stroke
      {ImGuiCol_SliderGrabActive, p.accent},                          // selection stroke
      {ImGuiCol_NavHighlight, p.accent},                              // selection stroke
      {ImGuiCol_TableRowBgAlt, faint_background},                     // faint background
      {ImGuiCol_ScrollbarBg, p.field},                                // extreme background
      {ImGuiCol_WindowBg, p.panel},                                   // window fill
      {ImGuiCol_ChildBg, p.panel},                                    // panel fill
      {ImGuiCol_PopupBg, p.panel},                                    // window fill of menus
      {ImGuiCol_MenuBarBg, p.panel},                                  // panel fill of the top bar
      {ImGuiCol_Border, p.border},                                    // window stroke
      {ImGuiCol_Separator, p.border},                                 // non-interactive stroke
  };
  for (const auto& [slot, colour] : table) style.Colors[slot] = vec4(colour);
}

void set_sizes(ImGuiStyle& style) {
  style.FrameRounding = corner_radius;  // widgets' corner radius
  style.FrameBorderSize = 1;            // widgets' background stroke
  style.WindowRounding = 10;
  style.PopupRounding = 8;  // menu corner radius
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.ItemSpacing = ImVec2(8, 6);
  style.FramePadding = ImVec2(9, 4);  // between a button's border and its label
  style.WindowPadding = ImVec2(12, 12);
  style.IndentSpacing = 18;
  style.ItemInnerSpacing.x = 5;  // between a check or radio icon and its label
  style.ScrollbarSize = 9;
}

// Space of `height` points before the next item, beside the item spacing.
void vertical_space(float height) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + height); }

float label_width(ImFont* label_font, std::string_view label) {
  if (!label_font) return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
  return label_font->CalcTextSizeA(segment_label_size, FLT_MAX, 0, label.data(), label.data() + label.size()).x;
}

ImDrawFlags outer_corners(std::size_t index, std::size_t count) {
  const bool first = index == 0, last = index + 1 == count;
  if (first && last) return ImDrawFlags_RoundCornersAll;
  if (first) return ImDrawFlags_RoundCornersLeft;
  if (last) return ImDrawFlags_RoundCornersRight;
  return ImDrawFlags_RoundCornersNone;
}

bool segments(std::string_view salt, int& value, std::span<const Option> options) {
  const Palette p = Palette::make(state.dark);
  ImFont* label_font = font(platform::proportional, segment_label_size);
  // In a panel too narrow for the full padding the segments give up some of
  // it, so that every label stays whole inside the panel.
  float labels = 0;
  for (const Option& option : options) labels += label_width(label_font, option.label);
  const float count = float(options.size());
  const float room = ImGui::GetContentRegionAvail().x;
  const float padding =
      std::clamp((room - labels) / std::max(count, 1.0f), narrow_segment_padding, segment_padding);
  const float total = labels + padding * count;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImRect frame(origin, ImVec2(origin.x + total, origin.y + segment_height));
  ImGui::ItemSize(frame);
  if (!ImGui::ItemAdd(frame, 0)) return false;
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.AddRectFilled(frame.Min, frame.Max, u32(p.control), corner_radius);
  draw.AddRect(ImVec2(frame.Min.x + 0.5f, frame.Min.y + 0.5f), ImVec2(frame.Max.x - 0.5f, frame.Max.y - 0.5f),
               u32(p.control_border), corner_radius);

  bool changed = false;
  float x = origin.x;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& option = options[i];
    const float width = label_width(label_font, option.label) + padding;
    const ImRect rect(ImVec2(x, frame.Min.y), ImVec2(x + width, frame.Max.y));
    x += width;

    // Painted as the value stood before this segment's click: a new choice
    // shows from the next frame on.
    const bool chosen = option.value == value;
    ImGui::PushID(int(i));
    const ImGuiID id = ImGui::GetID("segment");
    ImGui::PopID();
    ImGui::ItemAdd(rect, id);
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(rect, id, &hovered, &held) && !chosen) {
      value = option.value;
      changed = true;
    }
    platform::note_item(std::string(salt) + "/" + std::string(option.label));

    if (chosen) {
      draw.AddRectFilled(rect.Min, rect.Max, u32(p.accent), corner_radius, outer_corners(i, options.size()));
    } else {
      if (hovered) draw.AddRectFilled(rect.Min, rect.Max, u32(p.control_hover));
      if (i > 0) {
        draw.AddLine(ImVec2(rect.Min.x, rect.Min.y + 3), ImVec2(rect.Min.x, rect.Max.y - 3), u32(p.control_border));
      }
    }
    const float size = label_font ? segment_label_size : ImGui::GetFontSize();
    const ImVec2 text_pos(rect.Min.x + padding / 2, rect.Min.y + (segment_height - size) / 2);
    // A label size nobody asked for before the first frame lands later in a
    // small atlas of its own, whose texture the window's draw list does not
    // have bound: drawn without it the toolkit aborts. Bound for the label
    // alone, as the fills take the interface atlas's white pixel.
    const platform::FontTexture texture(draw, label_font);
    draw.AddText(label_font ? label_font : ImGui::GetFont(), size, text_pos, u32(chosen ? p.on_accent : p.text),
                 option.label.data(), option.label.data() + option.label.size());
  }
  return changed;
}

}  // namespace

Rgba selection_fill() {
  const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_TextSelectedBg];
  const auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return {byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
}

Rgba faded(Rgba colour, double factor) {
  const double alpha = std::min(255.0, colour.a * factor + 0.5);
  return {colour.r, colour.g, colour.b, std::uint8_t(alpha)};
}

void apply(const Palette& palette) {
  ImGuiStyle style = ImGui::GetStyle();
  if (palette.dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  set_colours(style, palette);
  set_sizes(style);
  ImGui::GetStyle() = style;
  state.dark = palette.dark;
}

ImVec4 vec4(Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

bool current_dark() { return state.dark; }

void use_fonts(platform::Fonts* fonts) { state.fonts = fonts; }

ImFont* font(std::string_view family, float size) { return state.fonts ? state.fonts->get(family, size) : nullptr; }

ImFont* font(TextStyle style) {
  for (const TextStyleFont& entry : text_styles) {
    if (entry.style == style) return font(entry.family, entry.size);
  }
  return nullptr;
}

ShownText::ShownText(std::string_view text) : whole_(text) {
  // A character takes a byte at least: a text this short in bytes is short enough.
  if (text.size() <= shown_characters) return;
  std::size_t at = 0;
  for (std::size_t count = 0; count + 1 < shown_characters && at < text.size(); ++count) (void)utf8::next(text, at);
  if (at == text.size()) return;
  std::size_t rest = at;
  (void)utf8::next(text, rest);
  if (rest == text.size()) return;  // exactly shown_characters characters
  cut_.reserve(at + 3);
  cut_.append(text.substr(0, at));
  cut_.append("\u2026");
}

void text(std::string_view text) {
  const ShownText shown(text);
  ImGui::TextUnformatted(shown.begin(), shown.end());
}

void hover(std::string_view text) {
  if (text.empty() || !ImGui::IsItemHovered()) return;
  ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
  theme::text(text);
  ImGui::EndTooltip();
}

std::string heading_text(std::string_view text) {
  std::string upper;
  for (std::size_t at = 0; at < text.size();) utf8::append_upper(upper, utf8::next(text, at));
  return upper;
}

void section_heading(std::string_view text) {
  vertical_space(10);
  const std::string upper = heading_text(text);
  ImFont* small = font(TextStyle::Small);
  if (small) ImGui::PushFont(small);
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(Palette::make(state.dark).faint_text));
  ImGui::TextUnformatted(upper.data(), upper.data() + upper.size());
  ImGui::PopStyleColor();
  if (small) ImGui::PopFont();
  vertical_space(3);
}

void separator() {
  vertical_space(6);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(width, 1));
  const float y = origin.y + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + width, y),
                                      u32(Palette::make(state.dark).border));
  vertical_space(4);
}

std::string shortened(std::string_view text, float width) {
  const ShownText bounded(text);
  return shortened_text(bounded.view(), width, [](std::string_view s) {
    return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
  });
}

bool shortened_label(std::string_view text, float width) {
  const std::string shown = shortened(text, width);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  const bool shortened = shown != text;
  if (shortened && ImGui::IsItemHovered()) wrapped_tooltip(text);
  return shortened;
}

void wrapped_tooltip(std::string_view text) {
  constexpr float tooltip_width = 420;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(tooltip_width);
  theme::text(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

float segmented_min_width(std::span<const Option> options) {
  ImFont* label_font = font(platform::proportional, segment_label_size);
  float width = 0;
  for (const Option& option : options) width += label_width(label_font, option.label) + narrow_segment_padding;
  return width;
}

bool segmented(std::string_view salt, int& value, std::span<const Option> options) {
  ImGui::PushID(salt.data(), salt.data() + salt.size());
  const bool changed = segments(salt, value, options);
  ImGui::PopID();
  return changed;
}

bool segmented(std::string_view salt, std::size_t block, int& value, std::span<const Option> options) {
  ImGui::PushID(salt.data(), salt.data() + salt.size());
  ImGui::PushID(int(block));
  const bool changed = segments(salt, value, options);
  ImGui::PopID();
  ImGui::PopID();
  return changed;
}

}  // namespace theme

}  // namespace corvane
