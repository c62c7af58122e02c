// The left panel: the tab strip over a scroll area holding the chosen tab.
#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

#include "gui/app/panels.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// Sizes of the tab strip in screen units. The strip's height is shared by its background, each
// tab's hit area and the Dummy that reserves the strip in the layout.
constexpr float strip_height = 24;
constexpr float strip_radius = 6;
constexpr float divider_inset = 4;
constexpr float tab_label_size = 12;

struct TabEntry {
  SidebarTab tab;
  std::string_view label;
};
// The order here is the order on screen, left to right. The first and last entries are the ones
// current_tab_corners rounds.
constexpr std::array<TabEntry, 4> tabs{{
    {SidebarTab::Template, "Template"},
    {SidebarTab::Data, "Data"},
    {SidebarTab::Layout, "Layout"},
    {SidebarTab::Snap, "Snap"},
}};

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The highlighted tab fills only its own slice of the rounded strip, so it rounds just the outer
// corners it shares with the strip's outline: left for the first tab, right for the last, none for
// those between.
ImDrawFlags current_tab_corners(std::size_t index) {
  if (index == 0) return ImDrawFlags_RoundCornersLeft;
  if (index + 1 == tabs.size()) return ImDrawFlags_RoundCornersRight;
  return ImDrawFlags_RoundCornersNone;
}

// Centres the label in the tab's rectangle. When the themed proportional font is unavailable, it
// falls back to the window's font at that font's own size, so the measuring and the drawing use
// the same font and size.
void tab_label(ImDrawList& draw, ImVec2 min, ImVec2 max, std::string_view label, Rgba colour) {
  ImFont* font = theme::font(platform::proportional, tab_label_size);
  const float size = font ? tab_label_size : ImGui::GetFontSize();
  if (!font) font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, label.data(), label.data() + label.size());
  const ImVec2 pos{(min.x + max.x - extent.x) / 2, (min.y + max.y - extent.y) / 2};
  draw.AddText(font, size, pos, u32(colour), label.data(), label.data() + label.size());
}

// Paints the strip straight into the window's draw list and lays an invisible button over each
// equal slice. At the end it moves the cursor back to the origin and reserves the whole strip with
// one Dummy, so the next widget starts below the strip wherever the last button left the cursor.
void tab_strip(App& app) {
  const Palette p = Palette::make(theme::current_dark());
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 end{origin.x + width, origin.y + strip_height};
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.AddRectFilled(origin, end, u32(p.control), strip_radius);
  draw.AddRect({origin.x + 0.5f, origin.y + 0.5f}, {end.x - 0.5f, end.y - 0.5f}, u32(p.control_border), strip_radius);

  // For example, a width of 240 over four tabs gives 60 each, so tab 2 spans origin.x + 120 to
  // origin.x + 180.
  const float tab_width = width / float(tabs.size());
  ImGui::PushID("sidebar-tabs");
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const ImVec2 min{origin.x + tab_width * float(i), origin.y};
    const ImVec2 max{min.x + tab_width, end.y};
    ImGui::SetCursorScreenPos(min);
    ImGui::PushID(int(i));
    // The max with 1 keeps the button's width nonzero, which InvisibleButton requires, even when
    // the panel has no width left.
    const bool clicked = ImGui::InvisibleButton("tab", {std::max(tab_width, 1.0f), strip_height});
    ImGui::PopID();
    // IsItemHovered asks about the last submitted item, so it has to follow the button directly.
    const bool hovered = ImGui::IsItemHovered();
    platform::note_item("sidebar/" + std::string(tabs[i].label));
    // The click is applied before current is read, so a newly chosen tab is highlighted in the
    // same frame.
    if (clicked) choose_sidebar_tab(app, tabs[i].tab);

    const bool current = app.sidebar_tab == tabs[i].tab;
    if (current) {
      draw.AddRectFilled(min, max, u32(p.accent), strip_radius, current_tab_corners(i));
    } else {
      if (hovered) draw.AddRectFilled(min, max, u32(p.control_hover));
      // Dividers sit on the left edge of each unselected tab except the first, whose left edge is
      // the strip's own outline. The 0.5 offset puts the hairline on a pixel centre.
      if (i > 0) {
        draw.AddLine({min.x + 0.5f, min.y + divider_inset}, {min.x + 0.5f, max.y - divider_inset},
                     u32(p.control_border));
      }
    }
    tab_label(draw, min, max, tabs[i].label, current ? p.on_accent : p.text);
  }
  ImGui::PopID();
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, strip_height});
}

// Every tab except Layout gets 6 units of leading space, and every tab ends with 12 units of
// trailing space.
void sidebar_contents(App& app, platform::Host& host) {
  switch (app.sidebar_tab) {
    case SidebarTab::Template:
      rows::space(6);
      template_tab(app, host);
      break;
    case SidebarTab::Data:
      rows::space(6);
      data_tab(app, host);
      break;
    case SidebarTab::Layout:
      layout_tab(app, host);
      break;
    case SidebarTab::Snap:
      rows::space(6);
      snap_tab(app, host);
      break;
  }
  rows::space(12);
}

}  // namespace

// Switching tab also switches the canvas: Template and Snap show one instance, Layout shows the
// sheet, and Data leaves the view as it was. Choosing the tab that is already open returns at
// once, so the view is not touched.
void choose_sidebar_tab(App& app, SidebarTab tab) {
  if (tab == app.sidebar_tab) return;
  app.sidebar_tab = tab;
  switch (tab) {
    case SidebarTab::Template:
    case SidebarTab::Snap:
      app.view = ViewMode::Instance;
      break;
    case SidebarTab::Layout:
      // inline_edit is reset only when the view actually changes to Sheet, so choosing Layout
      // while already in Sheet view keeps any edit in progress.
      if (app.view != ViewMode::Sheet) {
        app.view = ViewMode::Sheet;
        app.inline_edit.reset();
      }
      break;
    case SidebarTab::Data:
      break;
  }
}

// The strip stays fixed above a child region that takes the remaining space and scrolls on its
// own. EndChild is called whatever BeginChild returned, as the toolkit requires.
void sidebar(App& app, platform::Host& host) {
  rows::space(6);
  tab_strip(app);
  rows::space(2);
  if (ImGui::BeginChild("##sidebar-contents", {0, 0}, false)) sidebar_contents(app, host);
  ImGui::EndChild();
}

}  // namespace corvane::app
