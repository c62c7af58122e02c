// The central canvas: the instance view's frame (fit, hidden blocks, the
// template page image, the interaction and what it reports, rulers) and the
// entry to the sheet view.
#include <imgui/imgui.h>

#include <algorithm>
#include <cmath>

#include "gui/app/length_field.hpp"
#include "gui/app/eyedropper.hpp"
#include "gui/app/panels.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/canvas/indicators.hpp"
#include "gui/app/sheet_view.hpp"
#include "gui/app/template_image.hpp"
#include "gui/canvas/interact.hpp"
#include "gui/canvas/live_layout.hpp"
#include "gui/canvas/page_boxes.hpp"
#include "gui/inline_ui.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

constexpr float ruler_band = 18;

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

Vec2 centre(const ScreenRect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// Refits while the fit countdown runs, a frame at a time so that the panel
// sizes of the first frames settle; the start zoom is applied as it runs out.
void fit_instance(App& app, platform::Host& host, const Size& size) {
  std::uint32_t& countdown = app.fit_countdown[0];
  if (countdown == 0 || !(app.canvas_rect.width() > 1)) return;
  canvas::View view{app.instance_pan, app.instance_zoom};
  if (const auto fitted = canvas::fit(app.canvas_rect, size, canvas::instance_fit_margin)) view = *fitted;
  countdown -= 1;
  if (countdown == 0 && app.start_zoom) view = canvas::zoom_about(view, centre(app.canvas_rect), *app.start_zoom);
  app.instance_pan = view.pan;
  app.instance_zoom = view.zoom;
  host.request_repaint();
}

canvas::ShownInstance shown_instance(const App& app, std::uint64_t page) {
  return {app.doc.project.output.duplex != Duplex::Off, app.side == 1 ? Side::Back : Side::Front, page};
}

std::vector<std::uint8_t> hidden_flags(const App& app, std::uint64_t page) {
  const canvas::ShownInstance shown = shown_instance(app, page);
  std::vector<std::uint8_t> hidden;
  hidden.reserve(app.doc.project.blocks.size());
  for (const Block& block : app.doc.project.blocks)
    hidden.push_back(canvas::hidden_on_instance(block, shown.two_sided, shown.side, shown.page));
  return hidden;
}

void store_edited_box(App& app, PageBoxKind kind, const Rect& rect) {
  if (!app.template_embedding) return;
  app.doc.begin_change();
  if (auto& ref = app.doc.project.template_)
    canvas::set_box(ref->boxes, kind, canvas::box_on_page(*app.template_embedding, rect));
  app.doc.end_change();
  app.load_template();
  app.derived_revision.reset();
}

void apply_outcome(App& app, const CanvasOutcome& outcome) {
  if (outcome.end_inline_edit) {
    app.inline_edit.reset();
    app.text_selection.reset();
    app.text_cursor.reset();
  }
  if (outcome.pick) apply_pick(app, *outcome.pick);
  if (outcome.edited_box) store_edited_box(app, outcome.edited_box->first, outcome.edited_box->second);
  if (outcome.selection_changed) app.text_cursor.reset();
  if (outcome.double_clicked) {
    app.inline_edit = InlineSession{*outcome.double_clicked};
    app.selection = *outcome.double_clicked;
    app.data_preview = false;
  }
}

// Ticks along one band: `from`/`to` bound the screen coordinate, `pan` is the
// instance corner's coordinate on that axis.
template <class Tick>
void ruler_ticks(float from, float to, float pan, float zoom, double step, Tick&& tick) {
  const double first = std::floor((double(from) - pan) / zoom / step);
  const double last = std::ceil((double(to) - pan) / zoom / step);
  // The step puts ticks at least 60 points apart, so a band holds a few
  // dozen; a count past that comes of a view no number can place.
  if (!(last - first <= 1000 && std::abs(first) < 1e15)) return;
  for (double i = first; i <= last; ++i) {
    const float at = pan + float(zoom * step * i);
    if (at < from || at > to) continue;
    tick(at, step * i);
  }
}

// A label that reads upwards with its top to the left, its start at `start`:
// the left band is narrower than a label laid flat ("100mm" ran past it onto
// the canvas and under the page).
void upright_label(ImDrawList* draw, ImFont* font, float size, ImVec2 start, ImU32 colour, const std::string& text) {
  const int first = draw->VtxBuffer.Size;
  draw->AddText(font, size, start, colour, text.c_str());
  for (int i = first; i < draw->VtxBuffer.Size; ++i) {
    ImVec2& pos = draw->VtxBuffer[i].pos;
    const ImVec2 offset{pos.x - start.x, pos.y - start.y};
    pos = {start.x + offset.y, start.y - offset.x};
  }
}

void rulers(const App& app) {
  const platform::ScrollingTexts scrolling;
  const Palette palette = Palette::make(theme::current_dark());
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ScreenRect& c = app.canvas_rect;
  const ImU32 band = u32(palette.panel), weak = u32(palette.dim_text), text = u32(palette.text);
  ImFont* font = theme::font("proportional", 9);
  if (!font) font = ImGui::GetFont();
  draw->AddRectFilled({c.min.x, c.min.y}, {c.max.x, c.min.y + ruler_band}, band);
  draw->AddRectFilled({c.min.x, c.min.y}, {c.min.x + ruler_band, c.max.y}, band);
  platform::note_area("ruler-top", {c.min.x, c.min.y, c.max.x, c.min.y + ruler_band});
  platform::note_area("ruler-left", {c.min.x, c.min.y, c.min.x + ruler_band, c.max.y});

  const double step = canvas::ruler_step(app.instance_zoom, app.display_unit);
  const float zoom = app.instance_zoom;
  const float top_edge = c.min.y + ruler_band, left_edge = c.min.x + ruler_band;
  ruler_ticks(left_edge, c.max.x, app.instance_pan.x, zoom, step, [&](float x, double value) {
    draw->AddLine({x, top_edge - 4}, {x, top_edge}, weak, 1);
    const std::string label = app::length_label(value, app.display_unit);
    draw->AddText(font, 9, {x + 2, c.min.y + 1}, text, label.c_str());
  });
  ruler_ticks(top_edge, c.max.y, app.instance_pan.y, zoom, step, [&](float y, double value) {
    draw->AddLine({left_edge - 4, y}, {left_edge, y}, weak, 1);
    const std::string label = app::length_label(value, app.display_unit);
    const float length = font->CalcTextSizeA(9, FLT_MAX, 0, label.c_str()).x;
    upright_label(draw, font, 9, {c.min.x + 3, y + 2 + length}, text, label);
  });
  draw->AddRectFilled({c.min.x, c.min.y}, {left_edge, top_edge}, band);
  draw->AddRect({c.min.x, c.min.y}, {left_edge, top_edge}, IM_COL32(126, 126, 126, 77), 0, 0, 1);
}

// The block a move, resize or rotation holds: the proof leaves it out and the
// live layout draws it.
std::optional<std::size_t> dragged_block(const CanvasGesture& gesture) {
  if (const auto* move = std::get_if<CanvasGesture::Move>(&gesture.kind)) return move->block;
  if (const auto* resize = std::get_if<CanvasGesture::Resize>(&gesture.kind)) return resize->block;
  if (const auto* rotate = std::get_if<CanvasGesture::Rotate>(&gesture.kind)) return rotate->block;
  return std::nullopt;
}

PreviewView preview_view(const App& app) {
  const ScreenRect& c = app.canvas_rect;
  return {c.min.x, c.min.y, c.max.x, c.max.y, app.instance_pan.x, app.instance_pan.y, app.instance_zoom,
          ImGui::GetIO().DisplayFramebufferScale.x};
}

// The spinner in the top-right corner of the view inside the rulers and the
// last failure along its top, clear of the spinner, wrapped within the canvas
// so that it shows whole.
void proof_indicators(const App& app) {
  constexpr float inset = 8, spinner_room = 26;
  const ScreenRect& c = app.canvas_rect;
  const float top = c.min.y + ruler_band + inset, left = c.min.x + ruler_band + inset;
  if (app.proof.pending) {
    ImGui::SetCursorScreenPos({c.max.x - spinner_room, top});
    canvas::busy_spinner();
  }
  if (app.proof.error) {
    const float right = c.max.x - spinner_room - inset;
    if (!(right > left)) return;
    ImGui::SetCursorScreenPos({left, top});
    ImGui::PushTextWrapPos(right - ImGui::GetWindowPos().x + ImGui::GetScrollX());
    canvas::error_label(*app.proof.error);
    ImGui::PopTextWrapPos();
  }
}

bool all_painted(std::span<const std::uint8_t> painted) {
  return std::all_of(painted.begin(), painted.end(), [](std::uint8_t flag) { return flag != 0; });
}

// The live runs and bars of the blocks flagged in `painted`.
LiveLayout painted_part(const LiveLayout& live, std::span<const std::uint8_t> painted) {
  const auto flagged = [&](std::size_t block) { return block < painted.size() && painted[block]; };
  LiveLayout part;
  for (const LiveRun& run : live.runs)
    if (flagged(run.block)) part.runs.push_back(run);
  for (const LiveBarcode& code : live.barcodes)
    if (flagged(code.block)) part.barcodes.push_back(code);
  return part;
}

// Whether, of all blocks, only `block` is painted live.
bool only_painted(std::span<const std::uint8_t> painted, std::size_t block) {
  for (std::size_t i = 0; i < painted.size(); ++i)
    if (bool(painted[i]) != (i == block)) return false;
  return true;
}

void instance_view(App& app, platform::Host& host) {
  const auto size = app.instance_size();
  if (!size) {
    ImGui::BeginChild("##empty-hint");
    canvas::empty_hint();
    ImGui::EndChild();
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  app.canvas_rect = ScreenRect{{at.x, at.y}, {at.x + room.x, at.y + room.y}};
  fit_instance(app, host, *size);

  const std::uint64_t page = app.template_page_for_record();
  const std::vector<std::uint8_t> hidden = hidden_flags(app, page);
  refresh_template_image(app, host, *size, page);
  const auto dragged = dragged_block(app.gesture);
  schedule_proof(app, host, preview_view(app), *size, dragged, page);
  const ProofState::Picture* picture = app.proof.picture_for(proof_content(app, dragged, page));
  std::optional<canvas::ShownProof> shown;
  if (picture) shown = canvas::ShownProof{picture->key.omit_block, picture->source.get()};
  const canvas::LivePlan plan =
      canvas::live_plan(shown, app.doc.project.blocks, shown_record_values(app),
                        proof_content(app, dragged, page).omit_block, shown_instance(app, page));
  const std::vector<std::uint8_t>& painted = plan.painted;
  const bool only_dragged = dragged && only_painted(painted, *dragged);
  const LiveLayout live = canvas::layout_blocks(app, host, only_dragged, dragged.value_or(0));
  const bool every_block = all_painted(painted);
  const LiveLayout live_part = every_block ? LiveLayout{} : painted_part(live, painted);

  canvas::CanvasInputs inputs;
  inputs.area = app.canvas_rect;
  inputs.instance = *size;
  inputs.template_page = template_picture(app, *size);
  inputs.hidden = hidden;
  inputs.eyedropper = app.eyedropper.has_value();
  if (app.inline_edit) inputs.inline_block = app.inline_edit->block;
  if (app.show_page_boxes && !app.page_boxes.empty()) inputs.page_boxes = std::span(app.page_boxes);
  if (picture) inputs.proof = canvas::Picture{*app.proof.texture, app.proof.shown_region};
  inputs.proof_covers = plan.covers;
  inputs.live = every_block ? &live : &live_part;
  inputs.block_fills = live.runs.empty();
  {
    const platform::ScrollingTexts scrolling;
    apply_outcome(app, canvas::interact(app, host, inputs));
    inline_ui::show(app, host);
  }

  rulers(app);
  proof_indicators(app);
}

}  // namespace

void canvas(App& app, platform::Host& host) {
  if (app.view == ViewMode::Sheet) {
    sheet_view(app, host);
    return;
  }
  instance_view(app, host);
}

}  // namespace corvane::app
