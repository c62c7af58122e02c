// The sidebar's Template tab: the template file, its page, turn and page
// source, the page boxes, the instance size and the bleed.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>
#include <string>

#include "core/units.hpp"
#include "gui/app/inspector.hpp"
#include "gui/app/length_field.hpp"
#include "gui/app/sidebar_model.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"
#include "gui/canvas/page_boxes.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

constexpr float page_field_width = 64;
constexpr float column_field_width = 120;
constexpr float size_field_width = 60;
constexpr LengthVariant instance_length{0.5, 1, 10000};  // display units
constexpr LengthVariant bleed_length{0.1, 0, 200};

constexpr std::array<theme::Option, 4> turns{{
    {"0\u00b0", int(Rotation::R0)},
    {"90\u00b0", int(Rotation::R90)},
    {"180\u00b0", int(Rotation::R180)},
    {"270\u00b0", int(Rotation::R270)},
}};
// The values 0, 1 and 2 match page_source_choice's enum, so the int passes between the control and
// the model unchanged.
constexpr std::array<theme::Option, 3> page_sources{{{"This page", 0}, {"Cycle", 1}, {"Column", 2}}};

void file_row(App& app, platform::Host& host) {
  rows::begin("file");
  if (rows::button("Load PDF\u2026")) app.open_file_dialog(host, DialogKind::TemplatePdf);
  if (!app.doc.project.template_) return;
  rows::next();
  if (rows::button("Clear")) {
    // Read before the write so the cleared project keeps the template's page size; without one, a
    // blank instance gets the default size.
    const Size kept = size_after_clear(app.template_page_size);
    rows::write_now(app, rows::Reload::Template, [&](Project& p) {
      p.template_.reset();
      p.instance = kept;
    });
  }
}

void template_section(App& app) {
  // Edited as a copy, which reaches the project only through the write below and only when a row
  // changed it.
  TemplateRef copy = *app.doc.project.template_;
  bool changed = false;
  bool typed = false;  // only the column name, typed
  const std::uint64_t pages = page_count_shown(app.template_pages);
  std::uint64_t page = page_shown(copy.page_index, pages);

  rows::note(file_name(copy.path));

  rows::begin("page");
  std::uint64_t shown = page + 1;
  const std::uint64_t first = 1;
  ImGui::SetNextItemWidth(page_field_width);
  // Clamped to 1 through pages, so the field shows the page counting from 1.
  if (ImGui::DragScalar("##page", ImGuiDataType_U64, &shown, 0.25f, &first, &pages, "%llu",
                        ImGuiSliderFlags_AlwaysClamp)) {
    // Back to 0-based; the zero guard keeps the subtraction from wrapping.
    page = shown == 0 ? 0 : shown - 1;
    changed = true;
  }
  platform::note_item("page");
  theme::hover("the page the instance is measured from");
  rows::weak("of " + std::to_string(pages));

  rows::begin("turn");
  changed |= theme::segmented("template-turn", copy.rotate, turns);
  if (copy.rotate == Rotation::R90 || copy.rotate == Rotation::R270)
    rows::wrapped_note("the instance is on its side; blocks keep their places on it");

  // A page source matters only with two or more pages.
  if (pages >= 2) {
    rows::begin("versions");
    int choice = page_source_choice(copy.pages);
    if (theme::segmented("page-source", choice, page_sources)) {
      copy.pages = chosen_page_source(copy.pages, choice);
      changed = true;
    }
    if (auto* column = std::get_if<PageSource::Column>(&copy.pages.kind)) {
      rows::begin();
      ImGui::SetNextItemWidth(column_field_width);
      if (typing_field(app, "##page-column", column->name)) {
        changed = true;
        typed = true;
      }
      platform::note_item("page-column");
      theme::hover("a column holding the page number, counting from 1");
    }
    rows::note(page_source_note(copy.pages, pages, app.template_page_for_record()));
  }

  const auto write = [&](Project& p) {
    p.template_->page_index = page;
    p.template_->pages = copy.pages;
    p.template_->rotate = copy.rotate;
  };
  // Keystrokes in the column name fold into one undo step through commit_typing, but only when the
  // name is the sole change: page and turn must equal the stored ones, and the stored source must
  // already be a column. Otherwise, as when switching to Column, the general commit makes its own
  // step.
  const TemplateRef& stored = *app.doc.project.template_;
  if (typed && page == stored.page_index && copy.rotate == stored.rotate &&
      std::holds_alternative<PageSource::Column>(stored.pages.kind)) {
    app.commit_typing("page-column", typing_time(), write);
    rows::reload(app, rows::Reload::Template);
    app.derived_revision.reset();
    // Returns so the same change is not committed a second time below.
    return;
  }
  rows::commit_section(app, changed, rows::Reload::Template, write);
}

void box_list(App& app, const PageBoxes& boxes, PageBoxKind chosen) {
  const Unit unit = app.display_unit;
  // Lists the boxes the template reports, marking each one the project overrides.
  for (const auto& [kind, rect] : app.page_boxes) {
    const std::string text = page_box_button(kind, page_box_override(boxes, kind).has_value());
    // Pushing the kind as the ID keeps the Selectables distinct even when two of them show the
    // same text.
    ImGui::PushID(int(kind));
    // Sized to its text, so the size label fits after it on the same line.
    if (ImGui::Selectable(text.c_str(), kind == chosen, 0, ImGui::CalcTextSize(text.c_str()))) app.page_box_kind = kind;
    ImGui::PopID();
    platform::note_item("box/" + std::string(page_box_name(kind)));
    rows::weak(length_label(rect.width, unit) + " \u00d7 " + length_label(rect.height, unit));
  }
}

// Two length fields sharing the row's width.
void length_pair(Unit unit, bool& changed, std::string_view a, double& first, std::string_view b, double& second) {
  // Each field gets half of the available width left after the gap between them.
  const float width = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
  ImGui::SetNextItemWidth(width);
  length_field(unit, changed, a, first);
  rows::next();
  ImGui::SetNextItemWidth(width);
  length_field(unit, changed, b, second);
}

void page_boxes_section(App& app) {
  theme::separator();
  theme::section_heading("Page boxes");
  rows::begin();
  rows::checkbox("show and edit", app.show_page_boxes,
                 "draw the boxes on the canvas, and drag them to change them");
  if (!app.show_page_boxes) return;
  // Trim is chosen when nothing is, since the trim box is the instance.
  if (!app.page_box_kind) app.page_box_kind = PageBoxKind::Trim;
  const PageBoxKind kind = *app.page_box_kind;
  // A copy, so the list, the fields and the reset buttons all read one state for this frame.
  const PageBoxes boxes = app.doc.project.template_->boxes;

  box_list(app, boxes, kind);
  std::optional<Rect> fields = page_box_fields(app.page_boxes, kind);
  // Nothing is drawn when the chosen kind is not listed, or without the template's embedding,
  // which the write below needs in order to place the box on the page.
  if (!fields || !app.template_embedding) return;

  rows::space(4);
  bool changed = false;
  rows::begin("on sheet");
  length_pair(app.display_unit, changed, "x", fields->x, "y", fields->y);
  rows::begin("size");
  length_pair(app.display_unit, changed, "w", fields->width, "h", fields->height);

  const bool overridden = page_box_override(boxes, kind).has_value();
  if (any_page_box_override(boxes)) {
    rows::begin();
    // Reset is drawn only when the chosen box is overridden; Reset all is drawn whenever any box
    // is.
    if (overridden && rows::button("Reset", "go back to what the PDF says")) {
      rows::write_now(app, rows::Reload::Template,
                      [&](Project& p) { page_box_override(p.template_->boxes, kind).reset(); });
      // Returns after the write so that fields read from the earlier boxes are not committed over
      // the reset.
      return;
    }
    if (overridden) rows::next();
    if (rows::button("Reset all")) {
      rows::write_now(app, rows::Reload::Template, [](Project& p) { p.template_->boxes = PageBoxes{}; });
      return;
    }
  }
  rows::wrapped_note(
      "Measured from the top-left of the media box. Drag an edge or a corner on the canvas; the trim box is the "
      "instance, so changing it changes what is imposed.");

  // The fields are in media-corner terms: page_box_from_fields restores listed coordinates, and
  // box_on_page maps them through the embedding before they are stored.
  if (!changed) return;
  const Rect on_page = canvas::box_on_page(*app.template_embedding, page_box_from_fields(app.page_boxes, *fields));
  rows::write_now(app, rows::Reload::Template,
                  [&](Project& p) { canvas::set_box(p.template_->boxes, kind, on_page); });
}

// A side not edited keeps its points exactly rather than going through the
// unit and back.
void instance_size_row(App& app) {
  const Project& project = app.doc.project;
  // The project's instance size takes precedence; without it the template's page size is shown,
  // and with neither there is no row.
  const std::optional<Size> size = project.instance ? project.instance : app.template_page_size;
  if (!size) return;
  const bool has_template = project.template_.has_value();
  const Unit unit = app.display_unit;
  double width = shown_length(size->width, unit), height = shown_length(size->height, unit);

  // With a template the size comes from the template, so the fields are disabled and the commit's
  // condition drops any change.
  rows::ScopedGroup group(has_template);
  rows::begin("size");
  const float field_width = pair_field_width(size_field_width, units::suffix(unit));
  ImGui::SetNextItemWidth(field_width);
  const bool width_changed = length_drag("instance-width", width, unit, instance_length);
  rows::next();
  ImGui::TextUnformatted("\u00d7");
  rows::next();
  ImGui::SetNextItemWidth(field_width);
  const bool height_changed = length_drag("instance-height", height, unit, instance_length);
  rows::next();
  const std::string_view suffix = units::suffix(unit);
  ImGui::TextUnformatted(suffix.data(), suffix.data() + suffix.size());

  rows::commit_section(app, (width_changed || height_changed) && !has_template, rows::Reload::None, [&](Project& p) {
    p.instance = Size{width_changed ? stored_length(width, unit) : size->width,
                      height_changed ? stored_length(height, unit) : size->height};
  });
}

void bleed_row(App& app) {
  const Unit unit = app.display_unit;
  double bleed = shown_length(app.doc.project.bleed, unit);
  rows::begin("bleed");
  const bool changed = length_drag("bleed", bleed, unit, bleed_length, {}, std::string(" ").append(units::suffix(unit)));
  // A bleed change reloads nothing, though the commit still resets the derived state.
  rows::commit_section(app, changed, rows::Reload::None, [&](Project& p) { p.bleed = stored_length(bleed, unit); });
}

}  // namespace

// Rows go in this order: file, template details, any load error, page boxes, then size and bleed,
// which are shown with or without a template.
void template_tab(App& app, platform::Host& host) {
  file_row(app, host);
  // template_section dereferences the template, so it runs only when one is set.
  if (app.doc.project.template_) template_section(app);
  if (app.template_error) rows::error_line(*app.template_error);
  if (app.doc.project.template_) page_boxes_section(app);
  instance_size_row(app);
  bleed_row(app);
}

}  // namespace corvane::app
