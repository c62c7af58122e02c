/*
 * Runs the instance canvas for one frame. interact reads the pointer through an invisible button
 * over the area, applies wheel zoom and pan, and paints the instance, the live layer, the blocks
 * and the selection handles. It then hands pointer work to page-box mode, the eyedropper or block
 * mode. A per-frame Frame carries the inputs, the view and the outcome. What lasts across frames
 * lives in App (gesture, box_drag, selection, doc.checkpointed, instance_pan, instance_zoom) and,
 * for the double-click flag, in the toolkit's state storage. Block gestures run start_drag on the
 * first dragging frame, continue_drag on each dragging frame, and end_drag on the first frame
 * without a drag.
 */
#include "gui/canvas/interact.hpp"

#include <GLFW/glfw3.h>
#include <imgui/imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/canvas/blocks.hpp"
#include "gui/canvas/live_paint.hpp"
#include "gui/platform/input.hpp"
#include "gui/theme.hpp"

namespace corvane::canvas {

namespace {

// The toolkit's drag threshold, which also tells a click from a drag.
constexpr float drag_threshold = 6;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
Vec2 vec(ImVec2 v) { return {v.x, v.y}; }
ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

constexpr Rgba shadow_colour{0, 0, 0, 40};
constexpr Rgba white{255, 255, 255, 255};
constexpr Rgba block_colour{120, 140, 170, 255};
constexpr Rgba hidden_block_colour{120, 140, 170, 115};  // premultiplied (54, 63, 77, 115)

// Art falls out of the switch to the red below, as does any value outside the listed kinds.
Rgba box_colour(PageBoxKind kind) {
  switch (kind) {
    case PageBoxKind::Media:
      return {188, 196, 208, 255};
    case PageBoxKind::Crop:
      return {160, 96, 240, 255};
    case PageBoxKind::Bleed:
      return {52, 120, 246, 255};
    case PageBoxKind::Trim:
      return {40, 196, 110, 255};
    case PageBoxKind::Art:
      break;
  }
  return {232, 62, 62, 255};
}

const char* box_label(PageBoxKind kind) {
  // Indexed by the enum's value, so this order must follow PageBoxKind's.
  static constexpr const char* labels[] = {"Media", "Crop", "Bleed", "Trim", "Art"};
  return labels[std::size_t(kind)];
}

ImFont* label_font(float size) {
  // Falls back to the window's current font when the theme has none at that size.
  ImFont* font = theme::font("proportional", size);
  return font ? font : ImGui::GetFont();
}

ImVec2 text_size(float size, std::string_view text) {
  // Measures through the same ShownText that draw_text paints, so sizes match the drawn text.
  const theme::ShownText shown(text);
  return label_font(size)->CalcTextSizeA(size, FLT_MAX, 0, shown.begin(), shown.end());
}

void draw_text(ImDrawList* draw, float size, ImVec2 at, Rgba colour, std::string_view text) {
  const theme::ShownText shown(text);
  draw->AddText(label_font(size), size, at, u32(colour), shown.begin(), shown.end());
}

// Everything one frame of the interaction reads and changes.
struct Frame {
  Frame(App& app, platform::Host& host, const CanvasInputs& in) : app(app), host(host), in(in) {}
  App& app;
  platform::Host& host;
  const CanvasInputs& in;
  // The draw list of the window that is current when interact is called; all painting goes there.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImGuiID id = 0;
  Palette palette;
  View view;
  std::optional<Vec2> pointer;
  bool hovered = false;
  bool dragging = false;     // a button is held past the drag threshold
  bool primary_click = false;  // released without dragging
  bool double_click = false;
  bool pressed = false;  // any button went down over the canvas this frame
  std::optional<Vec2> press_origin;
  SnapSettings snap;
  // snap_reach converted to page units; interact sets it.
  double threshold = 0;
  CanvasOutcome outcome;

  Vec2 page(Vec2 screen) const { return to_page(view, screen); }
  ScreenRect screen_rect(const Rect& r) const {
    return {to_screen(view, r.x, r.y), to_screen(view, r.x + r.width, r.y + r.height)};
  }
  // Blocks past the end of in.hidden count as shown, as in topmost_shown_block.
  bool block_hidden(std::size_t i) const { return i < in.hidden.size() && in.hidden[i]; }
  std::vector<Block>& blocks() const { return app.doc.project.blocks; }
  std::optional<std::size_t> topmost_block_at(Vec2 p) const { return topmost_shown_block(blocks(), in.hidden, p); }
  // The selected block when it is shown: a hidden one keeps its outline but
  // offers no handles, so nothing on screen moves a block the user cannot see.
  const Block* selected_shown_block() const {
    const Block* block = app.selected_block();
    return block && !block_hidden(*app.selection) ? block : nullptr;
  }
  void select(std::optional<std::size_t> block) {
    // Only a real change sets selection_changed.
    if (app.selection == block) return;
    app.selection = block;
    outcome.selection_changed = true;
  }
  void hold_checkpoint() {
    // The flag stays set until end_drag clears it, so a gesture spanning many frames takes one
    // checkpoint.
    if (!app.doc.checkpointed) app.doc.checkpoint();
    app.doc.checkpointed = true;
  }
};

void zoom_and_pan(Frame& f) {
  if (!f.hovered || !f.pointer) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Each wheel step scrolls 50 screen points. Pan moves by this amount, while zoom uses the raw
  // step count.
  const Vec2 scroll{io.MouseWheelH * scroll_points_per_step, io.MouseWheel * scroll_points_per_step};
  View& view = f.view;
  if (scroll.y != 0 && platform::command_held(io)) {
    // Example: one step in at zoom 1 gives zoom 1.2 about the pointer.
    view = zoom_about(view, *f.pointer, wheel_zoom_factor(io.MouseWheel) * view.zoom);
  } else if (scroll.x != 0 || scroll.y != 0) {
    view.pan.x += scroll.x;
    view.pan.y += scroll.y;
  }
}

// Paints over each covered box of the proof what lies there without it: the
// card's white and the template page, each only where the proof and the
// template reach.
void cover_stale_boxes(Frame& f, const ScreenRect& proof) {
  if (f.in.proof_covers.empty()) return;
  ImDrawList* draw = f.draw;
  const std::optional<Picture>& page = f.in.template_page;
  // Without a template, the unit rect only feeds cover_quad, and only white is painted.
  const Rect page_region = page ? page->region : Rect{0, 0, 1, 1};
  draw->PushClipRect(im(proof.min), im(proof.max), true);
  for (const CoveredBox& box : f.in.proof_covers) {
    const CoverQuad q = cover_quad(f.view, box, page_region);
    draw->AddQuadFilled(im(q.screen[0]), im(q.screen[1]), im(q.screen[2]), im(q.screen[3]), u32(white));
    if (!page) continue;
    const ScreenRect under = f.screen_rect(page_region);
    // The inner clip intersects the proof's, so the page image shows only where both reach.
    draw->PushClipRect(im(under.min), im(under.max), true);
    draw->AddImageQuad(page->texture.id, im(q.screen[0]), im(q.screen[1]), im(q.screen[2]), im(q.screen[3]),
                       im(q.uv[0]), im(q.uv[1]), im(q.uv[2]), im(q.uv[3]));
    draw->PopClipRect();
  }
  draw->PopClipRect();
}

void paint_instance(Frame& f) {
  // Paints back to front: the field, a shadow 2 points beyond the page, the page white or the
  // template picture, dimmed strips of the picture outside the page, the proof with its covers,
  // and finally the page outline so it stays on top.
  ImDrawList* draw = f.draw;
  const Rgba darkest = f.palette.field;
  draw->AddRectFilled(im(f.in.area.min), im(f.in.area.max), u32(darkest));
  const ScreenRect page = f.screen_rect(Rect{0, 0, f.in.instance.width, f.in.instance.height});
  draw->AddRectFilled({page.min.x - 2, page.min.y - 2}, {page.max.x + 2, page.max.y + 2}, u32(shadow_colour), 2);
  if (!f.in.template_page) {
    draw->AddRectFilled(im(page.min), im(page.max), u32(white));
  } else {
    const ScreenRect picture = f.screen_rect(f.in.template_page->region);
    draw->AddRectFilled(im(picture.min), im(picture.max), u32(white));
    draw->AddImage(f.in.template_page->texture.id, im(picture.min), im(picture.max));
    const ImU32 outside = u32(theme::faded(darkest, 0.45));
    // The top and bottom strips span the picture's width, and the side strips only the page's
    // height, so corners are not faded twice. Empty or inverted strips are skipped.
    auto strip = [&](float x0, float y0, float x1, float y1) {
      if (x1 > x0 && y1 > y0) draw->AddRectFilled({x0, y0}, {x1, y1}, outside);
    };
    strip(picture.min.x, picture.min.y, picture.max.x, page.min.y);
    strip(picture.min.x, page.max.y, picture.max.x, picture.max.y);
    strip(picture.min.x, page.min.y, page.min.x, page.max.y);
    strip(page.max.x, page.min.y, picture.max.x, page.max.y);
  }
  if (f.in.proof) {
    const ScreenRect proof = f.screen_rect(f.in.proof->region);
    draw->AddImage(f.in.proof->texture.id, im(proof.min), im(proof.max));
    cover_stale_boxes(f, proof);
  }
  draw->AddRect(im(page.min), im(page.max), u32(f.palette.dim_text), 0, 0, 1);
}

BlockFrame shown_frame(const Frame& f, std::size_t i) {
  const Block& b = f.blocks()[i];
  // A block being edited in place is drawn upright, at rotation 0.
  const bool upright = f.in.inline_block == i;
  return block_frame(f.view, b.rect, upright ? 0 : b.rotation_deg);
}

void paint_blocks(Frame& f) {
  const auto& blocks = f.blocks();
  const Rgba selection = f.palette.accent;
  const Rgba fill = theme::selection_fill();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockFrame frame = shown_frame(f, i);
    const ImVec2 corners[4] = {im(frame.o), {frame.o.x + frame.e1.x, frame.o.y + frame.e1.y},
                               {frame.o.x + frame.e1.x + frame.e2.x, frame.o.y + frame.e1.y + frame.e2.y},
                               {frame.o.x + frame.e2.x, frame.o.y + frame.e2.y}};
    const bool selected = f.app.selection == i;
    const bool hidden = f.block_hidden(i);
    // Hidden blocks and the block being edited in place get no fill.
    if (f.in.block_fills && !hidden && f.in.inline_block != i)
      f.draw->AddConvexPolyFilled(corners, 4, u32(theme::faded(fill, selected ? 0.2 : 0.07)));
    const Rgba outline = selected ? selection : hidden ? hidden_block_colour : block_colour;
    f.draw->AddPolyline(corners, 4, u32(outline), ImDrawFlags_Closed, selected ? 1.5f : 1.0f);
    // The id is labelled above the top-left corner, and only when the top edge is longer than 24
    // screen points.
    if (std::hypot(frame.e1.x, frame.e1.y) > 24) {
      const std::string_view id = blocks[i].id;
      draw_text(f.draw, 10, {frame.o.x, frame.o.y - 2 - text_size(10, id).y}, outline, id);
    }
  }
}

void paint_selected_handles(Frame& f) {
  const Block* block = f.selected_shown_block();
  if (!block) return;
  const ImU32 colour = u32(f.palette.accent);
  const BlockFrame frame = shown_frame(f, *f.app.selection);
  for (const Vec2 h : handles(frame)) f.draw->AddRectFilled({h.x - 4, h.y - 4}, {h.x + 4, h.y + 4}, colour, 1);
  const Vec2 top_middle{frame.o.x + frame.e1.x / 2, frame.o.y + frame.e1.y / 2};
  const Vec2 k = knob(frame);
  f.draw->AddLine(im(top_middle), im(k), colour, 1);
  f.draw->AddCircleFilled(im(k), 4, colour);
  // Rounded to whole degrees: 29.6 shows as 30°.
  if (std::abs(block->rotation_deg) > upright_tolerance) {
    const std::string label = std::to_string(std::llround(std::nearbyint(block->rotation_deg))) + "°";
    const ImVec2 size = text_size(10, label.c_str());
    draw_text(f.draw, 10, {k.x - size.x / 2, k.y - 6 - size.y}, f.palette.accent, label.c_str());
  }
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- Page boxes ----

Rect dragged_box_rect(const Frame& f, PageBoxKind kind, const Rect& listed) {
  // While a drag of the chosen kind holds a rect, that rect is shown and hit-tested instead of the
  // listed one. The box therefore follows the pointer before the edit is reported.
  const bool chosen = f.app.page_box_kind == kind;
  return chosen && f.app.box_drag.rect ? *f.app.box_drag.rect : listed;
}

std::vector<ScreenRect> box_screen_rects(const Frame& f, std::span<const std::pair<PageBoxKind, Rect>> boxes) {
  std::vector<ScreenRect> out;
  out.reserve(boxes.size());
  for (const auto& [kind, rect] : boxes) out.push_back(f.screen_rect(dragged_box_rect(f, kind, rect)));
  return out;
}

void paint_page_boxes(Frame& f, std::span<const std::pair<PageBoxKind, Rect>> boxes,
                      std::span<const ScreenRect> screen) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const PageBoxKind kind = boxes[i].first;
    const bool chosen = f.app.page_box_kind == kind;
    const ScreenRect& r = screen[i];
    const Rgba colour = box_colour(kind);
    f.draw->AddRect(im(r.min), im(r.max), u32(colour), 0, 0, chosen ? 2.0f : 1.0f);
    if (r.width() > 30) {
      const float size = chosen ? 11.0f : 10.0f;
      const char* label = box_label(kind);
      draw_text(f.draw, size, {r.min.x + 3, r.min.y - 3 - text_size(size, label).y}, colour, label);
    }
    if (!chosen) continue;
    // Only the chosen box gets handles.
    for (const Vec2 h : handles(r)) f.draw->AddRectFilled({h.x - 4, h.y - 4}, {h.x + 4, h.y + 4}, u32(colour), 1);
  }
}

// Sides moved by each handle: left, right, top, bottom.
constexpr bool moves_left(int h) { return h == 0 || h == 6 || h == 7; }
// Example: handle 0 moves left and top, handle 3 only right, and handle 5 only bottom.
constexpr bool moves_right(int h) { return h == 2 || h == 3 || h == 4; }
constexpr bool moves_top(int h) { return h == 0 || h == 1 || h == 2; }
constexpr bool moves_bottom(int h) { return h == 4 || h == 5 || h == 6; }

// True when the page boxes took this frame's pointer work.
bool page_box_mode(Frame& f, std::span<const std::pair<PageBoxKind, Rect>> boxes) {
  // Paints the boxes every frame, then hit-tests in screen points against the same rects.
  const std::vector<ScreenRect> screen = box_screen_rects(f, boxes);
  paint_page_boxes(f, boxes, screen);
  PageBoxDrag& drag = f.app.box_drag;

  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // The last box of the chosen kind wins.
    if (f.app.page_box_kind == boxes[i].first) chosen = i;
  }
  if (f.hovered && f.pointer && chosen) {
    const int h = hit_rect_handle(screen[*chosen], *f.pointer);
    if (h >= 0) f.host.set_cursor(handle_cursor(h));
  }
  if (f.primary_click && f.pointer) {
    // A click without a drag chooses the box whose edge is nearest.
    if (const auto hit = hit_box_edge(screen, *f.pointer)) f.app.page_box_kind = boxes[*hit].first;
  }

  if (!f.dragging) {
    // On release, a held rect is reported as edited_box and the drag is reset. Returning false
    // lets block_drags end any block gesture.
    if (f.app.page_box_kind && drag.rect) f.outcome.edited_box = std::pair{*f.app.page_box_kind, *drag.rect};
    drag = PageBoxDrag{};
    return false;
  }
  // A box drag starts only when no block gesture is running. It starts from the press point rather
  // than where the threshold was crossed, so the grab sits where the button went down.
  if (drag.mode == PageBoxDrag::Mode::None && f.app.gesture.idle()) {
    const std::optional<Vec2> start = f.press_origin ? f.press_origin : f.pointer;
    if (!start) return false;
    // The chosen box's handles are tried first, then the nearest edge of any box. Otherwise the
    // frame is left to the blocks.
    const int h = chosen ? hit_rect_handle(screen[*chosen], *start) : -1;
    if (h >= 0) {
      drag = PageBoxDrag{dragged_box_rect(f, boxes[*chosen].first, boxes[*chosen].second), PageBoxDrag::Mode::Resize,
                         h, {}};
    } else if (const auto hit = hit_box_edge(screen, *start)) {
      f.app.page_box_kind = boxes[*hit].first;
      drag = PageBoxDrag{boxes[*hit].second, PageBoxDrag::Mode::Move, 0,
                         {start->x - screen[*hit].min.x, start->y - screen[*hit].min.y}};
    } else {
      return false;
    }
  }
  if (drag.mode == PageBoxDrag::Mode::None || !drag.rect) return false;
  // With the pointer lost, the drag keeps the frame but does not move.
  if (!f.pointer) return true;
  Rect& r = *drag.rect;
  const Vec2 p = f.page(*f.pointer);
  if (drag.mode == PageBoxDrag::Mode::Move) {
    // grab is the screen offset from the box's top-left corner, kept for the whole drag.
    const Vec2 corner = f.page({f.pointer->x - drag.grab.x, f.pointer->y - drag.grab.y});
    r.x = corner.x, r.y = corner.y;
    return true;
  }
  double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  if (moves_left(drag.handle)) x0 = p.x;
  if (moves_right(drag.handle)) x1 = p.x;
  if (moves_top(drag.handle)) y0 = p.y;
  if (moves_bottom(drag.handle)) y1 = p.y;
  // Example: handle 4 on (10, 10, 100, 50) with the pointer at page (5, 70) gives x0 10, x1 5, y0
  // 10 and y1 70. The result is (5, 10, 6, 60): the sides swap and the width is raised to
  // min_side.
  r = Rect{std::min(x0, x1), std::min(y0, y1), std::max(std::abs(x1 - x0), min_side),
           std::max(std::abs(y1 - y0), min_side)};
  return true;
}

// ---- Eyedropper ----

void eyedropper_mode(Frame& f) {
  if (f.hovered && f.pointer) {
    f.host.set_cursor(platform::Cursor::Crosshair);
    f.draw->AddCircle(im(*f.pointer), 6, u32(f.palette.accent), 0, 1.5f);
  }
  // Only reports the clicked page point as pick; nothing is edited here.
  if (f.primary_click && f.pointer) f.outcome.pick = f.page(*f.pointer);
}

// ---- Blocks ----

void hover_cursor(Frame& f) {
  const Block* block = f.selected_shown_block();
  if (!block || !f.hovered || !f.pointer) return;
  const BlockFrame frame = shown_frame(f, *f.app.selection);
  // The knob is tested before the handles, so it wins where they overlap.
  if (distance(knob(frame), *f.pointer) <= knob_reach) return f.host.set_cursor(platform::Cursor::Crosshair);
  const int h = hit_handle(frame, *f.pointer);
  if (h < 0) return;
  const bool upright = std::abs(block->rotation_deg) <= upright_tolerance;
  // A turned block's handles do not follow the screen axes, so a generic move cursor stands in.
  f.host.set_cursor(upright ? handle_cursor(h) : platform::Cursor::Move);
}

void start_drag(Frame& f) {
  // Order of choice: pan (space or middle button), the selected shown block's knob, then its
  // handles, then the topmost shown block under the press. Otherwise a new block is drawn.
  const std::optional<Vec2> start = f.press_origin ? f.press_origin : f.pointer;
  if (!start) return;
  const bool pan = ImGui::IsKeyDown(GLFW_KEY_SPACE) || ImGui::IsMouseDown(ImGuiMouseButton_Middle);
  if (pan) {
    f.app.gesture.kind = CanvasGesture::Pan{};
    return;
  }
  if (const Block* block = f.selected_shown_block()) {
    const std::size_t i = *f.app.selection;
    const BlockFrame frame = block_frame(f.view, block->rect, block->rotation_deg);
    if (distance(knob(frame), *start) <= knob_reach) {
      // The angle, in screen radians, from the block's top-left corner to the press; rotate_block
      // measures later angles against it.
      const float angle = std::atan2(start->y - frame.o.y, start->x - frame.o.x);
      f.app.gesture.kind = CanvasGesture::Rotate{angle, i, block->rotation_deg};
      f.hold_checkpoint();
      return;
    }
    if (const int h = hit_handle(frame, *start); h >= 0) {
      f.app.gesture.kind = CanvasGesture::Resize{h, i};
      f.hold_checkpoint();
      return;
    }
  }
  const Vec2 p = f.page(*start);
  if (const auto hit = f.topmost_block_at(p)) {
    f.select(*hit);
    const Rect& r = f.blocks()[*hit].rect;
    // grab is the press's offset from the block's origin in page points, so the block does not
    // jump to the pointer.
    f.app.gesture.kind = CanvasGesture::Move{*hit, {p.x - float(r.x), p.y - float(r.y)}};
    f.hold_checkpoint();
    return;
  }
  // Create takes no checkpoint; the document changes only on release, through push_block.
  f.app.gesture.kind = CanvasGesture::Create{p};
}

void move_block(Frame& f, const CanvasGesture::Move& move, Vec2 p) {
  const Rect& r = f.blocks()[move.block].rect;
  const double x = snap_move(f.snap, double(p.x - move.grab.x), r.width, f.in.instance.width, f.threshold);
  const double y = snap_move(f.snap, double(p.y - move.grab.y), r.height, f.in.instance.height, f.threshold);
  // Edits only when the snapped origin differs, so a still pointer makes no edit.
  if (x != r.x || y != r.y) set_block_origin(f.app.doc, move.block, x, y);
}

void resize_block(Frame& f, const CanvasGesture::Resize& resize, Vec2 p) {
  const Block& b = f.blocks()[resize.block];
  const Rect& r = b.rect;
  const bool upright = std::abs(b.rotation_deg) <= upright_tolerance;
  // Works in the block's own axes: u and v measure the pointer from the top-left corner along the
  // turned sides.
  const auto [u, v] = local_point(r, b.rotation_deg, p.x, p.y);
  const double w = f.in.instance.width, h = f.in.instance.height;
  // Sides that the handle does not move keep their local positions, 0 or the full size.
  double left = 0, right = r.width, top = 0, bottom = r.height;
  if (moves_left(resize.handle)) left = snap_shifted(upright, f.snap, r.x, w, f.threshold, u);
  if (moves_right(resize.handle)) right = snap_shifted(upright, f.snap, r.x, w, f.threshold, u);
  if (moves_top(resize.handle)) top = snap_shifted(upright, f.snap, r.y, h, f.threshold, v);
  if (moves_bottom(resize.handle)) bottom = snap_shifted(upright, f.snap, r.y, h, f.threshold, v);
  // Sides may cross: min and max reorder them, and min_side bounds each size.
  const double x0 = std::min(left, right), y0 = std::min(top, bottom);
  const double width = std::max(std::max(left, right) - x0, min_side);
  const double height = std::max(std::max(top, bottom) - y0, min_side);
  const double theta = b.rotation_deg * -0.017453292519943295;
  const double c = std::cos(theta), s = std::sin(theta);
  // The new local top-left is turned back to page axes in the same sense as block_frame. Example:
  // upright on (10, 10, 100, 50), if the left side lands at u = 20, x0 is 20 and the rect becomes
  // (30, 10, 80, 50), with the right side staying put.
  const float x = float(r.x + x0 * c - y0 * s);
  const float y = float(r.y + x0 * s + y0 * c);
  if (Rect{x, y, width, height} != r) set_block_rect(f.app.doc, resize.block, x, y, width, height);
}

void rotate_block(Frame& f, const CanvasGesture::Rotate& rotate, Vec2 pointer) {
  const Block& b = f.blocks()[rotate.block];
  // Turning never changes rect.x or rect.y, so frame.o is the same corner that start_drag measured
  // from.
  const BlockFrame frame = block_frame(f.view, b.rect, b.rotation_deg);
  const float angle = std::atan2(pointer.y - frame.o.y, pointer.x - frame.o.x);
  const double degrees = turned_rotation(rotate.start_rotation, rotate.start_angle, angle, f.snap.enabled);
  if (degrees != b.rotation_deg) set_block_rotation(f.app.doc, rotate.block, degrees);
}

void continue_drag(Frame& f) {
  if (!f.pointer) return;
  const Vec2 p = f.page(*f.pointer);
  // Indices are checked against the current count before each edit.
  const std::size_t count = f.blocks().size();
  std::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, CanvasGesture::Create>) {
          // Create only draws the rubber band, inset half a point; nothing is edited until
          // release.
          const Vec2 a = to_screen(f.view, g.start.x, g.start.y);
          f.draw->AddRect({std::min(a.x, f.pointer->x) + 0.5f, std::min(a.y, f.pointer->y) + 0.5f},
                          {std::max(a.x, f.pointer->x) - 0.5f, std::max(a.y, f.pointer->y) - 0.5f},
                          u32(f.palette.accent), 0, 0, 1);
        } else if constexpr (std::is_same_v<G, CanvasGesture::Move>) {
          if (g.block < count) move_block(f, g, p);
        } else if constexpr (std::is_same_v<G, CanvasGesture::Resize>) {
          if (g.block < count) resize_block(f, g, p);
        } else if constexpr (std::is_same_v<G, CanvasGesture::Rotate>) {
          if (g.block < count) rotate_block(f, g, *f.pointer);
        } else if constexpr (std::is_same_v<G, CanvasGesture::Pan>) {
          // Pan follows the mouse's movement this frame.
          const ImVec2 delta = ImGui::GetIO().MouseDelta;
          f.view.pan.x += delta.x;
          f.view.pan.y += delta.y;
        }
      },
      f.app.gesture.kind);
}

void end_drag(Frame& f) {
  const auto* create = std::get_if<CanvasGesture::Create>(&f.app.gesture.kind);
  if (create && f.pointer) {
    const Vec2 p = f.page(*f.pointer);
    const double w = f.in.instance.width, h = f.in.instance.height;
    // Each edge is snapped on its own. A box under min_side in either size creates nothing.
    const double left = snap(f.snap, std::min(create->start.x, p.x), w, f.threshold);
    const double right = snap(f.snap, std::max(create->start.x, p.x), w, f.threshold);
    const double top = snap(f.snap, std::min(create->start.y, p.y), h, f.threshold);
    const double bottom = snap(f.snap, std::max(create->start.y, p.y), h, f.threshold);
    if (right - left >= min_side && bottom - top >= min_side) {
      Block block = new_text_block(unique_block_id(f.blocks()), Rect{left, top, right - left, bottom - top});
      // Drawn on the back of a two-sided job, it belongs there: on the front
      // it would vanish from the view it was drawn in.
      if (f.app.doc.project.output.duplex != Duplex::Off && f.app.side == 1) block.side = Side::Back;
      push_block(f.app.doc, std::move(block));
      // The new block is last, so its index is size − 1.
      f.select(f.blocks().size() - 1);
    }
  }
  // Runs for every gesture kind: it releases the checkpoint flag and returns the gesture to idle.
  f.app.doc.checkpointed = false;
  f.app.gesture = CanvasGesture{};
}

// Drags only: what page-box mode leaves to the blocks.
void block_drags(Frame& f) {
  // The first dragging frame both starts a gesture and continues it. The first frame without a
  // drag ends it.
  if (f.dragging) {
    if (f.app.gesture.idle()) start_drag(f);
    continue_drag(f);
  } else if (!f.app.gesture.idle()) {
    end_drag(f);
  }
}

void block_mode(Frame& f) {
  hover_cursor(f);
  // A double click selects the topmost shown block under the pointer and reports it, even when it
  // is already selected.
  if (f.double_click && f.pointer) {
    if (const auto hit = f.topmost_block_at(f.page(*f.pointer))) {
      f.app.selection = *hit;
      f.outcome.selection_changed = true;
      f.outcome.double_clicked = *hit;
    }
  }
  // During an in-place edit, frames without a press stop here. A press inside the block's upright
  // frame is left to the editor; a press outside ends the edit and goes on to drags and clicks.
  if (f.in.inline_block && *f.in.inline_block < f.blocks().size()) {
    if (!f.pressed) return;
    const Rect& r = f.blocks()[*f.in.inline_block].rect;
    if (f.press_origin && in_upright_frame(block_frame(f.view, r, 0), *f.press_origin)) return;
    f.outcome.end_inline_edit = true;
  }
  block_drags(f);
  // A click on empty canvas clears the selection.
  if (f.primary_click && f.pointer) f.select(f.topmost_block_at(f.page(*f.pointer)));
}

// The pointer's state this frame over the one interactive region.
void read_pointer(Frame& f) {
  const ImGuiIO& io = ImGui::GetIO();
  // At least 1 × 1, since the toolkit rejects a zero-size button.
  const ImVec2 size{std::max(f.in.area.width(), 1.0f), std::max(f.in.area.height(), 1.0f)};
  ImGui::SetCursorScreenPos(im(f.in.area.min));
  f.id = ImGui::GetID("##canvas-area");
  const bool released_over =
      ImGui::InvisibleButton("##canvas-area", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
  f.hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  if (ImGui::IsMousePosValid()) f.pointer = vec(io.MousePos);
  // A held middle button is tracked in preference to the left.
  const int button = ImGui::IsMouseDown(ImGuiMouseButton_Middle) ? ImGuiMouseButton_Middle : ImGuiMouseButton_Left;
  f.dragging = active && ImGui::IsMouseDown(button) && ImGui::IsMouseDragging(button, drag_threshold);
  // press_origin is where that button last went down.
  if (active || f.hovered) f.press_origin = vec(io.MouseClickedPos[button]);

  for (int b = 0; b < 3; ++b) f.pressed = f.pressed || (f.hovered && ImGui::IsMouseClicked(b));
  // The toolkit counts a double click on the second press; the canvas acts on
  // the release that completes it.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The flag records whether the latest left press was the second of a double click. It is read on
  // the release and cleared on every left release.
  if (f.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    storage->SetBool(f.id, ImGui::GetMouseClickedCount(ImGuiMouseButton_Left) == 2);
  // Measured over the whole left press, so a press that wandered past the threshold and came back
  // is not a click.
  const bool without_drag = io.MouseDragMaxDistanceSqr[0] < drag_threshold * drag_threshold;
  f.primary_click = released_over && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && without_drag;
  f.double_click = f.primary_click && storage->GetBool(f.id);
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) storage->SetBool(f.id, false);
}

}  // namespace

CanvasOutcome interact(App& app, platform::Host& host, const CanvasInputs& in) {
  Frame f(app, host, in);
  f.palette = Palette::make(theme::current_dark());
  f.view = View{app.instance_pan, app.instance_zoom};
  read_pointer(f);
  zoom_and_pan(f);

  f.draw->PushClipRect(im(in.area.min), im(in.area.max), true);
  paint_instance(f);
  if (in.live) paint_live(f.draw, f.view.pan.x, f.view.pan.y, f.view.zoom, *in.live, f.palette.dark);
  paint_blocks(f);
  paint_selected_handles(f);

  f.snap = app.snap;
  // Alt turns snapping off for this frame only; app.snap is left untouched.
  if (ImGui::GetIO().KeyAlt) f.snap.enabled = false;
  // Example: at zoom 2, 6 screen points become 3 page points.
  f.threshold = snap_reach / f.view.zoom;

  // Page boxes take precedence when present and shown, then the eyedropper, then blocks. Page-box
  // mode leaves drags to the blocks only when it did not claim the frame.
  if (in.page_boxes && app.show_page_boxes) {
    if (!page_box_mode(f, *in.page_boxes)) block_drags(f);
  } else if (in.eyedropper) {
    eyedropper_mode(f);
  } else {
    block_mode(f);
  }
  f.draw->PopClipRect();

  // The view is written back so the next frame starts from it.
  app.instance_pan = f.view.pan;
  app.instance_zoom = f.view.zoom;
  return f.outcome;
}

}  // namespace corvane::canvas
