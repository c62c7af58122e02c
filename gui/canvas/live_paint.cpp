#include "gui/canvas/live_paint.hpp"

#include <imgui/imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "gui/canvas/geometry.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/theme.hpp"

namespace corvane::canvas {

namespace {

constexpr double upright = 1e-9;
constexpr float thinnest_bar = 0.75f;
constexpr double smallest_text = 3;

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// A block's own axes on screen: its corner turned by its rotation.
struct Turn {
  double x, y, cos, sin;
  float pan_x, pan_y, zoom;

  Turn(double block_x, double block_y, double rotation, float pan_x, float pan_y, float zoom)
      : x(block_x), y(block_y), pan_x(pan_x), pan_y(pan_y), zoom(zoom) {
    // Whole turns first: a rotation of any size keeps a finite angle.
    const double theta = -std::fmod(rotation, 360) * std::numbers::pi / 180;
    cos = std::cos(theta);
    sin = std::sin(theta);
  }
  ImVec2 screen(double u, double v) const {
    const double px = x + u * cos - v * sin;
    const double py = y + u * sin + v * cos;
    return {on_screen(pan_x + px * zoom), on_screen(pan_y + py * zoom)};
  }
  std::array<ImVec2, 4> corners(double u, double v, double w, double h) const {
    return {screen(u, v), screen(u + w, v), screen(u + w, v + h), screen(u, v + h)};
  }
};

void fill_quad(ImDrawList* draw, const std::array<ImVec2, 4>& q, ImU32 colour, bool turned, float rounding = 0) {
  if (turned) {
    draw->AddQuadFilled(q[0], q[1], q[2], q[3], colour);
    return;
  }
  const float min_x = std::min({q[0].x, q[1].x, q[2].x, q[3].x}), max_x = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
  const float min_y = std::min({q[0].y, q[1].y, q[2].y, q[3].y}), max_y = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
  draw->AddRectFilled({min_x, min_y}, {max_x, max_y}, colour, rounding);
}

void paint_barcode(ImDrawList* draw, const Turn& turn, const LiveBarcode& code) {
  const bool turned = std::abs(code.rotation) > upright;
  for (const Rect& bar : code.bars) {
    const auto q = turn.corners(bar.x, bar.y, bar.width, bar.height);
    const float w = std::max({q[0].x, q[1].x, q[2].x, q[3].x}) - std::min({q[0].x, q[1].x, q[2].x, q[3].x});
    const float h = std::max({q[0].y, q[1].y, q[2].y, q[3].y}) - std::min({q[0].y, q[1].y, q[2].y, q[3].y});
    if (w < thinnest_bar || h < thinnest_bar) continue;
    fill_quad(draw, q, u32(code.colour), turned);
  }
}

// Every run's font is built at one size and scaled by the toolkit: a size per
// zoom level would build the font atlas again at every step.
constexpr float built_size = 32;

// Stretches the vertices added since `first` across from `left`: the toolkit
// steps glyphs by its own advances, hinted at the size the face was built at,
// which drift from the layout's over a run and showed the text doubled over
// the proof; the run then ends where the layout ends it.
void stretch_vertices(ImDrawList* draw, int first, float left, float factor) {
  for (int i = first; i < draw->VtxBuffer.Size; ++i) {
    ImVec2& p = draw->VtxBuffer[i].pos;
    p.x = left + (p.x - left) * factor;
  }
}

// Turns the vertices added since `first` about `pivot` (rotated text: the
// toolkit draws text upright only).
void rotate_vertices(ImDrawList* draw, int first, ImVec2 pivot, double cos, double sin) {
  for (int i = first; i < draw->VtxBuffer.Size; ++i) {
    ImVec2& p = draw->VtxBuffer[i].pos;
    const double dx = p.x - pivot.x, dy = p.y - pivot.y;
    p = {static_cast<float>(pivot.x + dx * cos - dy * sin), static_cast<float>(pivot.y + dx * sin + dy * cos)};
  }
}

// The size to hand the toolkit for text whose em is `em` pixels: its FreeType
// builder sizes a face by the height from descender to ascender, not by the
// em, which drew live text 10-15 % smaller (and higher) than it prints.
double toolkit_text_size(double em, const LiveRun& run) {
  const double height = run.ascent - run.descent;
  return height > 0 ? em * height : em;
}

void paint_run(ImDrawList* draw, const Turn& turn, const LiveRun& run, bool dark) {
  const double screen_size = run.size * turn.zoom;
  // Text larger than anything drawn covers the whole canvas with one glyph.
  if (screen_size < smallest_text || !(screen_size <= drawing_reach)) return;
  const bool turned = std::abs(run.rotation) > upright;
  const double top = run.baseline - run.size * run.ascent;
  if (run.highlight) {
    const ImU32 band = dark ? IM_COL32(10, 132, 255, 41) : IM_COL32(0, 122, 255, 41);
    fill_quad(draw, turn.corners(run.x, top - 0.125 * run.size, run.width, 1.25 * run.size), band, turned, 2);
  }
  ImFont* font = theme::font(run.family, built_size);
  if (!font) font = ImGui::GetFont();
  const ImVec2 corner = turn.screen(run.x, top);
  const int first = draw->VtxBuffer.Size;
  const auto size = static_cast<float>(toolkit_text_size(screen_size, run));
  const char* text_end = run.text.c_str() + run.text.size();
  {
    const platform::FontTexture texture(*draw, font);
    draw->AddText(font, size, corner, u32(run.colour), run.text.c_str(), text_end);
  }
  const float drawn_width = font->CalcTextSizeA(size, FLT_MAX, 0, run.text.c_str(), text_end).x;
  // A mark (width 0) stands as the toolkit draws it.
  if (drawn_width > 0 && run.width > 0) stretch_vertices(draw, first, corner.x, float(run.width * turn.zoom) / drawn_width);
  if (turned) rotate_vertices(draw, first, corner, turn.cos, turn.sin);
  if (run.underline) {
    const double y = run.baseline + 0.1 * run.size;
    const float thickness = static_cast<float>(std::max(0.75, screen_size * 0.06));
    draw->AddLine(turn.screen(run.x, y), turn.screen(run.x + run.width, y), u32(run.colour), thickness);
  }
}

}  // namespace

void paint_live(ImDrawList* draw, float pan_x, float pan_y, float zoom, const LiveLayout& live, bool dark) {
  for (const LiveBarcode& code : live.barcodes) {
    paint_barcode(draw, Turn(code.block_x, code.block_y, code.rotation, pan_x, pan_y, zoom), code);
  }
  for (const LiveRun& run : live.runs) {
    paint_run(draw, Turn(run.block_x, run.block_y, run.rotation, pan_x, pan_y, zoom), run, dark);
  }
}

}  // namespace corvane::canvas
