// The editor's look, light and dark, turned into the toolkit's style, and the
// small widgets the panels share: section heading, separator and segmented
// choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

struct ImFont;
struct ImVec4;

namespace corvane {

namespace platform {
class Fonts;
}

// 8-bit colour with straight (not premultiplied) alpha, as the toolkit's
// OpenGL backend blends it.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// The editor's colour table; made where needed from the appearance, never stored.
struct Palette {
  Rgba panel;           // panels, windows, non-interactive frames, the top bar
  Rgba field;           // text fields and other sunken areas
  Rgba border;          // window outline, non-interactive frames, separators
  Rgba control;         // a control at rest
  Rgba control_hover;   // a hovered control
  Rgba control_active;  // a pressed control, an open menu or combo box
  Rgba control_border;  // outline of controls
  Rgba text;
  Rgba dim_text;    // hints, row labels, paths, list bullets
  Rgba faint_text;  // section headings, tags in the block-text field
  Rgba accent;      // selection, links, text cursor, chosen segment, export button
  Rgba on_accent;   // text on the accent colour
  Rgba warning;
  Rgba error;
  bool dark = false;

  static Palette make(bool dark);
  bool operator==(const Palette&) const = default;
};

namespace theme {

// The text styles of the interface and the font each is drawn in.
enum class TextStyle { Small, Body, Button, Heading, Monospace };
struct TextStyleFont {
  TextStyle style;
  std::string_view family;  // a family of platform::Fonts
  float size;               // points
};
inline constexpr TextStyleFont text_styles[] = {
    {TextStyle::Small, "proportional", 10},  {TextStyle::Body, "proportional", 13},
    {TextStyle::Button, "proportional", 13}, {TextStyle::Heading, "proportional", 13},
    {TextStyle::Monospace, "monospace", 12},
};

// `colour` faded by `factor` in straight alpha: the same colour with its alpha
// scaled (each product plus 0.5, truncated, capped at 255). Blended, it gives
// what the colour's premultiplied value times `factor` gives: the dark accent
// faded by 0.45 is (10,132,255) at alpha 115, premultiplied (5,59,115,115).
Rgba faded(Rgba colour, double factor);

// Replaces the toolkit style of the current context by the palette's, and
// makes the palette's appearance the one the widgets below draw in.
void apply(const Palette& palette);

// A palette colour as the toolkit takes it.
ImVec4 vec4(Rgba colour);
// The current style's selection fill, straight alpha.
Rgba selection_fill();
// The appearance of the last apply (dark before any).
bool current_dark();

// The registry the widgets take their fonts from (the host's; null: the
// toolkit's current font). The toolkit context it serves must outlive its use.
void use_fonts(platform::Fonts* fonts);
ImFont* font(TextStyle style);
ImFont* font(std::string_view family, float size);

// Texts as the interface draws them. A name, path, column or message from a
// project or data file can run to any length, while the toolkit draws four
// vertices a character into draw lists numbered in 16 bits, and a wrapped
// text draws all its lines, seen or not: one of 16,384 characters overflowed
// its window's list. A text is drawn up to `shown_characters` characters and
// then ends in "…"; the value itself stays whole.
inline constexpr std::size_t shown_characters = 10'000;

// `text` as drawn: itself up to shown_characters characters, else its first
// shown_characters - 1 characters and "…". Holds a view of `text`, which must
// outlive it, or the shortened copy.
class ShownText {
public:
  explicit ShownText(std::string_view text);
  std::string_view view() const { return cut_.empty() ? whole_ : std::string_view(cut_); }
  const char* begin() const { return view().data(); }
  const char* end() const { return begin() + view().size(); }
  // For the toolkit's calls that take a C string.
  std::string str() const { return std::string(view()); }

private:
  std::string_view whole_;
  std::string cut_;
};

// A text from outside the editor, shown as ShownText bounds it.
void text(std::string_view text);
// The hover text of the last item, bounded the same way.
void hover(std::string_view text);

// The heading's text: full Unicode upper case ("ß" reads "SS").
std::string heading_text(std::string_view text);
// A heading at the top of a panel section.
void section_heading(std::string_view text);
// A full-width rule between panel sections.
void separator();

struct Option {
  std::string_view label;
  int value;
};
// Two to four adjacent segments, the one equal to `value` highlighted; a click
// on another stores its value. True when this call stored a new value. Each
// segment is noted for the tests as "{salt}/{label}".
bool segmented(std::string_view salt, int& value, std::span<const Option> options);
// The same, for a control repeated per block.
bool segmented(std::string_view salt, std::size_t block, int& value, std::span<const Option> options);
// The least width the segments narrow to in a narrow panel.
float segmented_min_width(std::span<const Option> options);

// `text` shortened with an ellipsis to `width` in the current font.
std::string shortened(std::string_view text, float width);
// A label of one line at most `width` wide: shortened with an ellipsis when
// the text is wider, the whole text then in a tooltip. True when shortened.
bool shortened_label(std::string_view text, float width);
// A tooltip that wraps a long text rather than run off the screen.
void wrapped_tooltip(std::string_view text);

// For a field of an enumeration whose options carry its values as ints.
template <class Enum>
  requires std::is_enum_v<Enum>
bool segmented(std::string_view salt, Enum& value, std::span<const Option> options) {
  int chosen = int(value);
  const bool changed = segmented(salt, chosen, options);
  value = Enum(chosen);
  return changed;
}
template <class Enum>
  requires std::is_enum_v<Enum>
bool segmented(std::string_view salt, std::size_t block, Enum& value, std::span<const Option> options) {
  int chosen = int(value);
  const bool changed = segmented(salt, block, chosen, options);
  value = Enum(chosen);
  return changed;
}

}  // namespace theme

}  // namespace corvane
