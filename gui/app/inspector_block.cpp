// The inspector's Block tab: the rows that edit the block's own properties.
// Every row edits the frame's copy of the block and raises `changed`; none
// writes the document.
#include <imgui.h>

#include <array>
#include <string>

#include "gui/app/block_rows_model.hpp"
#include "gui/app/colour_requests.hpp"
#include "gui/app/inspector.hpp"
#include "gui/app/length_field.hpp"
#include "gui/app/number_field.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// Each option stores its enum's integer value, and theme::segmented writes the chosen value back
// into block.align_h. The same holds for `vertical` and `sides`.
constexpr std::array<theme::Option, 4> horizontal = {{
    {"Left", int(HAlign::Left)},
    {"Centre", int(HAlign::Center)},
    {"Right", int(HAlign::Right)},
    {"Justify", int(HAlign::Justify)},
}};
constexpr std::array<theme::Option, 3> vertical = {{
    {"Top", int(VAlign::Top)},
    {"Middle", int(VAlign::Middle)},
    {"Bottom", int(VAlign::Bottom)},
}};
// In the order of the Overflow variants.
constexpr std::array<theme::Option, 4> overflows = {{{"Shrink", 0}, {"Clip", 1}, {"Overflow", 2}, {"Error", 3}}};
constexpr std::array<theme::Option, 3> sides = {{
    {"Front", int(Side::Front)},
    {"Back", int(Side::Back)},
    {"Both", int(Side::Both)},
}};
// The quick-turn buttons in turn_row, in order. Their labels come from int(angle), so they must
// stay whole degrees.
constexpr std::array<double, 4> right_angles = {0, 90, 180, 270};

// The block's type size field: 1 to 400, a quarter per drag step.
constexpr NumberSpec size_spec{
    .speed = 0.25, .min = 1, .max = 400, .prefix = "size ", .suffix = "", .number = "%g", .hover = ""};
// The leading field edits a multiple of the type size, from 0.5 to 4 times.
constexpr NumberSpec leading_spec{
    .speed = 0.02, .min = 0.5, .max = 4, .prefix = "leading \xC3\x97", .suffix = "", .number = "%g", .hover = ""};
// The rotation field takes 0 to 360 degrees in steps of one.
constexpr NumberSpec turn_spec{
    .speed = 1,
    .min = 0,
    .max = 360,
    .prefix = "",
    .suffix = "\xC2\xB0",
    .number = "%g",
    .hover = "anticlockwise, about the block's top-left corner; or drag the knob above the block on the canvas"};
// The limit of the smallest size Shrink may reach: 1 to 100.
constexpr NumberSpec min_size_spec{
    .speed = 0.25, .min = 1, .max = 100, .prefix = "", .suffix = "", .number = "%g", .hover = ""};

// The page field counts pages from 1, in whole numbers, up to the template's count.
NumberSpec page_spec(std::uint64_t pages) {
  // Gives the template's page count as the maximum. version_row only draws the page field when
  // there are at least two pages, so the maximum is always above the minimum of 1. "%.0f" shows
  // whole numbers.
  return {
      .speed = 0.25, .min = 1, .max = double(pages), .prefix = "page ", .suffix = "", .number = "%.0f", .hover = ""};
}

// Half of what is left of the row, for two fields side by side.
float half_width() { return (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2; }

// Two rows: x beside y, then w beside h. The first field of each row takes half the width and the
// second fills the rest. length_field shows each length in `unit` and raises `changed` itself
// through its reference.
void geometry_rows(Unit unit, Block& block, bool& changed) {
  rows::label_area("geometry");
  rows::begin();
  ImGui::SetNextItemWidth(half_width());
  length_field(unit, changed, "x", block.rect.x);
  rows::next();
  ImGui::SetNextItemWidth(-FLT_MIN);
  length_field(unit, changed, "y", block.rect.y);
  rows::begin();
  ImGui::SetNextItemWidth(half_width());
  length_field(unit, changed, "w", block.rect.width);
  rows::next();
  ImGui::SetNextItemWidth(-FLT_MIN);
  length_field(unit, changed, "h", block.rect.height);
}

void size_and_leading_row(Block& block, bool& changed) {
  rows::begin();
  ImGui::SetNextItemWidth(half_width());
  if (number_field("size", block.size_pt, size_spec)) changed = true;
  rows::next();
  // Leading is shown as a factor derived from the stored line height and the size. Editing it
  // always stores a Multiple, replacing any other kind of line height. Editing only the size
  // leaves line_height as it is.
  double factor = leading_factor(block.line_height, block.size_pt);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (number_field("leading", factor, leading_spec)) {
    block.line_height = LineHeight{LineHeight::Multiple{factor}};
    changed = true;
  }
}

void font_row(App& app, platform::Host& host, std::size_t index, Block& block, bool& changed) {
  rows::begin("font");
  // `shown` is a local copy, so block.font changes only on an edit. Each edit stores a Family
  // holding the whole typed text.
  std::string shown = font_field_text(block.font);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 50, 40.0f));
  ImGui::PushID(int(index));
  const bool typed = typing_field(app, "##font", shown);
  ImGui::PopID();
  if (typed) {
    block.font = FontRef{FontRef::Family{shown}};
    changed = true;
  }
  platform::note_item("font");
  rows::next();
  // Only opens the font-file dialog for this block index; nothing here raises `changed`.
  if (rows::button("file\xE2\x80\xA6")) app.open_file_dialog(host, DialogKind::FontFile, index);
}

void alignment_rows(std::size_t index, Block& block, bool& changed) {
  rows::begin("align");
  // The block index is passed into each segmented ID so that blocks do not share the toolkit's
  // state.
  if (theme::segmented("block-align-h", index, block.align_h, horizontal)) changed = true;
  rows::begin();
  if (theme::segmented("block-align-v", index, block.align_v, vertical)) changed = true;
}

void turn_row(Block& block, bool& changed) {
  rows::begin("turn");
  ImGui::SetNextItemWidth(56);
  if (number_field("turn", block.rotation_deg, turn_spec)) changed = true;
  for (const double angle : right_angles) {
    rows::next();
    const std::string label = std::to_string(int(angle)) + "\xC2\xB0";
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    // An angle button shows as selected when at_angle matches the current rotation. A click sets
    // the exact angle.
    if (ImGui::Selectable(label.c_str(), at_angle(block.rotation_deg, angle), 0, size)) {
      block.rotation_deg = angle;
      changed = true;
    }
    platform::note_item(label);
  }
}

void overflow_rows(std::size_t index, Block& block, bool& changed) {
  rows::begin_wide("overflow", theme::segmented_min_width(overflows));
  // The choice is the index of the Overflow variant, which relies on `overflows` listing the
  // variants in their order. chosen_overflow builds the new overflow from the old one and that
  // index.
  int choice = int(block.overflow.kind.index());
  if (theme::segmented("overflow", index, choice, overflows)) {
    block.overflow = chosen_overflow(block.overflow, std::size_t(choice));
    changed = true;
  }
  // The min size row appears only while Shrink is chosen. It edits min_pt inside the variant in
  // place.
  if (auto* shrink = std::get_if<Overflow::Shrink>(&block.overflow.kind)) {
    rows::begin("min size");
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (number_field("min size", shrink->min_pt, min_size_spec)) changed = true;
  }
  rows::begin();
  if (rows::checkbox("collapse empty lines", block.suppress_empty_lines)) changed = true;
}

void version_row(const App& app, Block& block, bool& changed) {
  // Templates with fewer than two pages have no page binding row.
  if (app.template_pages < 2) return;
  rows::begin("version");
  bool every_page = !block.page;
  if (rows::checkbox("every page", every_page, "or bind this block to one template page")) {
    // Checking "every page" clears the binding. Unchecking binds the block to the page
    // template_page_for_record() names.
    block.page = every_page ? std::nullopt : std::optional(app.template_page_for_record());
    changed = true;
  }
  if (!block.page) return;
  rows::next();
  // shown_page and stored_page convert between the stored page and the number the field shows. The
  // page field only appears while the block is bound.
  double shown = shown_page(*block.page);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (number_field("page", shown, page_spec(app.template_pages))) {
    block.page = stored_page(shown);
    changed = true;
  }
}

void side_row(const App& app, std::size_t index, Block& block, bool& changed) {
  // The front/back choice only matters when printing both sides, so it is hidden while duplex is
  // off.
  if (app.doc.project.output.duplex == Duplex::Off) return;
  rows::begin("side");
  if (theme::segmented("side", index, block.side, sides)) changed = true;
}

}  // namespace

// The display unit is read once for all the geometry fields. The rows are drawn in call order, and
// each raises the shared `changed` flag.
void block_rows(App& app, platform::Host& host, std::size_t index, Block& block, bool& changed) {
  const Unit unit = app.display_unit;
  geometry_rows(unit, block, changed);
  rows::space(6);
  rows::label_area("type");
  size_and_leading_row(block, changed);
  font_row(app, host, index, block, changed);
  alignment_rows(index, block, changed);
  // colour_row edits block.color in place and returns true when it changed. Its pick target
  // carries the block index.
  if (colour_row(app, "colour", "block-colour", {PickTarget::BlockColour, index}, block.color)) changed = true;
  turn_row(block, changed);
  rows::space(6);
  overflow_rows(index, block, changed);
  version_row(app, block, changed);
  side_row(app, index, block, changed);
}

}  // namespace corvane::app
