// Editing a text block where it stands on the canvas. The editor never works
// on the markup: the block text is split into editing pieces, positions count
// pieces, and every change goes back through the editing model, so tags and
// escapes survive typing. Typing that goes on is one undo step.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "gui/inline_edit.hpp"
#include "gui/rich_text.hpp"

namespace corvane {

struct App;

namespace platform {
class Host;
}

namespace inline_ui {

// Shown-character boundaries of the pieces: b(0) = 0, b(k + 1) = b(k) + the
// characters of piece k; n + 1 entries.
std::vector<std::size_t> boundaries(std::span<const EditPiece> pieces);

// The piece position whose boundary is nearest the shown character `shown`;
// the lower one on a tie.
std::size_t nearest_position(std::span<const std::size_t> bounds, std::size_t shown);

// The first piece position whose source starts at or after the character
// `source` of the block text; n when none does.
std::size_t position_of_source(std::span<const EditPiece> pieces, std::size_t source);

// The selection of pieces [lo, hi) in characters of the block text, for the
// inspector and the eyedropper to see what the canvas has selected.
std::pair<std::size_t, std::size_t> source_selection(std::span<const EditPiece> pieces, std::size_t lo,
                                                     std::size_t hi);

// A piece's face as the toolkit has it: its family, and the face's height
// from descender to ascender in em, since the toolkit sizes a face by that
// height rather than by its em (1 when the face is not known).
struct ToolkitFace {
  std::string family;
  double height = 1;
};

// How one piece is drawn at `zoom`, in `face` (resolved by the caller, who
// knows the fonts); a placeholder sits on `field_background`.
rich_text::Format piece_format(const EditPiece& piece, const Block& block, float zoom, ToolkitFace face,
                               Rgba field_background);

// The screen y where the text starts in a block rectangle: text taller than
// the block starts at its top edge whatever the vertical alignment.
float text_top(VAlign align, float top, float height, float text_height);

// How far text `text_height` high is moved up inside a block `height` high:
// the least change from `scroll` that shows the caret's row, from `row_top`
// to `row_bottom` below the text's top, whole (a row taller than the block
// shows its top), and never past the text's ends, so text that fits stays put.
float scroll_to_row(float scroll, float row_top, float row_bottom, float height, float text_height);

// The caret's line (`caret`, of no width) as drawn `width` wide: moved within
// the block's rectangle `box` and cut to it, so that spaces past the end of
// a row or a row taller than the block never put it outside.
rich_text::Rect caret_within(const rich_text::Rect& caret, const rich_text::Rect& box, float width);

// One frame's edits of a block text: each edit works on the text the previous
// one left, with the caret placed where that edit put it.
class Editing {
public:
  Editing(std::string text, std::size_t caret, std::size_t anchor, std::optional<std::size_t> pending_caret);

  const std::string& text() const { return text_; }
  const std::vector<EditPiece>& pieces() const { return pieces_; }
  std::size_t size() const { return pieces_.size(); }
  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  std::size_t lo() const { return std::min(caret_, anchor_); }
  std::size_t hi() const { return std::max(caret_, anchor_); }
  // Where the last edit left the caret, in characters of the new text.
  std::optional<std::size_t> pending_caret() const { return pending_; }
  bool changed() const { return changed_; }
  // The bytes an edit dropped this frame would have made the text: more than
  // a block may hold.
  std::optional<std::size_t> refused() const { return refused_; }

  // Moves the caret; without `extend` the anchor follows it.
  void move(std::size_t caret, bool extend);
  void select_all();
  // Replaces the selection (an empty one: inserts at the caret).
  void insert(std::string_view shown);
  // Typed characters go in one at a time, as they were typed: "{{" typed in
  // one frame then opens a placeholder as it does typed a frame apart,
  // where a pasted "{{" stays text.
  void type(std::string_view typed);
  // Backspace (`forward` false) or Delete: the selection, else one piece.
  void erase(bool forward);
  // The shown text of the selected pieces.
  std::string selected() const;

private:
  void replace(std::size_t a, std::size_t b, std::string_view shown);

  std::string text_;
  std::vector<EditPiece> pieces_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::optional<std::size_t> pending_;
  bool changed_ = false;
  std::optional<std::size_t> refused_;
};

// One frame of the in-place editor on the instance view, after the canvas's
// interaction; does nothing unless a block is edited in place.
void show(App& app, platform::Host& host);

}  // namespace inline_ui

}  // namespace corvane
