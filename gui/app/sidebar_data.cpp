// The sidebar's Data tab: the data file, how it is read, what was read, the
// record the editor shows, and the field chips that put a placeholder into
// the selected block.
#include <imgui.h>

#include <string>

#include "gui/app/sidebar_model.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/app/sidebar_tabs.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

constexpr float record_field_width = 40;
constexpr float combo_width = 96;

void file_rows(App& app, platform::Host& host) {
  rows::begin("file");
  if (rows::button("Load CSV\u2026")) app.open_file_dialog(host, DialogKind::DataFile);
  if (app.dataset) {
    rows::next();
    if (rows::button("Reload")) app.load_data();
  }
  if (const auto& path = app.doc.project.data.csv_path) {
    rows::note(file_name(*path));
    theme::hover(*path);
  }
  if (app.data_reading) rows::note("reading\u2026");
  if (app.data_error) rows::error_line(*app.data_error);
}

// One combo box over a table of options; true when another option was picked.
template <class Options, class Value>
bool option_combo(const char* id, const std::string& closed, const Options& options, Value& value) {
  bool changed = false;
  ImGui::SetNextItemWidth(combo_width);
  if (ImGui::BeginCombo(id, closed.c_str())) {
    for (const auto& option : options) {
      const std::string label(option.label);
      if (ImGui::Selectable(label.c_str(), option.value == value) && option.value != value) {
        value = option.value;
        changed = true;
      }
      platform::note_item(std::string(id + 2) + "/" + label);
    }
    ImGui::EndCombo();
  }
  platform::note_item(id + 2);
  return changed;
}

// True when the data was read again: the figures below belong to the old
// load, so the rest of the tab waits for the next frame.
bool reading_rows(App& app) {
  DataConfig copy = app.doc.project.data;
  rows::begin("separator");
  bool changed =
      option_combo("##separator", separator_text(copy.delimiter), separator_options, copy.delimiter);
  if (rows::fits_on_row(rows::label_width + ImGui::GetStyle().ItemSpacing.x + combo_width)) rows::next();
  rows::label_area("encoding");
  rows::next();
  changed |= option_combo("##encoding", std::string(encoding_text(copy.encoding)), encoding_options, copy.encoding);
  return rows::commit_section(app, changed, rows::Reload::Data, [&](Project& p) { p.data = copy; });
}

float checkbox_width(const char* label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
}

void record_row(App& app, std::uint64_t count) {
  rows::begin("record");
  if (rows::button("\u25c0")) app.record = previous_record(app.record);
  rows::next();
  std::int64_t shown = std::int64_t(app.record) + 1;
  const std::int64_t first = 1, last = std::max<std::int64_t>(std::int64_t(count), 1);
  ImGui::SetNextItemWidth(record_field_width);
  if (ImGui::DragScalar("##record", ImGuiDataType_S64, &shown, 0.25f, &first, &last, "%lld",
                       ImGuiSliderFlags_AlwaysClamp))
    app.record = record_for_shown(shown);
  platform::note_item("record");
  rows::next();
  if (rows::button("\u25b6")) app.record = next_record(app.record, count);
  rows::weak("of " + std::to_string(count));
  rows::next_or_wrap(checkbox_width("preview"));
  rows::checkbox("preview", app.data_preview);
}

void insert_field(App& app, const std::string& column) {
  const Block* block = app.selected_block();
  if (!block) {
    app.status = "select a block first";
    return;
  }
  const std::size_t index = *app.selection;
  PlaceholderInsertion inserted = insert_placeholder(block->text, app.text_cursor, column);
  if (app.refuses_text(block->id, inserted.text.size())) return;
  rows::write_now(app, rows::Reload::None, [&](Project& p) { p.blocks[index].text = std::move(inserted.text); });
  app.text_cursor = inserted.caret;
}

// A column name may hold "##", which a toolkit label would cut: the button
// carries a fixed id and the name is painted on it whole.
ImVec2 chip_size(const std::string& name) {
  const theme::ShownText shown(name);
  const ImVec2 text = ImGui::CalcTextSize(shown.begin(), shown.end(), false);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  return {text.x + 2 * padding.x, text.y + 2 * padding.y};
}

bool chip(const std::string& name) {
  const bool clicked = ImGui::Button("##chip", chip_size(name));
  const ImVec2 at = ImGui::GetItemRectMin();
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const theme::ShownText shown(name);
  ImGui::GetWindowDrawList()->AddText({at.x + padding.x, at.y + padding.y}, ImGui::GetColorU32(ImGuiCol_Text),
                                      shown.begin(), shown.end());
  return clicked;
}

// Buttons laid left to right, starting a new line when the next does not fit.
void field_chips(App& app, const std::vector<std::string>& columns) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& column = columns[i];
    if (i > 0) {
      const float width = chip_size(column).x;
      const float after = ImGui::GetItemRectMax().x + style.ItemSpacing.x;
      if (after + width <= right) ImGui::SameLine();
    }
    ImGui::PushID(int(i));
    const bool clicked = chip(column);
    ImGui::PopID();
    platform::note_item("field/" + column);
    theme::hover("insert {{" + column + "}}");
    if (clicked) insert_field(app, column);
  }
}

void fields_row(App& app) {
  rows::space(4);
  rows::begin("fields");
  ImGui::BeginGroup();
  ImGui::TextDisabled("click to insert");
  field_chips(app, app.dataset->headers);
  ImGui::EndGroup();
}

}  // namespace

void data_tab(App& app, platform::Host& host) {
  file_rows(app, host);
  if (!app.dataset) return;
  rows::note(data_summary(app.dataset->records.size(), app.dataset->headers.size(), app.dataset->encoding));
  if (reading_rows(app) || !app.dataset) return;
  record_row(app, app.dataset->records.size());
  fields_row(app);
}

}  // namespace corvane::app
