// A multi-line text field whose text the caller styles section by section:
// the toolkit's own multi-line field draws one font and keeps its buffer to
// itself while active, so block text with live colouring needs this one.
//
// Use, once per frame:
//
//   const auto layouter = [&](std::string_view text, float wrap) {
//     rich_text::Job job;  // sections over `text`, wrap_width = wrap
//     ...
//     return job;
//   };
//   const rich_text::FieldResult r = rich_text::field("block-text##3", block.text, layouter, host, 5);
//   if (r.changed) ...;           // `block.text` was edited this frame
//   if (r.cursor) ...;            // caret and anchor while it has the keyboard
//   rich_text::set_cursor("block-text##3", {start, end});  // before the field, to move them
//
// The field fills the available width and `rows` rows of body text; taller
// text scrolls inside it. An edit that would make the text longer than
// `most_bytes` is dropped before the text is laid out, and reported. Its
// caret, selection and scroll live in the toolkit under its id, so each id
// keeps its own. Keys: arrows (Up and Down keep the column), Home and End
// (Ctrl: the whole text), Shift extends, Backspace, Delete, Enter (a line
// feed), Escape (leaves the field), Ctrl+A, and Ctrl+C, Ctrl+X and Ctrl+V
// through the host's clipboard (Command on macOS).
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "gui/rich_text.hpp"

struct ImDrawList;
struct ImFont;

struct ImGuiIO;

namespace corvane::platform {
class Host;
}

namespace corvane::rich_text {

// Characters of the field's text; the selection is [lo(), hi()).
struct CursorRange {
  std::size_t anchor = 0;  // the fixed end
  std::size_t caret = 0;   // the moving end
  std::size_t lo() const { return anchor < caret ? anchor : caret; }
  std::size_t hi() const { return anchor < caret ? caret : anchor; }
  bool operator==(const CursorRange&) const = default;
};

struct FieldResult {
  bool changed = false;               // the text was edited this frame
  std::optional<CursorRange> cursor;  // set while the field has the keyboard
  bool moved = false;                 // the caret or the selection moved without an edit
  // The bytes an edit dropped this frame would have made the text.
  std::optional<std::size_t> refused;
};

// Styles the field's current text for a wrap width.
using Layouter = std::function<Job(std::string_view text, float wrap_width)>;

FieldResult field(std::string_view id, std::string& text, const Layouter& layouter, platform::Host& host,
                  int rows = 5, std::size_t most_bytes = std::numeric_limits<std::size_t>::max());

// Moves the caret and selection of the field `id` in the current window, for
// callers that changed its text or selection from outside (a restyled
// stretch, an inserted placeholder). Characters; clamped to the text when the
// field is next drawn.
void set_cursor(std::string_view id, CursorRange cursor);

// Measures with the toolkit's fonts of the registry behind theme::font (the
// current font without one). Fonts not built yet stand in scaled to the size
// asked for, and `missing_fonts` tells that another frame will draw better.
// Sizes are never built as asked, since each new size builds the whole font
// atlas again (a tenth of a second or more) and grows it until it no longer
// packs: text whose sizes follow the zoom is drawn scaled from one built
// size; text in sizes of its own from the nearest step up of `stepped_size`.
// The smallest of base × 1.25^k (k whole) that is not below `size`: a few
// sizes cover every size a span can have, each drawn at most a quarter smaller
// than it was built, and text in `base` itself is drawn as built.
float stepped_size(float size, float base);

class FontMeasurer final : public Measurer {
public:
  // Every size drawn from `built_size`.
  static FontMeasurer one_size(float built_size);
  // Sizes drawn from the steps around `base`.
  static FontMeasurer steps_from(float base);
  FontMetrics metrics(const Format& format) override;
  float advance(const Format& format, char32_t ch) override;
  // The font to draw `format` with, and the scale from its own size.
  ImFont* font(const Format& format, float& scale);
  bool missing_fonts() const { return missing_; }

private:
  FontMeasurer(std::optional<float> built_size, float step_base) : built_size_(built_size), step_base_(step_base) {}
  float built_size(float asked) const;

  std::optional<float> built_size_;
  float step_base_ = 0;
  std::string family_;
  float size_ = 0;
  ImFont* font_ = nullptr;
  float scale_ = 1;
  bool missing_ = false;
};

// Paints a layout with its origin at the screen point `origin`: backgrounds,
// glyphs in their fonts and colours, underlines; rows outside `clip` (on the
// screen) are skipped. For editors that draw
// laid-out text themselves, as the canvas does.
void draw(ImDrawList& draw_list, const Layout& layout, float origin_x, float origin_y, const Rect& clip,
          FontMeasurer& measurer);

// Typed and pasted text as the editors keep it: line feeds and tabs stay;
// carriage returns and other control characters would be invisible in the
// text and in print.
std::string printable(std::string_view text);

// Takes the characters typed this frame out of the toolkit's queue: their
// printable text, or nothing while a command chord (Ctrl without Alt, or the
// Command key) is held, since those characters belong to the shortcut.
std::string take_typed_text(ImGuiIO& io);

}  // namespace corvane::rich_text
