// The inspector's Barcode tab: the block as a symbol, its settings, and
// whether the shown record's text encodes.
#include <imgui.h>

#include <array>
#include <string>

#include "core/barcode.hpp"
#include "gui/app/barcode_model.hpp"
#include "gui/app/inspector.hpp"
#include "gui/app/number_field.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

constexpr std::array<theme::Option, 4> ec_segments = {{
    {ec_level_texts[0].segment, int(EcLevel::Low)},
    {ec_level_texts[1].segment, int(EcLevel::Medium)},
    {ec_level_texts[2].segment, int(EcLevel::Quartile)},
    {ec_level_texts[3].segment, int(EcLevel::High)},
}};

// Returns without touching the block unless the checkbox was clicked this frame. Turning the box
// on replaces whatever settings there were with fresh_barcode(), so settings are not kept across
// off and on. Turning it off drops them. Either way the click counts as one change.
void barcode_switch(Block& block, bool& changed) {
  rows::begin();
  bool on = block.barcode.has_value();
  if (!rows::checkbox("barcode", on, "draw this block's text as a symbol instead of as type")) return;
  if (on) {
    block.barcode = fresh_barcode();
  } else {
    block.barcode.reset();
  }
  changed = true;
}

// Choosing the current kind again still counts as an edit.
void kind_row(Barcode& settings, std::size_t index, bool& changed) {
  // The "symbology" and block-index IDs keep each block's combo apart, so an open list does not
  // follow the selection to another block.
  rows::begin("kind");
  ImGui::PushID("symbology");
  ImGui::PushID(int(index));
  // The name is held in a std::string because the combo needs a null-terminated preview label.
  const std::string shown(barcode::name(settings.symbology));
  if (ImGui::BeginCombo("##kind", shown.c_str())) {
    for (const Symbology symbology : symbologies) {
      const std::string label(barcode::name(symbology));
      // Each symbology in `symbologies` gets one entry. The current one is drawn selected, and any
      // click writes the choice and raises `changed`.
      if (ImGui::Selectable(label.c_str(), symbology == settings.symbology)) {
        settings.symbology = symbology;
        changed = true;
      }
      platform::note_item("kind/" + label);
    }
    ImGui::EndCombo();
  }
  platform::note_item("kind");
  ImGui::PopID();
  ImGui::PopID();
}

void quiet_row(Barcode& settings, bool& changed) {
  rows::begin("quiet");
  const NumberSpec spec{.speed = 0.5,
                        .min = 0,
                        .max = 30,
                        .prefix = {},
                        .suffix = " modules",
                        .number = "%g",
                        .hover = "clear margin around the symbol, in module widths; scanners need it"};
  // Edits the quiet zone in place: 0 to 30 modules, half a module per drag step.
  if (number_field("quiet", settings.quiet_zone, spec)) changed = true;
}

// Only drawn for QR (see barcode_tab). The note indexes ec_level_texts by the level's integer
// value, so the enum values must match that table's order 0 to 3, as ec_segments does.
void level_rows(Barcode& settings, std::size_t index, bool& changed) {
  rows::begin("recovery");
  if (theme::segmented("ec", index, settings.ec_level, ec_segments)) changed = true;
  rows::note(ec_level_texts[std::size_t(settings.ec_level)].description);
}

void readable_row(Barcode& settings, bool& changed) {
  rows::begin();
  // Only drawn for symbologies other than QR, which take this checkbox in place of the recovery
  // level.
  if (rows::checkbox("print the payload", settings.human_readable,
                     "set in the block's font, under the bars, taking its height from them")) {
    changed = true;
  }
}

// Reads only and never raises `changed`. It passes the dataset when one is loaded, or null, with
// the preview flag and record. It shows a warning only when encode_problem returns text.
void encode_check(const App& app, const Block& block) {
  const auto problem = encode_problem(block, app.dataset ? &*app.dataset : nullptr, app.data_preview, app.record);
  if (!problem) return;
  rows::begin();
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(Palette::make(app.dark).warning));
  ImGui::PushTextWrapPos(0);
  theme::text(*problem);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  platform::note_item("barcode/problem");
}

}  // namespace

// When the switch has just turned the barcode off, the other rows are skipped this frame. When it
// has just turned it on, they show the fresh settings at once. encode_check runs last on the
// edited copy, so its warning already reflects this frame's edits.
void barcode_tab(App& app, std::size_t index, Block& block, bool& changed) {
  barcode_switch(block, changed);
  if (!block.barcode) return;
  Barcode& settings = *block.barcode;
  kind_row(settings, index, changed);
  quiet_row(settings, changed);
  if (settings.symbology == Symbology::Qr) {
    level_rows(settings, index, changed);
  } else {
    readable_row(settings, changed);
  }
  encode_check(app, block);
}

}  // namespace corvane::app
