// The sidebar's Layout tab: sheet, flow, sides, marks and output. Each section
// edits a copy and commits it as one undo step in a frame that changed it.
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/units.hpp"
#include "gui/app/layout_model.hpp"
#include "gui/app/length_field.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

namespace lm = layout_model;

// Adapts a braced option list to the span that theme::segmented takes. The list's backing array
// stays valid for the whole call.
template <class Enum>
bool segmented(std::string_view salt, Enum& value, std::initializer_list<theme::Option> options) {
  return theme::segmented(salt, value, std::span<const theme::Option>(options.begin(), options.size()));
}

constexpr float count_width = 64;

// With AlwaysClamp, typed input is held within min..max as well as dragged input, so a count
// bounded below by 1 never reaches 0. The speed is in value per pixel, so 0.25 moves one step
// every four pixels. It returns true in the frame the value changed.
bool drag_count(const char* id, std::uint64_t& value, std::uint64_t min, std::uint64_t max, float speed,
                const char* format = "%llu", float width = count_width) {
  ImGui::SetNextItemWidth(width);
  const bool changed =
      ImGui::DragScalar(id, ImGuiDataType_U64, &value, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
  platform::note_item(id);
  return changed;
}

// The first of two fields sharing a row takes half of it, the second what is
// left: at the toolkit's default width the second reached past the panel's
// edge, out of reach.
void first_of_two() {
  // For example, 200 available with a spacing of 8 gives (200 − 8) / 2 = 96 to the first field.
  ImGui::SetNextItemWidth((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2);
}
// A width of -FLT_MIN tells the toolkit to stretch the item to the right edge of the region.
void second_of_two() { ImGui::SetNextItemWidth(-FLT_MIN); }

// The combo is labelled with the name of the current sheet size. Picking a preset writes only its
// size; orientation is left as it was.
void paper_row(LayoutConfig& layout, bool& changed) {
  rows::begin("paper");
  const std::string shown(lm::paper_name(layout.sheet));
  if (ImGui::BeginCombo("##paper", shown.c_str())) {
    for (const auto& preset : lm::presets()) {
      const std::string name(preset.name);
      if (ImGui::Selectable(name.c_str(), name == shown)) {
        layout.sheet = preset.size;
        changed = true;
      }
      platform::note_item("paper/" + name);
    }
    ImGui::EndCombo();
  }
  platform::note_item("paper");
}

// The two sides in display units; a side not edited keeps its stored points
// exactly rather than going through the unit and back.
void size_row(LayoutConfig& layout, Unit unit, bool& changed) {
  rows::begin("size");
  // The two sides come back in the order they are shown for the current orientation. After any
  // typing, typed_size derives both the stored sheet and its orientation from the pair.
  auto [first, second] = lm::shown_size(layout.sheet, layout.orientation);
  double first_shown = shown_length(first, unit), second_shown = shown_length(second, unit);
  constexpr LengthVariant sheet_side{0.25, 1, 20000};
  const float width = pair_field_width(64, units::suffix(unit));
  ImGui::SetNextItemWidth(width);
  const bool first_typed = length_drag("sheet-w", first_shown, unit, sheet_side);
  ImGui::SameLine();
  ImGui::TextUnformatted("\u00d7");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(width);
  const bool second_typed = length_drag("sheet-h", second_shown, unit, sheet_side);
  rows::weak(units::suffix(unit));
  if (!first_typed && !second_typed) return;
  if (first_typed) first = stored_length(first_shown, unit);
  if (second_typed) second = stored_length(second_shown, unit);
  std::tie(layout.sheet, layout.orientation) = lm::typed_size(first, second);
  changed = true;
}

void grid_row(App& app, LayoutConfig& layout, bool& changed) {
  rows::begin("grid");
  // Turning auto off pins the grid at the plan's current counts, so the pinned grid starts from
  // what auto had laid out. Without a plan it pins 1 × 1.
  bool automatic = std::holds_alternative<GridMode::Auto>(layout.grid.kind);
  if (rows::checkbox("auto", automatic, "fit as many as the sheet allows")) {
    changed = true;
    if (automatic) {
      layout.grid.kind = GridMode::Auto{};
    } else {
      const auto* plan = app.plan ? &*app.plan : nullptr;
      layout.grid.kind = GridMode::Pinned{plan ? plan->grid.cols : 1, plan ? plan->grid.rows : 1};
    }
  }
  // Nothing follows "auto" without a plan, and a row left open would take the
  // next row onto this line.
  if (auto* pinned = std::get_if<GridMode::Pinned>(&layout.grid.kind)) {
    rows::next();
    // The two counts share what the checkbox leaves of the row, 64 points at most.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // For example, 180 available with a × of 8 and a spacing of 8 leaves a room of 156, so each
    // count gets min(64, 78) = 64.
    const float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("\u00d7").x - 2 * spacing;
    const float width = std::min(count_width, room / 2);
    // Both counts are clamped to 1..999, so a pinned grid always has at least one cell each way.
    changed |= drag_count("##cols", pinned->cols, 1, 999, 0.25f, "%llu", width);
    theme::hover("across");
    ImGui::SameLine();
    ImGui::TextUnformatted("\u00d7");
    ImGui::SameLine();
    changed |= drag_count("##rows", pinned->rows, 1, 999, 0.25f, "%llu", width);
    theme::hover("down");
  } else if (app.plan) {
    rows::weak(std::to_string(app.plan->grid.cols) + " \u00d7 " + std::to_string(app.plan->grid.rows));
  }
}

void sheet_section(App& app) {
  theme::section_heading("Sheet");
  LayoutConfig layout = app.doc.project.layout;
  const Unit unit = app.display_unit;
  bool changed = false;
  paper_row(layout, changed);
  rows::begin();
  changed |= segmented("orientation", layout.orientation, {{"Portrait", 0}, {"Landscape", 1}});
  size_row(layout, unit, changed);
  // The margins take two rows of two, top and right and then bottom and left, each pair split by
  // first_of_two and second_of_two; the gap row follows the same way.
  rows::begin("margins");
  first_of_two();
  changed |= length_field(unit, "T", layout.margins.top, sheet_length);
  rows::next();
  second_of_two();
  changed |= length_field(unit, "R", layout.margins.right, sheet_length);
  rows::begin();
  first_of_two();
  changed |= length_field(unit, "B", layout.margins.bottom, sheet_length);
  rows::next();
  second_of_two();
  changed |= length_field(unit, "L", layout.margins.left, sheet_length);
  rows::begin("gap");
  first_of_two();
  changed |= length_field(unit, "X", layout.gap.x, sheet_length);
  rows::next();
  second_of_two();
  changed |= length_field(unit, "Y", layout.gap.y, sheet_length);
  grid_row(app, layout, changed);
  // One option list serves both alignment rows; it is a named local, so its array outlives both
  // calls.
  const std::initializer_list<theme::Option> aligns{{"Start", 0}, {"Center", 1}, {"End", 2}, {"Spread", 3}};
  rows::begin("across");
  changed |= segmented("align-across", layout.align_h, aligns);
  rows::begin("down");
  changed |= segmented("align-down", layout.align_v, aligns);
  rows::commit_section(app, changed, rows::Reload::None, [&](Project& p) { p.layout = layout; });
}

void flow_section(App& app) {
  theme::separator();
  theme::section_heading("Flow");
  Flow flow = app.doc.project.layout.flow;
  // start_cell is stored on the layout beside flow rather than inside it, so the commit writes the
  // two separately.
  std::uint64_t start_cell = app.doc.project.layout.start_cell;
  bool changed = false;
  rows::begin("fill");
  changed |= segmented("flow-fill", flow.primary, {{"Rows", 0}, {"Columns", 1}});
  rows::begin("across");
  changed |= segmented("flow-across", flow.h_dir, {{"L \u2192 R", 0}, {"R \u2192 L", 1}});
  rows::begin("down");
  changed |= segmented("flow-down", flow.v_dir, {{"T \u2192 B", 0}, {"B \u2192 T", 1}});
  rows::begin("start at");
  // Start cells range from 0 to 999, and the format shows the value as "cell N".
  changed |= drag_count("##start-cell", start_cell, 0, 999, 0.25f, "cell %llu");
  rows::commit_section(app, changed, rows::Reload::None, [&](Project& p) {
    p.layout.flow = flow;
    p.layout.start_cell = start_cell;
  });
}

void sides_section(App& app) {
  theme::separator();
  theme::section_heading("Sides");
  Duplex duplex = app.doc.project.output.duplex;
  const std::initializer_list<theme::Option> sides{{"One-sided", 0}, {"Long edge", 1}, {"Short edge", 2}};
  // The row is begun with the least width the three-option control needs.
  rows::begin_wide("print", theme::segmented_min_width(std::span(sides.begin(), sides.size())));
  const bool changed = segmented("duplex", duplex, sides);
  rows::wrapped_note(lm::sides_text(duplex));
  // The note about the back appears only for the two duplex modes.
  if (duplex != Duplex::Off)
    rows::wrapped_note(
        "the back takes the template page after the front's, and each block prints on the side it is set to");
  rows::commit_section(app, changed, rows::Reload::None, [&](Project& p) { p.output.duplex = duplex; });
}

void marks_section(App& app) {
  theme::separator();
  theme::section_heading("Marks");
  OutputConfig output = app.doc.project.output;
  bool changed = false;
  rows::begin("crop");
  bool marks = output.crop_marks.has_value();
  if (rows::checkbox("marks", marks, "hairlines at each instance's trim corners")) {
    // Turning marks on always starts from CropMarks{8, 3, 0.25}. Turning them off drops the
    // settings, so turning them on again does not bring back the last values.
    output.crop_marks = marks ? std::optional(CropMarks{8, 3, 0.25}) : std::nullopt;
    changed = true;
  }
  if (output.crop_marks) {
    rows::begin();
    first_of_two();
    // This length_field overload sets changed through its reference rather than returning it.
    length_field(app.display_unit, changed, "len", output.crop_marks->length, mark_length, "how long each mark is");
    rows::next();
    second_of_two();
    length_field(app.display_unit, changed, "off", output.crop_marks->offset, mark_length,
                 "clear space between the trim edge and the start of the mark");
  }
  rows::begin("cut");
  changed |= rows::checkbox("guides", output.cut_guides, "a light outline around each instance, for proofing");
  rows::commit_section(app, changed, rows::Reload::None, [&](Project& p) { p.output = output; });
}

void batch_rows(App& app, std::optional<Batch>& batch, bool& changed) {
  rows::begin("batch");
  bool on = batch.has_value();
  if (rows::checkbox("in files of", on, "split the run into files of a fixed quantity")) {
    // Batching starts at 500 records per file. Turning it off drops both the size and the unit.
    batch = on ? std::optional(Batch{500, BatchBy::Records}) : std::nullopt;
    changed = true;
  }
  if (!batch) return;
  // The count and the unit follow on the row while they fit, else each on a
  // row of its own: at the panel's default width the unit ran past its edge.
  rows::next_or_wrap(count_width);
  changed |= drag_count("##batch-size", batch->size, 1, 1000000, 10);
  constexpr theme::Option units[] = {{"records", 0}, {"sheets", 1}};
  rows::next_or_wrap(theme::segmented_min_width(units));
  changed |= theme::segmented("batch-by", batch->by, units);
  rows::wrapped_note(lm::batch_summary(*batch, app.plan ? &*app.plan : nullptr));
  rows::wrapped_note(lm::batch_explanation(batch->by));
  // Naming uses the committed path, which matches the local copy because nothing in this section
  // edits the path.
  rows::wrapped_note(lm::numbered_names(app.doc.project.output.path));
}

void output_section(App& app) {
  theme::separator();
  theme::section_heading("Output");
  OutputConfig output = app.doc.project.output;
  std::optional<Batch> batch = lm::shown_batch(output);
  bool changed = false;
  rows::begin("file");
  // The button only raises output_file_request; no dialog opens here, and this frame's copy keeps
  // the old path.
  if (rows::button("Choose\u2026", "where Export PDF writes, unless you say otherwise then"))
    app.output_file_request = true;
  rows::weak(lm::output_file_name(output.path));
  // HOME may be unset, in which case output_folder gets nullopt rather than a null pointer.
  const char* home = std::getenv("HOME");
  if (auto folder = lm::output_folder(output.path, home ? std::optional<std::string_view>(home) : std::nullopt))
    rows::wrapped_note(*folder);
  batch_rows(app, batch, changed);
  rows::begin("same twice");
  changed |= rows::checkbox("reproducible", output.deterministic,
                            "drop the timestamp and fix the document id, so two runs of the same job come out byte "
                            "for byte identical");
  rows::commit_section(app, changed, rows::Reload::None, [&](Project& p) {
    // On commit the batch becomes the only split setting: split_every is cleared, so a project
    // that used it is written back with batch alone.
    output.batch = batch;
    output.split_every.reset();
    p.output = output;
  });
}

}  // namespace

// The sections are drawn top to bottom in this order, and each commits its own copy. The host
// parameter is unnamed because this tab does not use it.
void layout_tab(App& app, platform::Host&) {
  sheet_section(app);
  flow_section(app);
  sides_section(app);
  marks_section(app);
  output_section(app);
}

}  // namespace corvane::app
