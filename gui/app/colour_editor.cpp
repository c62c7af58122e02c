/*
 * Draws an ImGui editor for one Color and writes edits straight into the caller's colour. The
 * first row holds the model choice and a colour button, the next holds the channel drag fields
 * with the eyedropper toggle, and below come the "+" button, the swatch chips and the swatch-file
 * buttons. Each call returns whether the colour changed this frame. Save, remove, import, export
 * and pick are only flagged in the ColourEditorReport, and request_from turns that into at most
 * one ColourRequest by a fixed priority. Channels are stored as 0..1 fractions and shown as whole
 * numbers on a 255 or 100 scale, with grey shown as a black-ink percentage.
 */
#include "gui/app/colour_editor.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "gui/app/sidebar_rows.hpp"
#include "gui/colour_management.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

// Pixel sizes of a swatch chip and of the square eyedropper toggle; field_rows reserves
// eyedropper_size at the end of each channel row.
constexpr float chip_width = 18;
constexpr float chip_height = 16;
constexpr float eyedropper_size = 20;

// The values are the ColorSpace enumerators cast to int, so the int that theme::segmented writes
// back converts directly with ColorSpace(model).
const theme::Option model_options[] = {
    {"RGB", int(ColorSpace::Rgb)},
    {"CMYK", int(ColorSpace::Cmyk)},
    {"Grey", int(ColorSpace::Gray)},
};

// The id recorded with platform::note_item for each widget is the editor's id text, a slash and
// the widget's name, e.g. id text "fill" with "eyedropper" gives "fill/eyedropper".
std::string noted(ColourEditorId id, std::string_view what) { return std::string(id.text) + "/" + std::string(what); }

// printf text for a drag field: prefix and suffix around a whole number, with
// a literal percent sign doubled.
std::string drag_format(std::string_view prefix, std::string_view suffix) {
  std::string format(prefix);
  format += "%.0f";
  // Doubling is needed because ImGui uses the whole string as a printf format: prefix "K " and
  // suffix "%" give "K %.0f%%", which displays as "K 40%".
  for (char c : suffix) format += c == '%' ? std::string("%%") : std::string(1, c);
  return format;
}

// A double field dragged at one unit per pixel and clamped to 0..max. min is a named object
// because DragScalar takes its bounds by pointer. Returns true only in a frame in which the value
// was edited.
bool drag_whole(const char* id, double& value, double max, const std::string& format) {
  const double min = 0;
  return ImGui::DragScalar(id, ImGuiDataType_Double, &value, 1.0f, &min, &max, format.c_str());
}

bool model_choice(ColourEditorId id, Color& colour) {
  // The segment starts at the colour's current model. Picking another rewrites the colour in that
  // model through in_model, which converts without clamping.
  int model = int(model_of(colour));
  if (!theme::segmented(id.text, id.block, model, model_options)) return false;
  colour = in_model(colour, ColorSpace(model));
  return true;
}

bool colour_button(ColourEditorId id, Color& colour) {
  // The button shows the colour as the canvas does (rgb_bytes, so CMYK goes through the press
  // profile), as 0..1 floats for ColorEdit3.
  const auto bytes = rgb_bytes(colour);
  float shown[3] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
  // Without alpha, inline numbers or a label, only the swatch button and its picker popup remain;
  // Uint8 and the RGB flags make the picker work in 0..255 RGB.
  const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs |
                                    ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_Uint8 |
                                    ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_InputRGB;
  const bool edited = ImGui::ColorEdit3("##by-eye", shown, flags);
  platform::note_item(noted(id, "by eye"));
  theme::hover("pick by eye; the numbers below are what prints");
  if (!edited) return false;
  std::array<std::uint8_t, 3> picked{};
  // The picker's floats are clamped and rounded back to bytes, e.g. 0.5 gives lround(127.5) = 128.
  // picked_colour then expresses them in the colour's current model, so editing by eye never
  // changes the model.
  for (std::size_t i = 0; i < 3; ++i) picked[i] = std::uint8_t(std::lround(std::clamp(shown[i], 0.0f, 1.0f) * 255));
  colour = picked_colour(picked, model_of(colour));
  return true;
}

bool grey_field(Color::Gray& grey) {
  // Grey is shown inverted as black ink: grey 0.25 shows as K 75, and typing 75 gives 0.25 back.
  double shown = shown_black(grey.g);
  if (!drag_whole("##K", shown, 100, drag_format("K ", "%"))) return false;
  grey.g = grey_from_black(shown);
  return true;
}

// How the channel fields share the rows: as many on a row as show their
// widest number whole, the rows as even as they can be, each field as wide
// as its row allows.
struct FieldRows {
  int per_row = 1;
  float width = 0;
};

// The row is `room` wide and keeps room for the eyedropper after its last
// field; `least` is the width of a field showing its widest number.
FieldRows field_rows(int count, float room, float least) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Worked example with spacing 8 and eyedropper 20: room 300 leaves usable 272. With least 60,
  // fit = int(280 / 68) = 4, so four CMYK fields share one row, each (272 - 24) / 4 = 62 wide.
  const float usable = room - eyedropper_size - spacing;
  // One spacing is added to usable because n fields need only n - 1 gaps. At least one field goes
  // on a row even when none fits.
  const int fit = std::max(1, int((usable + spacing) / (least + spacing)));
  const int rows_needed = (count + fit - 1) / fit;
  // Spreads the fields evenly over the rows needed: 5 fields with 4 fitting need 2 rows and get 3
  // per row (3 + 2) rather than 4 + 1.
  const int per_row = (count + rows_needed - 1) / rows_needed;
  const float width = (usable - spacing * float(per_row - 1)) / float(per_row);
  // The width fills the row minus the gaps. The max with least keeps a lone field on a too-narrow
  // row wide enough for its widest number, so it overflows instead of clipping.
  return {per_row, std::max(width, least)};
}

// The width of a field showing `widest`, the longest text it can show.
float least_field_width(std::string_view widest) {
  // Text width plus the frame padding on both sides, which is how ImGui sizes a frame around text.
  return ImGui::CalcTextSize(widest.data(), widest.data() + widest.size()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// A field's letter and a pointer into the Color alternative being edited; the pointer is only
// valid inside the visit in channel_fields.
struct Channel {
  const char* letter;
  double* value;
};

// The fields, each on a continuation row once its row is full; the
// eyedropper follows the last.
bool channel_row(std::span<const Channel> channels, double scale, std::string_view suffix) {
  // Measured with the letter M for every channel and the largest number on the scale: "M 100%" for
  // CMYK, "M 255" for RGB.
  const std::string widest = std::string("M ") + (scale == 100 ? "100" : "255") + std::string(suffix);
  const FieldRows layout =
      field_rows(int(channels.size()), ImGui::GetContentRegionAvail().x, least_field_width(widest));
  bool changed = false;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // Each multiple of per_row begins a continuation row; any other field after the first
    // continues the current row.
    if (i > 0 && i % std::size_t(layout.per_row) == 0) {
      rows::begin();
    } else if (i > 0) {
      rows::next();
    }
    ImGui::SetNextItemWidth(layout.width);
    // channel_field sits before the || so that every field is still drawn after an earlier one
    // changed.
    changed = channel_field(scale, channels[i].letter, *channels[i].value, suffix) || changed;
  }
  // Leaves the row open so that the eyedropper button drawn by the caller follows the last field.
  rows::next();
  return changed;
}

bool channel_fields(Color& colour) {
  bool changed = false;
  // Dispatches on the colour's alternative. Grey gets one K field, RGB three 0..255 fields, and
  // any other alternative is drawn as four CMYK percentage fields.
  std::visit(
      [&](auto& c) {
        using Kind = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Kind, Color::Gray>) {
          // field_rows with a count of 1 is used only for its width: one field filling the row,
          // less the eyedropper's room.
          ImGui::SetNextItemWidth(field_rows(1, ImGui::GetContentRegionAvail().x, least_field_width("K 100%")).width);
          changed = grey_field(c);
          rows::next();
        } else if constexpr (std::is_same_v<Kind, Color::Rgb>) {
          const Channel channels[] = {{"R", &c.r}, {"G", &c.g}, {"B", &c.b}};
          changed = channel_row(channels, 255, "");
        } else {
          const Channel channels[] = {{"C", &c.c}, {"M", &c.m}, {"Y", &c.y}, {"K", &c.k}};
          changed = channel_row(channels, 100, "%");
        }
      },
      colour.kind);
  return changed;
}

// No installed font holds the eyedropper glyph: a ring with a cross through it.
void draw_eyedropper_icon(ImVec2 min, ImVec2 max) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 centre{(min.x + max.x) / 2, (min.y + max.y) / 2};
  // The radius and the cross's half-length are fractions of the item width, so the cross reaches
  // past the ring: at 20 px the radius is 5.6 and the reach 8.4.
  const float radius = (max.x - min.x) * 0.28f;
  const float reach = (max.x - min.x) * 0.42f;
  // Drawn in the style's text colour so the icon follows the theme.
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  draw->AddCircle(centre, radius, ink, 16, 1.2f);
  draw->AddLine({centre.x - reach, centre.y}, {centre.x + reach, centre.y}, ink, 1.2f);
  draw->AddLine({centre.x, centre.y - reach}, {centre.x, centre.y + reach}, ink, 1.2f);
}

void eyedropper_button(ColourEditorId id, ColourEditorReport& report) {
  // The Selectable shows as selected while this editor's eyedropper is armed. A click only sets
  // report.pick; arming or disarming happens later in carry_out_colour_request.
  if (ImGui::Selectable("##eyedropper", report.picking, 0, {eyedropper_size, eyedropper_size})) report.pick = true;
  platform::note_item(noted(id, "eyedropper"));
  // Drawn after the item, over the Selectable's own rectangle.
  draw_eyedropper_icon(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  theme::hover("pick a colour from the canvas");
}

ImVec4 chip_colour(const Color& colour) {
  const auto bytes = rgb_bytes(colour);
  return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1.0f};
}

// Continues the row when the next item fits before the right edge, else
// starts a new line.
void wrap_before(float width) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The right edge of the content region in screen coordinates. It is compared with where the next
  // item would end after the last item plus spacing; when it would not fit, the next item is left
  // to start a new line.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + spacing + width <= right) rows::next();
}

bool swatch_chips(ColourEditorId id, Color& colour, ColourEditorReport& report) {
  bool changed = false;
  const ImGuiColorEditFlags flags =
      ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop;
  for (std::size_t i = 0; i < report.swatches.size(); ++i) {
    const Swatch& swatch = report.swatches[i];
    // Every chip, the first included, is wrapped against whatever item came before it: the "+"
    // button or the previous chip.
    wrap_before(chip_width);
    // PushID(i) keeps the chips' identical "##chip" labels and popup ids distinct.
    ImGui::PushID(int(i));
    // A click replaces the edited colour with the swatch's colour, model included.
    if (ImGui::ColorButton("##chip", chip_colour(swatch.color), flags, {chip_width, chip_height})) {
      colour = swatch.color;
      changed = true;
    }
    platform::note_item(noted(id, "chip " + std::to_string(i)));
    theme::hover(chip_hover(swatch));
    // Remove only records the index in the report. The chips show a read-only span, so the removal
    // itself is left to the caller.
    if (ImGui::BeginPopupContextItem("##chip-menu")) {
      if (ImGui::Button("Remove")) {
        report.remove = i;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  return changed;
}

void swatch_file_buttons(ColourEditorId id, ColourEditorReport& report) {
  // The load button always shows; the save button only when there is at least one swatch to write.
  rows::begin();
  if (ImGui::Button("Load\xE2\x80\xA6")) report.import = true;
  platform::note_item(noted(id, "Load\xE2\x80\xA6"));
  theme::hover("read swatches from an .ase file");
  if (report.swatches.empty()) return;
  rows::next();
  if (ImGui::Button("Save\xE2\x80\xA6")) report.export_file = true;
  platform::note_item(noted(id, "Save\xE2\x80\xA6"));
  theme::hover("write these swatches to an .ase file");
}

}  // namespace

ColorSpace model_of(const Color& colour) {
  // Anything that is neither Rgb nor Cmyk counts as Gray.
  if (std::holds_alternative<Color::Rgb>(colour.kind)) return ColorSpace::Rgb;
  if (std::holds_alternative<Color::Cmyk>(colour.kind)) return ColorSpace::Cmyk;
  return ColorSpace::Gray;
}

std::string_view model_name(ColorSpace model) {
  switch (model) {
    case ColorSpace::Rgb: return "RGB";
    case ColorSpace::Cmyk: return "CMYK";
    case ColorSpace::Gray: return "Grey";
  }
  // Reached only by a value outside the three enumerators, such as one made by casting an int.
  return "Grey";
}

Color in_model(const Color& colour, ColorSpace model) { return colour.to_space(model); }

std::array<std::uint8_t, 3> rgb_bytes(const Color& colour) { return colour_management::screen_rgb(colour); }

Color picked_colour(std::array<std::uint8_t, 3> rgb, ColorSpace model) {
  // The screen shows CMYK through the press profile: turning its pixels back
  // by the plain formula would give another ink than the one shown.
  if (model == ColorSpace::Cmyk) return Color{colour_management::srgb8_to_cmyk(rgb)};
  // Other models start from plain 0..1 RGB fractions and convert with to_space: bytes (255, 128,
  // 0) become (1.0, 0.502, 0.0) first.
  const Color picked{Color::Rgb{rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0}};
  return picked.to_space(model);
}

// For example 0.5 shows as 128 at scale 255 (127.5 rounds away from zero) and as 50 at scale 100.
double shown_channel(double channel, double scale) { return std::round(channel * scale); }

// Clamped so that any typed value still yields 0..1; shown 128 at scale 255 gives about 0.502.
double channel_from_shown(double shown, double scale) { return std::clamp(shown / scale, 0.0, 1.0); }

// Grey 0.25 shows 75, and grey 1 (white) shows 0.
double shown_black(double grey) { return std::round((1 - grey) * 100); }

double grey_from_black(double shown) { return std::clamp(1 - shown / 100, 0.0, 1.0); }

std::string chip_hover(const Swatch& swatch) {
  return swatch.name + " \xC2\xB7 " + std::string(model_name(model_of(swatch.color)));
}

std::optional<ColourRequest> request_from(const ColourEditorReport& report, Eyedropper target) {
  // Only one request per frame. Checks run in the order save, remove, import, export, pick, so any
  // later flags are dropped. Pick carries the caller's target rather than anything in the report.
  if (report.save) return ColourRequest{ColourRequest::Save{*report.save}};
  if (report.remove) return ColourRequest{ColourRequest::Remove{*report.remove}};
  if (report.import) return ColourRequest{ColourRequest::Import{}};
  if (report.export_file) return ColourRequest{ColourRequest::Export{}};
  if (report.pick) return ColourRequest{ColourRequest::Pick{target}};
  return std::nullopt;
}

bool channel_field(double scale, std::string_view letter, double& channel, std::string_view suffix) {
  // The field works on the rounded shown number, and the stored fraction is overwritten only when
  // the drag reports an edit, so an untouched channel keeps its exact unrounded value.
  double shown = shown_channel(channel, scale);
  // The "##" prefix hides the label; the letter keeps each channel's id distinct within the
  // editor's scope.
  const std::string id = "##" + std::string(letter);
  if (!drag_whole(id.c_str(), shown, scale, drag_format(std::string(letter) + " ", suffix))) return false;
  channel = channel_from_shown(shown, scale);
  return true;
}

bool colour_editor(std::string_view label, ColourEditorId id, Color& colour, ColourEditorReport& report) {
  // Two id scopes, id text then block number, so editors sharing a text for different blocks don't
  // share widget state.
  ImGui::PushID(id.text.data(), id.text.data() + id.text.size());
  ImGui::PushID(int(id.block));
  bool changed = false;

  rows::begin(label);
  // Each widget call comes before its ||, so every widget is drawn even after an earlier one
  // changed the colour.
  changed = model_choice(id, colour) || changed;
  rows::next();
  changed = colour_button(id, colour) || changed;

  rows::begin();
  changed = channel_fields(colour) || changed;
  eyedropper_button(id, report);

  rows::begin("swatches");
  // Records the colour as it stands after any change made by the rows above in this frame.
  if (ImGui::Button("+")) report.save = colour;
  platform::note_item(noted(id, "+"));
  theme::hover("save this colour");
  changed = swatch_chips(id, colour, report) || changed;

  swatch_file_buttons(id, report);
  // These two pops must stay paired with the two pushes at the top; an early return between them
  // would unbalance ImGui's id stack.
  ImGui::PopID();
  ImGui::PopID();
  return changed;
}

}  // namespace corvane::app
