// The inspector's Images tab: the block as a picture, where its name comes
// from (the block's text or rules on a data column), how it fills the block,
// and which picture the shown record gets.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <vector>

#include "core/image.hpp"
#include "gui/app/images_model.hpp"
#include "gui/app/inspector.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// The widths of the rule-row fields. next_or_wrap uses them to decide whether a field still fits
// on the line.
constexpr float section_space = 6;
constexpr float kind_width = 104;
constexpr float value_width = 104;
constexpr float bound_width = 48;
constexpr float name_width = 96;
constexpr const char* arrow = "→";
constexpr const char* up = "↑";
constexpr const char* cross = "×";

constexpr std::array<theme::Option, 3> fit_segments = {{
    {"Fit", int(ImageFit::Fit)},
    {"Fill", int(ImageFit::Fill)},
    {"Stretch", int(ImageFit::Stretch)},
}};
// Indexed by the fit's integer value in placement_rows, so it must keep the Fit, Fill, Stretch
// order of fit_segments.
constexpr std::array<std::string_view, 3> fit_descriptions = {
    "the whole picture, nothing cropped",
    "fills the block; the overhang is cut",
    "fills the block, proportions and all",
};
constexpr std::array<theme::Option, 3> h_segments = {{
    {"Left", int(HAlign::Left)},
    {"Centre", int(HAlign::Center)},
    {"Right", int(HAlign::Right)},
}};
constexpr std::array<theme::Option, 3> v_segments = {{
    {"Top", int(VAlign::Top)},
    {"Middle", int(VAlign::Middle)},
    {"Bottom", int(VAlign::Bottom)},
}};
constexpr std::array<theme::Option, 2> missing_segments = {{
    {"Leave blank", int(MissingImage::Blank)},
    {"Stop", int(MissingImage::Error)},
}};

// A button noted for the tests under `note`, which may differ from its label
// where the same label stands on many rows. The label is drawn as it is: the
// toolkit would hide whatever follows "##" in a data column's name.
float button_width(std::string_view label) {
  // Measures the same text and padding that `button` draws. Callers pass this to next_or_wrap
  // before drawing, so the wrap decision matches the button's real width.
  const theme::ShownText shown(label);
  return ImGui::CalcTextSize(shown.begin(), shown.end()).x + ImGui::GetStyle().FramePadding.x * 2;
}

// The "##" ID hides the toolkit's own label and takes its ID from `label`. The shown text is then
// drawn by hand at the item's corner plus padding. Where one label repeats, callers push a
// distinct ID first, as field_buttons does with the column index.
bool button(std::string_view label, std::string_view note, std::string_view hover = {}) {
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const theme::ShownText shown(label);
  const ImVec2 text = ImGui::CalcTextSize(shown.begin(), shown.end());
  const std::string id = "##" + std::string(label);
  const bool clicked = ImGui::Button(id.c_str(), {text.x + padding.x * 2, text.y + padding.y * 2});
  const ImVec2 at = ImGui::GetItemRectMin();
  ImGui::GetWindowDrawList()->AddText({at.x + padding.x, at.y + padding.y}, ImGui::GetColorU32(ImGuiCol_Text),
                                      shown.begin(), shown.end());
  platform::note_item(note);
  theme::hover(hover);
  return clicked;
}

// A list entry showing its text as it is, for the same reason.
bool verbatim_selectable(std::string_view text, bool selected) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const theme::ShownText shown(text);
  const ImVec2 size = ImGui::CalcTextSize(shown.begin(), shown.end());
  // Every entry has the ID "##entry", so callers push a distinct ID around each one, as from_row
  // does per column. The text is drawn at the cursor position captured before the selectable moved
  // it.
  const bool clicked = ImGui::Selectable("##entry", selected, ImGuiSelectableFlags_SpanAvailWidth, {size.x, 0});
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), shown.begin(), shown.end());
  return clicked;
}

bool text_field(App& app, const char* id, const char* hint, float width, std::string& text, std::string_view note) {
  ImGui::SetNextItemWidth(width);
  // Goes through typing_field, so a stale toolkit copy is let go and caret moves end the typing
  // step.
  const bool edited = typing_field(app, id, text, hint);
  platform::note_item(note);
  return edited;
}

void dim_text(std::string_view label, std::string_view text) {
  rows::begin(label);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::PushTextWrapPos(0);
  theme::text(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void coloured_text(Rgba colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(colour));
  ImGui::PushTextWrapPos(0);
  theme::text(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void picture_switch(Block& block, bool& changed) {
  rows::begin();
  bool on = block.image.has_value();
  // As with the barcode switch: turning the image on always starts from fresh_picture(), and
  // turning it off drops all picture settings.
  if (!rows::checkbox("image", on, "draw the picture this block's text names, instead of the text")) return;
  if (on) {
    block.image = fresh_picture();
  } else {
    block.image.reset();
  }
  changed = true;
}

void folder_rows(App& app, std::size_t index, ImageRef& picture, bool& changed) {
  rows::begin("folder");
  // "Choose…" only records the block index in image_folder_request. The block itself is not edited
  // this frame.
  if (button("Choose…", "image/Choose…")) app.image_folder_request = index;
  // "Clear" is offered only while a folder is set.
  if (!picture.folder.empty()) {
    rows::next();
    if (button("Clear", "image/Clear")) {
      picture.folder.clear();
      changed = true;
    }
  }
  rows::wrapped_note(folder_text(picture.folder, app.doc.path));
}

// Both entries count as an edit when chosen, also when nothing changes.
void from_row(std::size_t index, ImageRef& picture, const std::vector<std::string>& columns, bool& changed) {
  rows::begin("from");
  ImGui::PushID("image-column");
  ImGui::PushID(int(index));
  // With a custom preview, the closed combo's face is drawn below through BeginComboPreview, which
  // needs the internal header. An empty column means the name comes from the block text.
  if (ImGui::BeginCombo("##from", nullptr, ImGuiComboFlags_CustomPreview)) {
    // The block-text entry is selected while no column is set. Choosing it clears the column.
    if (verbatim_selectable(block_text_choice, picture.column.empty())) {
      picture.column.clear();
      changed = true;
    }
    platform::note_item("from/" + std::string(block_text_choice));
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string label = column_choice(columns[i]);
      ImGui::PushID(int(i));
      // Each column entry is pushed under its own index, and it is selected when it is the column
      // in use.
      if (verbatim_selectable(label, picture.column == columns[i])) {
        picture.column = columns[i];
        changed = true;
      }
      ImGui::PopID();
      platform::note_item("from/" + label);
    }
    ImGui::EndCombo();
  }
  platform::note_item("from");
  if (ImGui::BeginComboPreview()) {
    theme::text(from_text(picture));
    ImGui::EndComboPreview();
  }
  ImGui::PopID();
  ImGui::PopID();
}

// The buttons flow left to right and continue under the label column.
void field_buttons(Block& block, const std::vector<std::string>& columns, bool& changed) {
  rows::begin("fields");
  ImGui::PushID("image-fields");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& column = columns[i];
    // Every button after the first is placed with next_or_wrap at its own measured width, so a
    // long column name starts a new line instead of running past the panel.
    if (i > 0) rows::next_or_wrap(button_width(column));
    ImGui::PushID(int(i));
    // A click replaces the whole block text with the column's placeholder, not just the selection.
    if (button(column, "fields/" + column, "name the file " + placeholder_of(column))) {
      block.text = placeholder_of(column);
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
}

void kind_combo(ImageRule& rule, std::size_t number, bool& rules_changed) {
  ImGui::SetNextItemWidth(kind_width);
  const std::string shown(rule.test.label());
  // All eleven kinds at once: the regular height would hide the last three.
  if (ImGui::BeginCombo("##kind", shown.c_str(), ImGuiComboFlags_HeightLargest)) {
    for (const std::string_view label : Comparison::labels) {
      const std::string text(label);
      // When with_kind yields nothing, the rule keeps its test and nothing counts as changed.
      if (ImGui::Selectable(text.c_str(), label == rule.test.label())) {
        if (auto test = with_kind(rule.test, label)) {
          rule.test = std::move(*test);
          rules_changed = true;
        }
      }
      platform::note_item("rules/" + std::to_string(number) + "/kind/" + text);
    }
    ImGui::EndCombo();
  }
  platform::note_item("rules/" + std::to_string(number) + "/kind");
}

void operand_fields(App& app, Comparison& test, const std::string& prefix, bool& rules_changed) {
  // operands_of decides how many fields follow. The fields edit local copies, so the test is
  // rebuilt only when a field was edited.
  switch (operands_of(test)) {
    case Operands::None: return;
    case Operands::Two: {
      std::string low(test.first_operand());
      std::string high(second_operand(test));
      rows::next_or_wrap(bound_width);
      const bool low_edited = text_field(app, "##from", "from", bound_width, low, prefix + "from");
      rows::next_or_wrap(bound_width);
      const bool high_edited = text_field(app, "##to", "to", bound_width, high, prefix + "to");
      if (low_edited || high_edited) {
        // An edit to either bound rebuilds the test as a Between holding both current values.
        test = Comparison{Comparison::Between{std::move(low), std::move(high)}};
        rules_changed = true;
      }
      return;
    }
    case Operands::One: {
      std::string value(test.first_operand());
      rows::next_or_wrap(value_width);
      if (text_field(app, "##value", "value", value_width, value, prefix + "value")) {
        // with_value keeps the kind of the test and replaces its single operand.
        test = test.with_value(std::move(value));
        rules_changed = true;
      }
      return;
    }
  }
}

void rule_row(App& app, ImageRule& rule, std::size_t i, RuleRequests& requests, bool& rules_changed) {
  // Rules are numbered from 1 in labels and log names, while IDs use the zero-based index.
  const std::size_t number = i + 1;
  const std::string prefix = "rules/" + std::to_string(number) + "/";
  rows::begin(std::to_string(number));
  ImGui::PushID(int(i));
  kind_combo(rule, number, rules_changed);
  operand_fields(app, rule.test, prefix, rules_changed);
  // The arrow stays with the picture name it points to.
  rows::next_or_wrap(ImGui::CalcTextSize(arrow).x + ImGui::GetStyle().ItemSpacing.x + name_width);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(arrow);
  rows::next();
  if (text_field(app, "##picture", "picture", name_width, rule.image, prefix + "picture")) rules_changed = true;
  theme::hover("the file to draw, without its extension if you like");
  // The first rule has no "move up" button. The buttons only record their index in `requests`, and
  // rule_rows applies them after the loop.
  if (i > 0) {
    rows::next_or_wrap(button_width(up));
    if (button(up, prefix + up, "try earlier")) requests.move_up = i;
  }
  rows::next_or_wrap(button_width(cross));
  if (button(cross, prefix + cross, "remove this rule")) requests.remove = i;
  ImGui::PopID();
}

void pattern_check(App& app, const ImageRule& rule, std::size_t i, bool match_case) {
  // Only "matches" tests are checked. A std::string result from pattern_checks is a message shown
  // in the warning colour; any other result shows nothing.
  const auto* matches = std::get_if<Comparison::Matches>(&rule.test.kind);
  if (!matches) return;
  const auto* message = std::get_if<std::string>(&app.pattern_checks.check(matches->pattern, match_case));
  if (!message) return;
  rows::begin();
  coloured_text(Palette::make(app.dark).warning, *message);
  platform::note_item("rules/" + std::to_string(i + 1) + "/pattern");
}

// Moves and removals wait until every rule row is drawn, so that no row's
// widgets change places under the pointer within the frame.
void rule_rows(App& app, std::size_t index, ImageRef& picture, bool& changed) {
  bool rules_changed = false;
  // Taken before this frame's additions and removals. Adding the first rule therefore shows "match
  // case" from the next frame, and removing the last one still shows it this frame.
  const bool had_rules = !picture.rules.empty();
  dim_text("rules", "the first that matches names the picture");
  RuleRequests requests;
  ImGui::PushID("image-rules");
  ImGui::PushID(int(index));
  for (std::size_t i = 0; i < picture.rules.size(); ++i) {
    rule_row(app, picture.rules[i], i, requests, rules_changed);
    pattern_check(app, picture.rules[i], i, picture.match_case);
  }
  // Applied after every row is drawn. A true result means a rule was moved or removed.
  if (apply_rule_requests(picture.rules, requests)) rules_changed = true;

  rows::begin();
  // A new rule is appended after the requests are applied, so it never shifts the indices those
  // requests named.
  if (button("Add rule", "Add rule")) {
    picture.rules.push_back(fresh_rule());
    rules_changed = true;
  }
  if (had_rules) {
    rows::next();
    if (rows::checkbox("match case", picture.match_case, "off, a rule for Gold also matches gold")) {
      rules_changed = true;
    }
  }
  rows::begin("otherwise");
  // The fallback picture name is used when no rule matches. It is edited like the rule fields.
  if (text_field(app, "##otherwise", "nothing", name_width, picture.fallback, "otherwise")) rules_changed = true;
  theme::hover("the picture for a record no rule matched; blank for none");
  ImGui::PopID();
  ImGui::PopID();
  // The rule section keeps its own flag and folds it into `changed` once, at the end.
  if (rules_changed) changed = true;
}

void placement_rows(std::size_t index, ImageRef& picture, bool& changed) {
  rows::begin("fit");
  if (theme::segmented("image-fit", index, picture.fit, fit_segments)) changed = true;
  // The note is indexed by the fit value, in the order of fit_descriptions.
  rows::wrapped_note(fit_descriptions[std::size_t(picture.fit)]);
  // Alignment rows are hidden for Stretch. The stored alignment is left as it was and comes back
  // with the other fits.
  if (picture.fit != ImageFit::Stretch) {
    rows::begin("align");
    if (theme::segmented("image-h", index, picture.align_h, h_segments)) changed = true;
    rows::begin();
    if (theme::segmented("image-v", index, picture.align_v, v_segments)) changed = true;
  }
  rows::space(section_space);
  rows::begin("missing");
  if (theme::segmented("image-missing", index, picture.missing, missing_segments)) changed = true;
}

void report_rows(const App& app, const PictureReport& report) {
  rows::begin("record");
  const Palette palette = Palette::make(app.dark);
  // The record line turns the warning colour when the report flags a warning. The column note
  // appears only when the report names one.
  coloured_text(report.warning ? palette.warning : palette.text, report.record);
  platform::note_item("image/record");
  if (report.column) rows::note(*report.column);
}

}  // namespace

void images_tab(App& app, std::size_t index, Block& block, bool& changed) {
  picture_switch(block, changed);
  if (!block.image) return;

  // Worked out from the block as the frame found it: the rows below may edit
  // the copy, and the next frame shows the outcome.
  app.pattern_checks.begin_frame();
  // Both caches are told that a new frame has begun, the file cache with the toolkit's frame
  // count, before record_picture uses them.
  app.picture_files.begin_frame(std::uint64_t(ImGui::GetFrameCount()));
  const Dataset* dataset = app.dataset ? &*app.dataset : nullptr;
  std::optional<PictureReport> report;
  // Without a loaded dataset, a null pointer is passed. When record_picture finds nothing, no
  // report is made and the record rows are left out.
  if (const auto found =
          record_picture(block, dataset, app.data_preview, app.record, app.pattern_checks, app.picture_files)) {
    report = picture_report(*block.image, *found);
  }

  ImageRef& picture = *block.image;
  folder_rows(app, index, picture, changed);
  rows::space(section_space);
  // The column list is copied from the dataset headers, or left empty without a dataset. It is
  // then shared by the "from" combo and the field buttons.
  const std::vector<std::string> columns = dataset ? dataset->headers : std::vector<std::string>();
  from_row(index, picture, columns, changed);
  // When the name comes from the block text, the placeholder buttons are shown, and only when
  // there are columns to offer. Otherwise the rule rows are shown.
  if (image::by_text(picture)) {
    dim_text("name", "the block's text names the file. An extension is added if the data has none.");
    if (!columns.empty()) field_buttons(block, columns, changed);
  } else {
    rule_rows(app, index, picture, changed);
  }
  rows::space(section_space);
  placement_rows(index, picture, changed);
  rows::space(section_space);
  if (report) report_rows(app, *report);
}

}  // namespace corvane::app
