// The colour editor: one colour edited in place in RGB, CMYK or grey, with a
// colour button, a number field per channel, the eyedropper toggle, the swatch
// library as chips and the swatch-file buttons. It changes only the colour it
// is given; everything else it wants done goes back to its caller in a report,
// which the caller turns into one `ColourRequest` for the frame update.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/model.hpp"
#include "gui/swatches.hpp"

namespace corvane {

// What the eyedropper colours.
enum class PickTarget : std::uint8_t { BlockColour, SpanColour };

// The eyedropper armed for a target of one block.
struct Eyedropper {
  PickTarget target{};
  std::size_t block = 0;
  bool operator==(const Eyedropper&) const = default;
};

// The one request a colour editor's caller leaves for the frame update.
struct ColourRequest {
  struct Save {
    Color color;
  };
  struct Remove {
    std::size_t index = 0;
  };
  struct Import {};
  struct Export {};
  struct Pick {
    Eyedropper eyedropper;
  };
  std::variant<Save, Remove, Import, Export, Pick> kind;
};

// Given to the editor with its outputs cleared, read back right after.
struct ColourEditorReport {
  std::optional<std::size_t> remove;  // the swatch whose "Remove" was clicked
  std::optional<Color> save;          // "+" clicked: the colour to keep
  std::span<const Swatch> swatches;   // shown as chips
  bool picking = false;               // the eyedropper is armed for this editor
  bool pick = false;                  // the eyedropper button was clicked
  bool import = false;                // "Load…"
  bool export_file = false;           // "Save…" (`export` is a keyword)
};

// The editor's widget ids: an id text and the block it edits.
struct ColourEditorId {
  std::string_view text;
  std::size_t block = 0;
};

namespace app {

// The models in the order of the model choice.
ColorSpace model_of(const Color& colour);
std::string_view model_name(ColorSpace model);

// The colour in another model (no clamping).
Color in_model(const Color& colour, ColorSpace model);

// The colour as opaque 8-bit sRGB as the canvas shows it: grey and RGB
// clamped, times 255, rounded half away from zero; CMYK through the press
// profile (colour_management).
std::array<std::uint8_t, 3> rgb_bytes(const Color& colour);

// Red, green and blue picked from the screen, by eye or with the eyedropper,
// expressed in `model`: a CMYK colour is the ink that shows so on screen.
Color picked_colour(std::array<std::uint8_t, 3> rgb, ColorSpace model);

// A channel's shown whole number at `scale` (255 or 100), and the channel a
// typed or dragged number gives back, within 0..1.
double shown_channel(double channel, double scale);
double channel_from_shown(double shown, double scale);

// The grey field shows black ink: grey 0 is "K 100%".
double shown_black(double grey);
double grey_from_black(double shown);

// The chip's hover text: "{name} · {model}".
std::string chip_hover(const Swatch& swatch);

// The caller's reading of a report: save, else remove, else import, else
// export, else pick for the caller's target and block; none when nothing was
// reported.
std::optional<ColourRequest> request_from(const ColourEditorReport& report, Eyedropper target);

// One channel's number field; true when it changed the channel.
bool channel_field(double scale, std::string_view letter, double& channel, std::string_view suffix);

// Draws the editor's four rows; true when the colour changed in this frame.
bool colour_editor(std::string_view label, ColourEditorId id, Color& colour, ColourEditorReport& report);

}  // namespace app

}  // namespace corvane
