/*
 * Runs the in-place editor of one block for one frame. show rebuilds an Editing from the block's
 * stored text and the session's caret, anchor and pending caret, lays the pieces out with each
 * piece's face and format, and paints the outline, selection and text clipped to the block. It
 * then passes pointer and keyboard input to the Editing, whose every edit goes through
 * inline_edit::insert and splits the new text into pieces again. At the end the caret, anchor,
 * scroll and pending caret go back into the session, the selection is reported in block-text
 * characters, and a changed text is committed as typing. The free helpers translate between piece
 * positions, shown characters and source characters.
 */
#include "gui/inline_ui.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <tuple>

#include "core/utf8.hpp"
#include "gui/app/app.hpp"
#include "gui/canvas/live_layout.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/host.hpp"
#include "gui/platform/input.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/preview_fonts.hpp"
#include "gui/rich_text_field.hpp"
#include "gui/theme.hpp"

namespace corvane::inline_ui {

using rich_text::printable;

// Running sums of each piece's length in characters, not bytes. Pieces "a", "{{" (an escape) and
// "b" give {0, 1, 3, 4}: the escape covers two shown characters but only one editing position.
std::vector<std::size_t> boundaries(std::span<const EditPiece> pieces) {
  std::vector<std::size_t> bounds{0};
  bounds.reserve(pieces.size() + 1);
  for (const EditPiece& piece : pieces) bounds.push_back(bounds.back() + utf8::length(piece.text));
  return bounds;
}

// lower_bound finds the first boundary at or past `shown`. With bounds {0, 1, 3, 4} and shown 2, k
// is 2 and both neighbours are 1 away, so the tie gives 1. A shown index past the last boundary
// gives n, here 3.
std::size_t nearest_position(std::span<const std::size_t> bounds, std::size_t shown) {
  const auto above = std::lower_bound(bounds.begin(), bounds.end(), shown);
  if (above == bounds.end()) return bounds.size() - 1;
  const std::size_t k = std::size_t(above - bounds.begin());
  if (k == 0 || *above == shown) return k;
  return shown - bounds[k - 1] <= *above - shown ? k - 1 : k;
}

// A linear search, so a source index that falls inside tags lands on the next piece. With pieces
// starting at 0, 4 and 5, source 3 gives position 1.
std::size_t position_of_source(std::span<const EditPiece> pieces, std::size_t source) {
  const auto it = std::find_if(pieces.begin(), pieces.end(), [&](const EditPiece& p) { return p.src_start >= source; });
  return std::size_t(it - pieces.begin());
}

// A range starting at or past the last piece collapses to the end of the last piece's source, or
// to 0 without pieces. hi is clamped to the piece count, and the max keeps the end from falling
// before the start. An empty range (hi not above lo) collapses at piece lo's source start.
std::pair<std::size_t, std::size_t> source_selection(std::span<const EditPiece> pieces, std::size_t lo,
                                                     std::size_t hi) {
  if (lo >= pieces.size()) {
    const std::size_t end = pieces.empty() ? 0 : pieces.back().src_end;
    return {end, end};
  }
  const std::size_t start = pieces[lo].src_start;
  const std::size_t end = hi > lo ? std::max(start, pieces[std::min(hi, pieces.size()) - 1].src_end) : start;
  return {start, end};
}

namespace {

// A piece without a size takes the block's size; otherwise the size is either absolute points or a
// factor of the block's size. For example, a factor of 1.5 in a 12 pt block gives 18 pt.
double piece_size_pt(const SpanStyle& style, const Block& block) {
  if (!style.size) return block.size_pt;
  if (const auto* points = std::get_if<SpanSize::Points>(&style.size->kind)) return points->pt;
  return block.size_pt * std::get<SpanSize::Relative>(style.size->kind).factor;
}

}  // namespace

rich_text::Format piece_format(const EditPiece& piece, const Block& block, float zoom, ToolkitFace face,
                               Rgba field_background) {
  rich_text::Format format;
  const double size = piece_size_pt(piece.style, block);
  format.family = std::move(face.family);
  // The toolkit's size is the face's height rather than its em, so the points are scaled by that
  // height. A 12 pt piece at zoom 2 in a face 1.2 em high asks for 28.8. A height that is zero or
  // negative counts as 1.
  format.size = float(size * zoom * (face.height > 0 ? face.height : 1));
  format.colour = canvas::live_colour(piece.style.color.value_or(block.color));
  format.letter_spacing = float(block.letter_spacing * zoom);
  // A multiple line height follows this piece's own size. An absolute one is the block's points.
  // Either way, it is scaled by the zoom.
  if (const auto* multiple = std::get_if<LineHeight::Multiple>(&block.line_height.kind))
    format.line_height = float(multiple->factor * size * zoom);
  else
    format.line_height = float(std::get<LineHeight::Absolute>(block.line_height.kind).pt * zoom);
  // The underline is 6% of the zoomed size, but at least 0.7. A 10 pt piece at zoom 1 would get
  // 0.6, so it gets 0.7.
  if (piece.style.underline.value_or(false)) format.underline = std::max(float(size * zoom) * 0.06f, 0.7f);
  if (piece.from_field) format.background = field_background;
  return format;
}

// In a block 100 high holding text 60 high, Middle gives top + 20 and Bottom top + 40. Text taller
// than the block gives a negative offset, which is clamped to 0.
float text_top(VAlign align, float top, float height, float text_height) {
  float offset = 0;
  if (align == VAlign::Middle) offset = (height - text_height) / 2;
  if (align == VAlign::Bottom) offset = height - text_height;
  return top + std::max(0.0f, offset);
}

// The row's bottom is brought into view first, then its top, so the top wins for a row taller than
// the block. Example: a block 100 high, text 300 high, scroll 0 and a row from 150 to 170 give 70.
// The clamp then keeps the result within 0 and 200.
float scroll_to_row(float scroll, float row_top, float row_bottom, float height, float text_height) {
  if (row_bottom - scroll > height) scroll = row_bottom - height;
  if (row_top < scroll) scroll = row_top;
  return std::clamp(scroll, 0.0f, std::max(0.0f, text_height - height));
}

// The half-width is limited to half the box, so a box narrower than the line still holds it. The
// bottom is clamped to at least the top, so the height is never negative.
rich_text::Rect caret_within(const rich_text::Rect& caret, const rich_text::Rect& box, float width) {
  const float half = std::min(width, box.width) / 2;
  const float x = std::clamp(caret.x, box.x + half, box.x + box.width - half);
  const float top = std::clamp(caret.y, box.y, box.y + box.height);
  const float bottom = std::clamp(caret.y + caret.height, top, box.y + box.height);
  return {x - half, top, 2 * half, bottom - top};
}

// A pending caret is a block-text index left by the last frame's edit. It wins over the stored
// caret and anchor, and the new pieces turn it into a position. Both positions are then clamped to
// the piece count, since the session's values are not checked against the text.
Editing::Editing(std::string text, std::size_t caret, std::size_t anchor, std::optional<std::size_t> pending_caret)
    : text_(std::move(text)), pieces_(inline_edit::pieces(text_)), caret_(caret), anchor_(anchor) {
  if (pending_caret) caret_ = anchor_ = position_of_source(pieces_, *pending_caret);
  caret_ = std::min(caret_, pieces_.size());
  anchor_ = std::min(anchor_, pieces_.size());
}

// Positions past the end are clamped to the piece count, so Right at the end, or End itself, leave
// the caret at n.
void Editing::move(std::size_t caret, bool extend) {
  caret_ = std::min(caret, pieces_.size());
  if (!extend) anchor_ = caret_;
}

void Editing::select_all() {
  anchor_ = 0;
  caret_ = pieces_.size();
}

// The anchor and caret go to replace in whichever order they stand; inline_edit::insert accepts
// either order.
void Editing::insert(std::string_view shown) { replace(anchor_, caret_, shown); }

void Editing::type(std::string_view typed) {
  for (std::size_t pos = 0; pos < typed.size();) {
    const std::size_t start = pos;
    // utf8::next moves pos past one character. Each character becomes its own replace, which
    // splits the text into pieces again before the next one.
    utf8::next(typed, pos);
    insert(typed.substr(start, pos - start));
  }
}

// A selection is always removed first. At the text's start (Backspace) or end (Delete) nothing
// happens and changed_ stays false. A placeholder is one piece, so one press removes it whole.
void Editing::erase(bool forward) {
  if (lo() < hi()) return replace(lo(), hi(), "");
  if (forward && caret_ < pieces_.size()) return replace(caret_, caret_ + 1, "");
  if (!forward && caret_ > 0) replace(caret_ - 1, caret_, "");
}

// An escape gives its shown "[" or "{{", and a placeholder its whole source, so a copy pasted back
// as text stays literal.
std::string Editing::selected() const {
  std::string out;
  for (std::size_t k = lo(); k < hi(); ++k) out += pieces_[k].text;
  return out;
}

// The model's own caret after the change is used for deletions too: the
// start of the first removed piece would stand one character early when the
// removal also dropped an escape's backslash.
void Editing::replace(std::size_t a, std::size_t b, std::string_view shown) {
  // The result holds the new markup and the caret as a block-text index, not as a piece position.
  inline_edit::Insertion done = inline_edit::insert(text_, pieces_, a, b, shown);
  // Refused before the text is split into pieces, which would take memory
  // many times its size.
  if (done.text.size() > model::max_block_text) {
    // Text, pieces and positions stay as they were, and changed_ is not set, so nothing is
    // committed this frame.
    refused_ = done.text.size();
    return;
  }
  text_ = std::move(done.text);
  // Positions are taken again from the new pieces, and the selection collapses at the caret.
  // pending_ carries the source index to the next frame, where the constructor restores it.
  pieces_ = inline_edit::pieces(text_);
  pending_ = done.caret;
  caret_ = anchor_ = position_of_source(pieces_, done.caret);
  changed_ = true;
}

namespace {

constexpr float outline_width = 1.5f;
constexpr float caret_width = 1.5f;
// Room outside the block for the outline stroke, which is centred on the block's edge.
constexpr float outline_margin = 4;
constexpr double selection_opacity = 0.3;
constexpr double field_opacity = 0.12;
// While the editor is active, a repaint is asked for after this long, so the caret keeps being
// drawn.
constexpr auto caret_blink = std::chrono::milliseconds(500);
// The edited text's sizes follow the zoom, so its fonts are built at one size
// and scaled, as the live layout's are.
constexpr float built_text_size = 32;

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// With repeat on, a held key acts again at the toolkit's repeat rate.
bool pressed(int glfw_key) { return ImGui::IsKeyPressed(glfw_key, true); }

// The toolkit face that shows a piece in its own face, each (family, bold,
// italic) looked up once per frame; without a face, the preview families.
class Faces {
public:
  // Holds references to the app, host and block, so it lives only for one call of show.
  Faces(App& app, platform::Host& host, const Block& block) : app_(app), host_(host), block_(block) {}

  // Each (family, bold, italic) is resolved once for the life of this object; later calls read the
  // map.
  ToolkitFace face(const SpanStyle& style) {
    const bool bold = style.bold.value_or(false), italic = style.italic.value_or(false);
    const auto key = std::make_tuple(style.family.value_or(""), bold, italic);
    if (const auto it = known_.find(key); it != known_.end()) return it->second;
    return known_[key] = resolve(style, bold, italic);
  }

private:
  // A loaded font is registered with the preview fonts, with a fallback chosen from the font's own
  // bold and italic. Its height is ascent minus descent. A failed or empty load uses the preview
  // family with height 1.
  ToolkitFace resolve(const SpanStyle& style, bool bold, bool italic) {
    const auto face = load(style, bold, italic);
    if (face && *face) {
      const Font& font = **face;
      const std::string_view fallback =
          font.bold ? "preview-bold" : font.italic ? "preview-italic" : platform::proportional;
      return {preview_fonts::register_font(app_.preview_fonts, host_, font, fallback), font.ascent - font.descent};
    }
    return {std::string(bold ? "preview-bold" : italic ? "preview-italic" : platform::proportional)};
  }

  // The style's family comes first. Failing that, the block's font file is used, which is loaded
  // by path and index without regard to bold or italic. Otherwise the block's family name is used
  // with the style's bold and italic.
  Result<SharedFont> load(const SpanStyle& style, bool bold, bool italic) {
    if (style.family) return app_.fonts.load_family_styled(*style.family, bold, italic);
    if (const auto* file = std::get_if<FontRef::File>(&block_.font.kind))
      return app_.fonts.load_file(file->path, file->index);
    return app_.fonts.load_family_styled(std::get<FontRef::Family>(block_.font.kind).name, bold, italic);
  }

  App& app_;
  platform::Host& host_;
  const Block& block_;
  std::map<std::tuple<std::string, bool, bool>, ToolkitFace> known_;
};

// Piece texts are joined, and each gets a section over its character range [at, at + length), the
// same offsets boundaries computes. The base format comes from a default piece.
rich_text::Job layout_job(const Editing& editing, const Block& block, float zoom, Faces& faces, Rgba field) {
  rich_text::Job job;
  std::size_t at = 0;
  for (const EditPiece& piece : editing.pieces()) {
    const std::size_t length = utf8::length(piece.text);
    job.text += piece.text;
    job.sections.push_back({at, at + length, piece_format(piece, block, zoom, faces.face(piece.style), field)});
    at += length;
  }
  EditPiece plain;
  job.base = piece_format(plain, block, zoom, faces.face(plain.style), field);
  // A block of zero width still lays out, one character per row at worst.
  job.wrap_width = std::max(1.0f, float(block.rect.width * zoom));
  // Any horizontal alignment other than Center or Right lays out as Left.
  job.align = block.align_h == HAlign::Center  ? rich_text::Align::Center
              : block.align_h == HAlign::Right ? rich_text::Align::Right
                                               : rich_text::Align::Left;
  return job;
}

// What the frame knows about the block's picture on the screen.
struct View {
  ImVec2 min, max;  // the edit rectangle
  ImVec2 origin;    // of the laid-out text
  float scroll = 0;  // how far the text is moved up to show the caret's row, screen points
  rich_text::Layout layout;
  std::vector<std::size_t> bounds;

  // The point is taken relative to the text's origin, looked up as a shown index, and rounded to
  // the nearest piece boundary.
  std::size_t position_at(ImVec2 point) const {
    return nearest_position(bounds, rich_text::index_at(layout, point.x - origin.x, point.y - origin.y));
  }
  // Positions past the end map to the last boundary.
  std::size_t shown(std::size_t position) const { return bounds[std::min(position, bounds.size() - 1)]; }
};

// `scroll` is where the text stood before, in screen points.
View make_view(const App& app, const Block& block, const Editing& editing, rich_text::Layout layout, float scroll) {
  const float z = app.instance_zoom;
  View view;
  // The block rectangle is in canvas units: scaled by the zoom and moved by the pan.
  view.min = {app.instance_pan.x + float(block.rect.x) * z, app.instance_pan.y + float(block.rect.y) * z};
  view.max = {view.min.x + float(block.rect.width) * z, view.min.y + float(block.rect.height) * z};
  view.bounds = boundaries(editing.pieces());
  const float height = view.max.y - view.min.y;
  // The caret's row comes from the new layout, so the scroll follows the caret this frame.
  const rich_text::Rect caret = rich_text::caret_rect(layout, view.shown(editing.caret()));
  view.scroll = scroll_to_row(scroll, caret.y, caret.y + caret.height, height, layout.height);
  view.origin = {view.min.x, text_top(block.align_v, view.min.y, height, layout.height) - view.scroll};
  // The layout is moved into the view only after the caret rectangle and height have been read
  // from it.
  view.layout = std::move(layout);
  return view;
}

rich_text::Rect screen_rect(ImVec2 min, ImVec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }

// The text and its selection are cut to the block, within which the text
// scrolls to the caret's row: what overflows the block never shows over the
// blocks around it. The outline keeps a margin, so that its stroke is whole.
void paint(ImDrawList& draw, const View& view, const Editing& editing, const Palette& palette,
           rich_text::FontMeasurer& measurer) {
  // The outline is clipped with a margin so its stroke shows whole. The second clip keeps the
  // selection and text to the block itself. The selection is filled before the text, so the text
  // sits on top.
  draw.PushClipRect({view.min.x - outline_margin, view.min.y - outline_margin},
                    {view.max.x + outline_margin, view.max.y + outline_margin}, true);
  draw.AddRect(view.min, view.max, u32(palette.accent), 0, 0, outline_width);
  draw.PopClipRect();
  draw.PushClipRect(view.min, view.max, true);
  if (editing.lo() < editing.hi()) {
    const ImU32 fill = u32(theme::faded(palette.accent, selection_opacity));
    for (const rich_text::Rect& r :
         rich_text::selection_rects(view.layout, view.shown(editing.lo()), view.shown(editing.hi())))
      draw.AddRectFilled({view.origin.x + r.x, view.origin.y + r.y},
                         {view.origin.x + r.x + r.width, view.origin.y + r.y + r.height}, fill, 1);
  }
  rich_text::draw(draw, view.layout, view.origin.x, view.origin.y, screen_rect(view.min, view.max), measurer);
  draw.PopClipRect();
}

// The press, drag and double click on the block; a press also takes the
// keyboard from whatever had it, the canvas included. A keyboard asked for
// while a window lies over the edit waits until it is gone.
void pointer(InlineSession& session, Editing& editing, const View& view, ImGuiID id, platform::Host& host,
             bool covered) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid();
  const bool hovered = known && ImGui::IsMouseHoveringRect(view.min, view.max, false) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // A focus request waits while a window covers the edit, and is cleared only once it has been
  // honoured.
  if (session.focus_requested && !covered) {
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    // Panels appearing in the first frames take the window focus, which
    // would otherwise take the keyboard back from an editor opened at start-up.
    GImGui->ActiveIdNoClearOnFocusLoss = true;
    session.focus_requested = false;
  }
  if (hovered) host.set_cursor(platform::Cursor::Text);
  // The drag flag is kept in the toolkit's storage under this editor's id, since the Editing is
  // rebuilt each frame.
  const ImGuiID dragging = ImHashStr("dragging", 0, id);
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    // The toolkit keeps counting quick clicks: the fourth completes a second
    // double click.
    const int clicks = ImGui::GetMouseClickedCount(ImGuiMouseButton_Left);
    // The third click counts as a single click and places the caret; the fourth, like the second,
    // selects everything.
    const bool double_click = clicks >= 2 && clicks % 2 == 0;
    if (double_click) {
      editing.select_all();
    } else {
      editing.move(view.position_at(io.MousePos), false);
    }
    storage.SetBool(dragging, !double_click);
  } else if (storage.GetBool(dragging) && io.MouseDown[0] && known && GImGui->ActiveId == id) {
    editing.move(view.position_at(io.MousePos), true);
  }
  if (!io.MouseDown[0]) storage.SetBool(dragging, false);
}

// This frame's keys and typed text, in the order the toolkit gives them;
// returns whether Escape asked to stop editing.
bool keyboard(Editing& editing, const View& drawn, const std::function<View()>& relayout, platform::Host& host) {
  ImGuiIO& io = ImGui::GetIO();
  const bool shift = io.KeyShift;
  const bool command = platform::command_held(io);
  if (const std::string typed = rich_text::take_typed_text(io); !typed.empty()) editing.type(typed);

  // Read once, after the typed text has gone in. Left and Right step from this position.
  const std::size_t caret = editing.caret();
  if (pressed(GLFW_KEY_HOME)) editing.move(0, shift);
  if (pressed(GLFW_KEY_END)) editing.move(editing.size(), shift);
  if (pressed(GLFW_KEY_LEFT)) editing.move(caret == 0 ? 0 : caret - 1, shift);
  if (pressed(GLFW_KEY_RIGHT)) editing.move(caret + 1, shift);
  // When both are pressed in one frame, Up wins.
  const int rows = pressed(GLFW_KEY_UP) ? -1 : pressed(GLFW_KEY_DOWN) ? 1 : 0;
  if (rows != 0) {
    // Text typed earlier in this frame has moved the rows that were drawn.
    const View view = editing.changed() ? relayout() : drawn;
    const std::size_t from = view.shown(editing.caret());
    const float x = rich_text::caret_rect(view.layout, from).x;
    // The shown index one row away at the same x is rounded to the nearest piece boundary.
    editing.move(nearest_position(view.bounds, rich_text::vertical(view.layout, from, rows, x)), shift);
  }
  // A line break goes in as its own piece, replacing any selection.
  if (pressed(GLFW_KEY_ENTER) || pressed(GLFW_KEY_KP_ENTER)) editing.insert("\n");
  if (pressed(GLFW_KEY_BACKSPACE)) editing.erase(false);
  if (pressed(GLFW_KEY_DELETE)) editing.erase(true);
  if (command) {
    if (pressed(GLFW_KEY_A)) editing.select_all();
    if (pressed(GLFW_KEY_C) || pressed(GLFW_KEY_X)) {
      const std::string copied = editing.selected();
      if (!copied.empty()) host.set_clipboard(copied);
      // Cut copies first and then erases through Backspace.
      if (pressed(GLFW_KEY_X)) editing.erase(false);
    }
    if (pressed(GLFW_KEY_V)) {
      // The clipboard is decoded lossily and kept to printable characters. A paste that leaves
      // nothing still removes the selection.
      const std::string pasted = printable(utf8::lossy(host.clipboard()));
      if (pasted.empty()) {
        if (editing.lo() < editing.hi()) editing.erase(false);
      } else {
        editing.insert(pasted);
      }
    }
  }
  // Escape is reported to show, which ends the session.
  return pressed(GLFW_KEY_ESCAPE);
}

void draw_caret(ImDrawList& draw, const View& view, const Editing& editing, const Palette& palette) {
  rich_text::Rect r = rich_text::caret_rect(view.layout, view.shown(editing.caret()));
  r.x += view.origin.x;
  r.y += view.origin.y;
  // The caret's rectangle is moved to screen points and then kept inside the block, so trailing
  // spaces or a tall row never draw it outside.
  const rich_text::Rect line = caret_within(r, screen_rect(view.min, view.max), caret_width);
  const float x = line.x + line.width / 2;
  draw.PushClipRect(view.min, view.max, true);
  draw.AddLine({x, line.y}, {x, line.y + line.height}, u32(palette.accent), line.width);
  draw.PopClipRect();
  // The caret's drawn area is recorded under the name "inline-caret".
  platform::note_area("inline-caret", {line.x, line.y, line.x + line.width, line.y + line.height});
}

}  // namespace

void show(App& app, platform::Host& host) {
  // A data preview ends any in-place editing.
  if (app.data_preview) app.inline_edit.reset();
  if (!app.inline_edit) return;
  InlineSession& session = *app.inline_edit;
  // A block index no longer in the project ends the session.
  if (session.block >= app.doc.project.blocks.size()) {
    app.inline_edit.reset();
    return;
  }
  // The block is copied, and Faces and the layout refer to this copy. The commit below writes to
  // the project's own block and leaves the copy as it is.
  const Block block = app.doc.project.blocks[session.block];
  Editing editing(block.text, session.caret, session.anchor, session.pending_caret);
  session.pending_caret.reset();
  // Compared at the end of the frame to tell a caret move from an edit.
  const std::pair placed{editing.anchor(), editing.caret()};

  const Palette palette = Palette::make(theme::current_dark());
  Faces faces(app, host, block);
  rich_text::FontMeasurer measurer = rich_text::FontMeasurer::one_size(built_text_size);
  const Rgba field = theme::faded(palette.accent, field_opacity);
  const float z = app.instance_zoom;
  // The lambda captures the Editing by reference, so a call after typing lays out the new pieces.
  // The session's scroll is in canvas units, so it is multiplied by the zoom here and divided
  // again at the next line.
  const auto relayout = [&]() -> View {
    const rich_text::Job job = layout_job(editing, block, z, faces, field);
    return make_view(app, block, editing, rich_text::layout(job, measurer), session.scroll * z);
  };
  const View view = relayout();
  session.scroll = view.scroll / z;
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  paint(draw, view, editing, palette, measurer);

  // The block's index is hashed with the canvas area's id, so each block gets its own editor id.
  const ImGuiID id = ImHashData(&session.block, sizeof session.block, ImGui::GetID("##canvas-area"));
  const bool covered = app.window_on_top();
  pointer(session, editing, view, id, host, covered);
  ImGuiContext& g = *GImGui;
  // A floating window's keys are its own: typing, Enter and Escape meant for
  // it never reach the block under it, which takes the keyboard back once the
  // window has closed.
  if (covered && g.ActiveId == id) {
    ImGui::ClearActiveID();
    session.focus_requested = true;
  }
  bool end = false;
  if (g.ActiveId == id) {
    ImGui::KeepAliveID(id);
    // Other items stay clickable while no drag is under way; arrows and
    // Escape stay here, and the frame update knows Delete is typing.
    g.ActiveIdAllowOverlap = !ImGui::GetIO().MouseDown[0];
    ImGui::SetActiveIdUsingNavAndKeys();
    // Asks the platform for text input in the next frame.
    g.WantTextInputNextFrame = 1;
    draw_caret(draw, view, editing, palette);
    host.request_repaint(caret_blink);
    end = keyboard(editing, view, relayout, host);
  }

  // Reported in block-text characters. The cursor stands at the end of the selection.
  const auto [start, finish] = source_selection(editing.pieces(), editing.lo(), editing.hi());
  app.text_selection = std::pair{start, finish};
  app.text_cursor = finish;
  session.caret = editing.caret();
  session.anchor = editing.anchor();
  session.pending_caret = editing.pending_caret();
  if (editing.refused()) app.refuses_text(block.id, *editing.refused());
  // Each commit is keyed by the block's index and stamped with the toolkit's clock. The lambda
  // writes the Editing's final text.
  if (editing.changed()) {
    app.commit_typing("canvas-text/" + std::to_string(session.block), std::chrono::duration<double>(ImGui::GetTime()),
                      [&](Project& p) { p.blocks[session.block].text = editing.text(); });
    app.derived_revision.reset();
    host.request_repaint();
  } else if (placed != std::pair{editing.anchor(), editing.caret()}) {
    app.doc.end_typing();
  }
  // Fonts the measurer still lacks call for another frame.
  if (measurer.missing_fonts()) host.request_repaint();
  if (end) {
    // The active id is cleared only if this editor still holds it.
    if (g.ActiveId == id) ImGui::ClearActiveID();
    app.inline_edit.reset();
  }
}

}  // namespace corvane::inline_ui
