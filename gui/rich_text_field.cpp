/*
 * Runs an editable rich text field in Dear ImGui that edits the caller's string in place. Each
 * frame it loads the field's cursor from window storage, lays the text out through the caller's
 * Layouter, applies the mouse and keys, scrolls to the caret, and draws selection, glyphs and
 * caret inside a child window. Editing holds the text, the loaded State and the current Layout for
 * that frame and lays out again after every change, so later keys in the same frame see the new
 * text. FontMeasurer answers rich_text's measurements from theme fonts, snapping sizes to steps
 * and keeping the last font it chose, and draw_laid_out serves both the field and the public draw.
 */
#include "gui/rich_text_field.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utf8.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/host.hpp"
#include "gui/platform/input.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::rich_text {

// Keeps line feeds, tabs and code points from space upward except DEL, so other control characters
// that are typed or pasted never reach the text.
std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t ch = utf8::next(text, pos);
    if (ch == U'\n' || ch == U'\t' || (ch >= 0x20 && ch != 0x7F)) utf8::append(out, ch);
  }
  return out;
}

// With Ctrl held without Alt, or Super held where Super is the command modifier, the characters
// are shortcut presses and are dropped; Ctrl and Alt together still type. The queue is emptied in
// every case, so no other item receives the same characters.
std::string take_typed_text(ImGuiIO& io) {
  std::string typed;
  if (!(io.KeyCtrl && !io.KeyAlt) && !(platform::ModCommand == platform::ModSuper && io.KeySuper)) {
    for (const ImWchar ch : io.InputQueueCharacters) utf8::append(typed, char32_t(ch));
    typed = printable(typed);
  }
  io.InputQueueCharacters.resize(0);
  return typed;
}

namespace {

constexpr float caret_width = 1.5f;
constexpr double selection_opacity = 0.3;

// The field's own state, kept in its window's storage under keys derived
// from its id; the storage holds only ints and floats.
struct State {
  CursorRange cursor;
  float preferred_x = std::numeric_limits<float>::quiet_NaN();  // the column Up and Down keep
  bool dragging = false;
};

ImGuiID key_of(ImGuiID id, const char* name) { return ImHashStr(name, 0, id); }

// Negative stored ints come back as 0, and keys never stored read as 0, NaN and false, which is
// the state of a fresh field with no kept column.
State load(ImGuiStorage& storage, ImGuiID id) {
  State state;
  state.cursor.anchor = std::size_t(std::max(0, storage.GetInt(key_of(id, "anchor"))));
  state.cursor.caret = std::size_t(std::max(0, storage.GetInt(key_of(id, "caret"))));
  state.preferred_x = storage.GetFloat(key_of(id, "column"), std::numeric_limits<float>::quiet_NaN());
  state.dragging = storage.GetBool(key_of(id, "dragging"));
  return state;
}

void store(ImGuiStorage& storage, ImGuiID id, const State& state) {
  storage.SetInt(key_of(id, "anchor"), int(state.cursor.anchor));
  storage.SetInt(key_of(id, "caret"), int(state.cursor.caret));
  storage.SetFloat(key_of(id, "column"), state.preferred_x);
  storage.SetBool(key_of(id, "dragging"), state.dragging);
}

// Converts a code point index to a byte offset by calling utf8::next index times, stopping at the
// end, so an index past the text gives text.size().
std::size_t byte_at(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < index && pos < text.size(); ++i) utf8::next(text, pos);
  return pos;
}

ImU32 colour(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool pressed(int glfw_key) { return ImGui::IsKeyPressed(glfw_key, true); }

// One frame's editing: the text, the cursor over it, and its layout, made
// again after every change of the text.
class Editing {
public:
  Editing(std::string& text, std::size_t most_bytes, const Layouter& layouter, float wrap, FontMeasurer& measurer,
          State& state)
      : text_(text), most_bytes_(most_bytes), layouter_(layouter), wrap_(wrap), measurer_(measurer), state_(state) {
    // The cursor is clamped after the first layout because the text may have changed since an
    // earlier frame stored the cursor.
    relayout();
    const std::size_t length = layout_.size();
    state_.cursor.anchor = std::min(state_.cursor.anchor, length);
    state_.cursor.caret = std::min(state_.cursor.caret, length);
  }

  const Layout& layout() const { return layout_; }
  CursorRange& cursor() { return state_.cursor; }
  bool changed() const { return changed_; }
  std::optional<std::size_t> refused() const { return refused_; }

  void move_to(std::size_t caret, bool extend) {
    state_.cursor.caret = std::min(caret, layout_.size());
    if (!extend) state_.cursor.anchor = state_.cursor.caret;
    // Every move forgets the kept column; row_step sets it again after its move.
    state_.preferred_x = std::numeric_limits<float>::quiet_NaN();
  }

  void step(int direction, bool extend) {
    CursorRange& c = state_.cursor;
    // Without Shift, Left and Right over a selection collapse it to that side's edge instead of
    // stepping.
    if (!extend && c.lo() < c.hi()) return move_to(direction < 0 ? c.lo() : c.hi(), false);
    if (direction < 0) return move_to(c.caret == 0 ? 0 : c.caret - 1, extend);
    move_to(c.caret + 1, extend);
  }

  void row_step(int rows, bool extend) {
    // The first Up or Down takes the caret's x; later ones reuse it, so passing through a short
    // row does not lose the original column.
    const float x = std::isnan(state_.preferred_x) ? caret_rect(layout_, state_.cursor.caret).x : state_.preferred_x;
    move_to(vertical(layout_, state_.cursor.caret, rows, x), extend);
    state_.preferred_x = x;
  }

  void row_edge(bool end, bool extend) {
    const std::size_t caret = state_.cursor.caret;
    move_to(end ? row_last(layout_, caret) : row_first(layout_, caret), extend);
  }

  void select_all() {
    state_.cursor = {0, layout_.size()};
    state_.preferred_x = std::numeric_limits<float>::quiet_NaN();
  }

  std::string selected() const {
    const std::size_t from = byte_at(text_, state_.cursor.lo());
    return text_.substr(from, byte_at(text_, state_.cursor.hi()) - from);
  }

  void replace_selection(std::string_view with) {
    const std::size_t lo = state_.cursor.lo();
    const std::size_t from = byte_at(text_, lo);
    const std::size_t to = byte_at(text_, state_.cursor.hi());
    // With nothing selected and nothing to insert, the text and changed_ stay untouched.
    if (from == to && with.empty()) return;
    // Refused before the text is laid out: a long paste would take the
    // frame's time and memory many times its size.
    if (const std::size_t bytes = text_.size() - (to - from) + with.size(); bytes > most_bytes_) {
      // A refused edit records the size the text would have reached and leaves the text and cursor
      // as they were.
      refused_ = bytes;
      return;
    }
    text_.replace(from, to - from, with);
    changed_ = true;
    relayout();
    // The caret lands after the inserted text, counted in code points: typing "é" at 4 puts it at
    // 5 although two bytes went in.
    move_to(lo + utf8::length(with), false);
  }

  // Backspace and Delete: the selection, else one character on that side.
  void erase(bool forward) {
    CursorRange& c = state_.cursor;
    if (c.lo() == c.hi()) {
      if (forward ? c.caret >= layout_.size() : c.caret == 0) return;
      // With no selection the anchor moves one character to that side, so the replacement removes
      // just that character.
      c.anchor = forward ? c.caret + 1 : c.caret - 1;
    }
    replace_selection("");
  }

private:
  void relayout() { layout_ = rich_text::layout(layouter_(text_, wrap_), measurer_); }

  std::string& text_;
  std::size_t most_bytes_;
  const Layouter& layouter_;
  float wrap_;
  FontMeasurer& measurer_;
  State& state_;
  Layout layout_;
  bool changed_ = false;
  std::optional<std::size_t> refused_;
};

void take_keys(Editing& editing, platform::Host& host, bool& leave) {
  ImGuiIO& io = ImGui::GetIO();
  const bool shift = io.KeyShift;
  const bool command = platform::command_held(io);

  // Typed text goes in before the keys, so keys pressed in the same frame act on the text it
  // produced.
  if (const std::string typed = take_typed_text(io); !typed.empty()) editing.replace_selection(typed);

  if (pressed(GLFW_KEY_LEFT)) editing.step(-1, shift);
  if (pressed(GLFW_KEY_RIGHT)) editing.step(1, shift);
  if (pressed(GLFW_KEY_UP)) editing.row_step(-1, shift);
  if (pressed(GLFW_KEY_DOWN)) editing.row_step(1, shift);
  // With the command modifier, Home and End go to the start and end of the whole text; without it,
  // to the start and end of the caret's row.
  if (pressed(GLFW_KEY_HOME)) command ? editing.move_to(0, shift) : editing.row_edge(false, shift);
  if (pressed(GLFW_KEY_END)) command ? editing.move_to(editing.layout().size(), shift) : editing.row_edge(true, shift);
  if (pressed(GLFW_KEY_BACKSPACE)) editing.erase(false);
  if (pressed(GLFW_KEY_DELETE)) editing.erase(true);
  if (pressed(GLFW_KEY_ENTER) || pressed(GLFW_KEY_KP_ENTER)) editing.replace_selection("\n");
  if (pressed(GLFW_KEY_ESCAPE)) leave = true;
  if (!command) return;
  if (pressed(GLFW_KEY_A)) editing.select_all();
  // Cut copies first and then removes the selection; an empty selection leaves the clipboard
  // alone.
  if (pressed(GLFW_KEY_C) || pressed(GLFW_KEY_X)) {
    const std::string selected = editing.selected();
    if (!selected.empty()) host.set_clipboard(selected);
    if (pressed(GLFW_KEY_X)) editing.replace_selection("");
  }
  // Clipboard bytes are decoded leniently and filtered like typing, so line feeds and tabs survive
  // a paste.
  if (pressed(GLFW_KEY_V)) editing.replace_selection(printable(utf8::lossy(host.clipboard())));
}

void draw_laid_out(ImDrawList& draw, const Layout& layout, ImVec2 origin, const ImRect& clip, FontMeasurer& measurer) {
  for (const Row& row : layout.rows) {
    // Rows wholly above or below the clip are skipped, judged by the row's own y and height.
    if (origin.y + row.y > clip.Max.y || origin.y + row.y + row.height < clip.Min.y) continue;
    for (std::size_t i = row.start; i < row.end; ++i) {
      const Glyph& glyph = layout.glyphs[i];
      const Format& format = layout.formats[glyph.format];
      const ImVec2 top_left(origin.x + glyph.x, origin.y + row.y);
      // Backgrounds span the full row height, so neighbouring glyphs in one format join into a
      // single band.
      if (format.background.a > 0)
        draw.AddRectFilled(top_left, ImVec2(top_left.x + glyph.advance, top_left.y + row.height),
                           colour(format.background));
      if (glyph.ch == U'\n' || glyph.ch == U' ' || glyph.ch == U'\t') continue;
      float scale = 1;
      ImFont* font = measurer.font(format, scale);
      // Code points beyond 0xFFFF are drawn as the replacement character, which is also what
      // advance measured for them.
      const ImWchar shown = glyph.ch > 0xFFFF ? ImWchar(utf8::replacement) : ImWchar(glyph.ch);
      const platform::FontTexture texture(draw, font);
      // Drawn at format.size from the glyph's own top, which layout placed so that its baseline
      // meets the row's.
      font->RenderChar(&draw, format.size, ImVec2(top_left.x, origin.y + glyph.y), colour(format.colour), shown);
    }
    // A second pass draws the underlines after every glyph of the row, so no later glyph covers
    // them.
    for (std::size_t i = row.start; i < row.end; ++i) {
      const Glyph& glyph = layout.glyphs[i];
      const Format& format = layout.formats[glyph.format];
      if (format.underline <= 0 || glyph.ch == U'\n') continue;
      // The stroke sits below the baseline by a tenth of the size, at least 1: 1.3 for size 13 and
      // 1 for size 8.
      const float y = origin.y + row.y + row.ascent + std::max(1.0f, format.size * 0.1f);
      draw.AddLine(ImVec2(origin.x + glyph.x, y), ImVec2(origin.x + glyph.right(), y), colour(format.colour),
                   format.underline);
    }
  }
}

void scroll_to_caret(ImGuiWindow& child, const Layout& layout, std::size_t caret) {
  const Rect rect = caret_rect(layout, caret);
  // Scroll and the caret rectangle share content coordinates measured from the padded origin, so
  // the visible band is the inner height less both paddings; the view moves only as far as needed
  // to show the caret.
  const float visible = child.InnerRect.GetHeight() - 2 * child.WindowPadding.y;
  if (rect.y < child.Scroll.y) ImGui::SetScrollY(rect.y);
  else if (rect.y + rect.height > child.Scroll.y + visible) ImGui::SetScrollY(rect.y + rect.height - visible);
}

}  // namespace

FieldResult field(std::string_view id_text, std::string& text, const Layouter& layouter, platform::Host& host,
                  int rows, std::size_t most_bytes) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return {};
  const std::string label(id_text);
  const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
  const ImGuiStyle& style = ImGui::GetStyle();

  // Field height is counted in Body rows: the last text style entry marked Body sets the size, and
  // font sizes are snapped to steps from it.
  Format body;
  for (const theme::TextStyleFont& entry : theme::text_styles)
    if (entry.style == theme::TextStyle::Body) body.size = entry.size;
  FontMeasurer measurer = FontMeasurer::steps_from(body.size);
  const float row_height = measurer.metrics(body).height;
  const ImVec2 size(std::max(1.0f, ImGui::GetContentRegionAvail().x), rows * row_height + 2 * style.FramePadding.y);
  const ImRect frame(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y));
  // The frame is the item for focus and the item log; the child window that
  // scrolls the text is then placed over it, as the toolkit's own field does.
  const ImVec2 start = window->DC.CursorPos;
  ImGui::ItemSize(frame, style.FramePadding.y);
  if (!ImGui::ItemAdd(frame, id)) return {};
  platform::note_item(label);
  // Moves the cursor back to the frame's top left so the child window covers the area ItemSize
  // reserved.
  window->DC.CursorPos = start;
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  State state = load(storage, id);

  ImGui::PushStyleColor(ImGuiCol_ChildBg, style.Colors[ImGuiCol_FrameBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.FramePadding);
  const bool visible = ImGui::BeginChildEx(label.c_str(), id, size, true, ImGuiWindowFlags_NoMove);
  // The style values are read when the child begins, so they can be popped at once.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  FieldResult result;
  if (!visible) {
    // EndChild must still match BeginChildEx when nothing is shown.
    ImGui::EndChild();
    return result;
  }
  ImGuiWindow& child = *ImGui::GetCurrentWindow();
  // This screen position already includes the child's scroll, so a layout coordinate plus origin
  // is a screen coordinate.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  Editing editing(text, most_bytes, layouter, wrap, measurer, state);
  // The cursor is taken after the constructor's clamp, so a shorter text alone does not count as a
  // move.
  const CursorRange before = state.cursor;

  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::ItemHoverable(frame, id);
  if (hovered) host.set_cursor(platform::Cursor::Text);
  const auto pointer_index = [&] { return index_at(editing.layout(), io.MousePos.x - origin.x, io.MousePos.y - origin.y); };
  if (hovered && io.MouseClicked[0]) {
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    editing.move_to(pointer_index(), io.KeyShift);
    if (io.MouseDoubleClicked[0]) {
      // A double click selects the word at the click and starts no drag, so moving the held
      // pointer keeps that word selected.
      const auto [first, last] = word_at(editing.layout(), state.cursor.caret);
      state.cursor = {first, last};
    }
    state.dragging = !io.MouseDoubleClicked[0];
  } else if (g.ActiveId == id && io.MouseClicked[0]) {
    ImGui::ClearActiveID();
  }
  if (!io.MouseDown[0]) state.dragging = false;

  bool leave = false;
  if (g.ActiveId == id) {
    ImGui::KeepAliveID(id);
    // Dragging extends the selection from the next frame on, since the click's own frame already
    // placed the caret.
    if (state.dragging && !io.MouseClicked[0]) editing.move_to(pointer_index(), true);
    // As the toolkit's own field does: other items stay clickable while no
    // drag is under way, arrows and Escape stay with the field, and Delete
    // and Backspace are known to be typing (so they delete no block).
    g.ActiveIdAllowOverlap = !io.MouseDown[0];
    ImGui::SetActiveIdUsingNavAndKeys();
    // Keeps io.WantTextInput set on the next frame while the field stays active.
    g.WantTextInputNextFrame = 1;
    take_keys(editing, host, leave);
    result.cursor = state.cursor;
  }
  // Scrolling follows only a move or an edit, so the user can scroll away from a still caret.
  if (!(state.cursor == before) || editing.changed()) scroll_to_caret(child, editing.layout(), state.cursor.caret);

  ImDrawList& draw = *child.DrawList;
  const Layout& laid = editing.layout();
  const Palette palette = Palette::make(theme::current_dark());
  // The selection is drawn before the glyphs, so the text stays on top of it.
  if (state.cursor.lo() < state.cursor.hi()) {
    for (const Rect& rect : selection_rects(laid, state.cursor.lo(), state.cursor.hi()))
      draw.AddRectFilled(ImVec2(origin.x + rect.x, origin.y + rect.y),
                         ImVec2(origin.x + rect.x + rect.width, origin.y + rect.y + rect.height),
                         colour(theme::faded(palette.accent, selection_opacity)));
  }
  draw_laid_out(draw, laid, origin, child.ClipRect, measurer);
  if (g.ActiveId == id) {
    const Rect caret = caret_rect(laid, state.cursor.caret);
    draw.AddLine(ImVec2(origin.x + caret.x, origin.y + caret.y),
                 ImVec2(origin.x + caret.x, origin.y + caret.y + caret.height), colour(palette.accent), caret_width);
  }
  // The Dummy gives the child its content size, which lets it scroll over text taller than the
  // field.
  ImGui::Dummy(ImVec2(std::max(laid.width, 1.0f), laid.height));
  ImGui::EndChild();

  // Escape deactivates the field only after the child has ended.
  if (leave) ImGui::ClearActiveID();
  // When the measurer met a font that was not built at its snapped size, another frame is
  // requested.
  if (measurer.missing_fonts()) host.request_repaint();
  store(storage, id, state);
  result.changed = editing.changed();
  result.refused = editing.refused();
  // moved reports only cursor changes that came without a text change.
  result.moved = !result.changed && !(state.cursor == before);
  return result;
}

// Derives the id from the current window the same way field does, so it must run in the same
// window and id stack as the field. The stored cursor is clamped when the field next runs, and the
// kept column is cleared.
void set_cursor(std::string_view id, CursorRange cursor) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID item = window->GetID(id.data(), id.data() + id.size());
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  State state = load(storage, item);
  state.cursor = cursor;
  state.preferred_x = std::numeric_limits<float>::quiet_NaN();
  store(storage, item, state);
}

void draw(ImDrawList& draw_list, const Layout& layout, float origin_x, float origin_y, const Rect& clip,
          FontMeasurer& measurer) {
  const ImRect screen_clip(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
  draw_laid_out(draw_list, layout, ImVec2(origin_x, origin_y), screen_clip, measurer);
}

// Snaps a font size up to base × 1.25^n. Base 13 and size 20 give log(20/13)/log(1.25) ≈ 1.93, so
// n = 2 and the result is 20.3125; size 10 gives n = −1 and 10.4. A size or base that is not
// positive, or is NaN, comes back unchanged.
float stepped_size(float size, float base) {
  if (!(size > 0) || !(base > 0)) return size;
  constexpr float step = 1.25f;
  // Rounded first, so that a size a hair above a step from the float
  // arithmetic of its factor takes that step.
  const float steps = std::ceil(std::round(std::log(size / base) / std::log(step) * 1e4f) / 1e4f);
  return base * std::pow(step, steps);
}

// A step base of 0 is never read here, because built_size_ is set.
FontMeasurer FontMeasurer::one_size(float built_size) { return FontMeasurer(built_size, 0); }

FontMeasurer FontMeasurer::steps_from(float base) { return FontMeasurer(std::nullopt, base); }

float FontMeasurer::built_size(float asked) const {
  if (built_size_) return *built_size_;
  return stepped_size(asked, step_base_);
}

ImFont* FontMeasurer::font(const Format& format, float& scale) {
  const std::string_view family = format.family.empty() ? platform::proportional : std::string_view(format.family);
  // Only a change of family or size looks the font up again, so a run of characters in one format
  // reuses the cached font and scale.
  if (!font_ || family != family_ || format.size != size_) {
    family_ = family;
    size_ = format.size;
    const float built = std::clamp(built_size(format.size), 1.0f, platform::max_font_size);
    font_ = theme::font(family, built);
    // A font's size in points is its pixel size times its scale (fonts are
    // built at the screen's pixels); its metrics are in pixels.
    if (font_ && std::abs(font_->FontSize * font_->Scale - built) > 0.01f) missing_ = true;
    // Without a theme font, the current ImGui font is used, scaled to the asked size.
    if (!font_) font_ = ImGui::GetFont();
    // The scale turns the font's metrics to the asked size: a font with FontSize 40 asked for size
    // 20 gives 0.5.
    scale_ = font_->FontSize > 0 ? format.size / font_->FontSize : 1;
  }
  scale = scale_;
  return font_;
}

FontMetrics FontMeasurer::metrics(const Format& format) {
  float scale = 1;
  const ImFont* chosen = font(format, scale);
  return {chosen->FontSize * scale, chosen->Ascent * scale};
}

float FontMeasurer::advance(const Format& format, char32_t ch) {
  float scale = 1;
  const ImFont* chosen = font(format, scale);
  return chosen->GetCharAdvance(ch > 0xFFFF ? ImWchar(utf8::replacement) : ImWchar(ch)) * scale;
}

}  // namespace corvane::rich_text
