// The sheet view: a header row summarising the plan with its switches and
// navigation, then the sheet drawn from the plan, mirrored on the back of
// two-sided output. It edits only view state, never the project.
#include "gui/app/sheet_view.hpp"

#include <imgui/imgui.h>

#include <cmath>
#include <limits>
#include <map>

#include "core/format.hpp"
#include "core/marks.hpp"
#include "gui/app/app.hpp"
#include "gui/app/sidebar_rows.hpp"
#include "gui/canvas/geometry.hpp"
#include "gui/canvas/indicators.hpp"
#include "gui/canvas/sheet_geometry.hpp"
#include "gui/platform/input.hpp"
#include "gui/platform/item_log.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

using canvas::SheetMirror;

ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
// Colours given premultiplied, as the toolkit draws straight alpha.
ImU32 premultiplied(int r, int g, int b, int a) {
  // Example: premultiplied (24, 24, 24, 38) gives 24 × 255 / 38 = 161, so a grey of 161 at alpha
  // 38; alpha 0 gives black, and the result is capped at 255.
  const auto straight = [a](int v) { return a == 0 ? 0 : std::min(255, v * 255 / a); };
  return IM_COL32(straight(r), straight(g), straight(b), a);
}

// Shows the plan's error when there is one, else a fixed fallback text.
void plan_error_label(const App& app) {
  ImGui::PushTextWrapPos(0);  // wrapped at the canvas's edge
  theme::text(app.plan_error ? std::string_view(*app.plan_error) : "no layout to show");
  ImGui::PopTextWrapPos();
}

// These widths are measured before anything is drawn, so that next_group can choose the line a
// group goes on.
float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }
float button_width(std::string_view label) { return text_width(label) + 2 * ImGui::GetStyle().FramePadding.x; }
float checkbox_width(std::string_view label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(label);
}

// The next group of the header on the same line when it fits there, else on
// a line of its own: in a narrow window the header takes more lines rather
// than leave the sheet navigation and the side switch out of reach.
void next_group(float width) {
  if (rows::fits_on_row(width)) ImGui::SameLine();
}

// The room of "sheet {} of {}" for `sheets` sheets: the sheet number's every
// digit as wide as the widest, so that "▶" stays put as the number grows.
float counter_width(std::uint64_t sheets) {
  // On a tie the earlier digit is kept, because only a strictly wider one replaces it.
  static constexpr std::string_view digits = "0123456789";
  char widest = '0';
  for (const char digit : digits) {
    if (text_width({&digit, 1}) > text_width({&widest, 1})) widest = digit;
  }
  const std::string total = std::to_string(sheets);
  // Example: 123 sheets leave room for three of the widest digit, followed by " of 123".
  return text_width("sheet " + std::string(total.size(), widest) + " of " + total);
}

void sheet_navigation(const Plan& plan, App& app) {
  // The index counts from 0, while the counter shows it from 1.
  const std::string counter = fmt::format("sheet {} of {}", {app.sheet_index + 1, plan.sheets});
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float room = counter_width(plan.sheets);
  next_group(button_width("◀") + spacing + room + spacing + button_width("▶"));
  // Pressing ◀ on the first sheet, or ▶ on the last, does nothing.
  if (ImGui::Button("◀") && app.sheet_index > 0) app.sheet_index -= 1;
  platform::note_item("◀");
  ImGui::SameLine();
  const float counter_x = ImGui::GetCursorPosX();
  ImGui::TextUnformatted(counter.c_str());
  // The ▶ button is placed at a fixed offset from the counter's start, not after its text, so it
  // does not move as the number's width changes.
  ImGui::SameLine(counter_x + room + spacing);
  if (ImGui::Button("▶") && app.sheet_index + 1 < plan.sheets) app.sheet_index += 1;
  platform::note_item("▶");
}

// The spinner's place is kept whether it turns or not, "render" on or off:
// the navigation after it must not move under a user's presses.
void spinner_place(const App& app) {
  next_group(canvas::busy_spinner_size);
  if (app.show_render && app.sheet_preview.pending) {
    canvas::busy_spinner();
  } else {
    ImGui::Dummy({canvas::busy_spinner_size, canvas::busy_spinner_size});
  }
}

void sheet_header(const Plan& plan, App& app) {
  const Grid& grid = plan.grid;
  // The summary is cut to the width left on its row, so a long one never pushes the controls after
  // it.
  theme::shortened_label(fmt::format("{} × {} = {} per sheet · {} record(s) · {} sheet(s)",
                                     {grid.cols, grid.rows, grid.per_sheet, plan.records, plan.sheets}),
                         ImGui::GetContentRegionAvail().x);
  next_group(checkbox_width("render"));
  ImGui::Checkbox("render", &app.show_render);
  platform::note_item("render");
  next_group(checkbox_width("order"));
  ImGui::Checkbox("order", &app.show_order);
  platform::note_item("order");
  spinner_place(app);
  // Navigation appears only with more than one sheet, and the Front/Back switch only when duplex
  // is on.
  if (plan.sheets > 1) sheet_navigation(plan, app);
  if (app.doc.project.output.duplex != Duplex::Off) {
    static constexpr theme::Option sides[] = {{"Front", 0}, {"Back", 1}};
    next_group(theme::segmented_min_width(sides));
    theme::segmented("sheet-side", app.side, sides);
  }
  // After every control and on a line of its own, shortened to it: however
  // long, it moves none of them.
  if (app.show_render && app.sheet_preview.error) {
    canvas::error_label(*app.sheet_preview.error, ImGui::GetContentRegionAvail().x);
  }
}

void fit_sheet(App& app, platform::Host& host, const Size& sheet) {
  // While this countdown is above zero, each frame fits the sheet into the canvas again. Nothing
  // is spent before the canvas has a width of more than one point.
  std::uint32_t& countdown = app.fit_countdown[1];
  if (countdown == 0 || !(app.canvas_rect.width() > 1)) return;
  canvas::View view{app.sheet_pan, app.sheet_zoom};
  // When no fit is found, the current view stays, but the frame still counts down.
  if (const auto fitted = canvas::fit(app.canvas_rect, sheet, canvas::sheet_fit_margin)) view = *fitted;
  countdown -= 1;
  // On the last counted frame, the start zoom is applied about the canvas centre, on top of the
  // fitted view.
  if (countdown == 0 && app.start_zoom) {
    const Vec2 centre{(app.canvas_rect.min.x + app.canvas_rect.max.x) / 2,
                      (app.canvas_rect.min.y + app.canvas_rect.max.y) / 2};
    view = canvas::zoom_about(view, centre, *app.start_zoom);
  }
  app.sheet_pan = view.pan;
  app.sheet_zoom = view.zoom;
  // The repaint lets the countdown run on without waiting for user input.
  host.request_repaint();
}

void zoom_and_pan(App& app, bool hovered, bool dragged) {
  const ImGuiIO& io = ImGui::GetIO();
  canvas::View view{app.sheet_pan, app.sheet_zoom};
  if (hovered) {
    const Vec2 pointer{io.MousePos.x, io.MousePos.y};
    const float scroll_x = io.MouseWheelH * canvas::scroll_points_per_step;
    const float scroll_y = io.MouseWheel * canvas::scroll_points_per_step;
    // With the command key held, the vertical wheel zooms about the pointer, multiplying the
    // current zoom by the wheel factor. Otherwise both wheel axes pan, the horizontal one
    // included.
    if (scroll_y != 0 && platform::command_held(io)) {
      view = canvas::zoom_about(view, pointer, canvas::wheel_zoom_factor(io.MouseWheel) * view.zoom);
    } else {
      view.pan.x += scroll_x;
      view.pan.y += scroll_y;
    }
  }
  // Only a left-button drag pans; the middle button is accepted by the button but moves nothing
  // here.
  if (dragged) {
    view.pan.x += io.MouseDelta.x;
    view.pan.y += io.MouseDelta.y;
  }
  app.sheet_pan = view.pan;
  app.sheet_zoom = view.zoom;
}

void schedule_preview(App& app, platform::Host& host, const Size& sheet) {
  const ScreenRect& c = app.canvas_rect;
  // The framebuffer scale on x serves as the display's pixels per screen point.
  const PreviewView view{c.min.x, c.min.y, c.max.x, c.max.y, app.sheet_pan.x, app.sheet_pan.y, app.sheet_zoom,
                         ImGui::GetIO().DisplayFramebufferScale.x};
  schedule_sheet_preview(app, host, view, sheet);
}

// Everything the drawing of one frame reads.
struct SheetFrame {
  ImDrawList* draw;
  canvas::View view;
  Size sheet;
  SheetMirror mirror;
  Palette palette;

  // Converts sheet points into screen coordinates through the frame's pan and zoom.
  ImVec2 screen(double x, double y) const {
    const Vec2 p = canvas::to_screen(view, x, y);
    return {p.x, p.y};
  }
  void outline(const Rect& r, ImU32 colour, float thickness = 1) const {
    draw->AddRect(screen(r.x, r.y), screen(r.x + r.width, r.y + r.height), colour, 0, 0, thickness);
  }
  void fill(const Rect& r, ImU32 colour) const {
    draw->AddRectFilled(screen(r.x, r.y), screen(r.x + r.width, r.y + r.height), colour);
  }
};

void draw_marks(const SheetFrame& f, const CropMarks& marks, const Grid& grid, canvas::CellSpot drawn,
                const Rect& cell) {
  constexpr double open = std::numeric_limits<double>::infinity();
  // Sides that face a neighbouring cell get zero free space and outer sides get infinite space, so
  // marks are drawn only around the grid's edge. Example: column 0 of 3 is open on the left and
  // closed on the right.
  const FreeSpace free{drawn.col > 0 ? 0 : open, drawn.col + 1 < grid.cols ? 0 : open, drawn.row > 0 ? 0 : open,
                       drawn.row + 1 < grid.rows ? 0 : open};
  for (const marks::Segment& s : marks::segments(free, cell.x, cell.y, cell.width, cell.height, marks.offset,
                                                 marks.length)) {
    f.draw->AddLine(f.screen(s.x0, s.y0), f.screen(s.x1, s.y1), IM_COL32(60, 60, 60, 255), 1);
  }
}

void draw_cells(const SheetFrame& f, const App& app, const Plan& plan, const Project& project, bool preview_shown) {
  const Grid& grid = plan.grid;
  // Placements are keyed by grid spot for the lookup per cell; a later placement on the same spot
  // replaces an earlier one.
  std::map<std::pair<std::uint64_t, std::uint64_t>, Placement> placed;
  for (const Placement& p : plan.on_sheets(app.sheet_index, app.sheet_index + 1)) placed[{p.col, p.row}] = p;

  const Rgba selection = theme::faded(theme::selection_fill(), 0.18);
  const float zoom = f.view.zoom;
  for (std::uint64_t row = 0; row < grid.rows; ++row) {
    for (std::uint64_t col = 0; col < grid.cols; ++col) {
      // On a mirrored back side, the cell is drawn where it lands after mirroring.
      const Rect cell = canvas::mirrored(canvas::cell_rect(grid, {col, row}), f.sheet, f.mirror);
      const auto found = placed.find({col, row});
      const Placement* placement = found == placed.end() ? nullptr : &found->second;
      // Three cases: a cell holding a record, a placed cell without a record, and an unplaced
      // cell. The fills are skipped while a preview is shown, so the rendered picture shows
      // through.
      if (placement && placement->record) {
        if (!preview_shown) f.fill(cell, u32(selection));
        f.outline(cell, u32(f.palette.accent));
      } else if (placement) {
        if (!preview_shown) f.fill(cell, premultiplied(24, 24, 24, 38));
        f.outline(cell, IM_COL32(150, 150, 150, 255));
      } else {
        f.outline(cell, IM_COL32(190, 190, 190, 255));
      }
      if (project.bleed > 0) {
        const double b = project.bleed;
        // The bleed outline grows the cell by the bleed on every side.
        f.outline({cell.x - b, cell.y - b, cell.width + 2 * b, cell.height + 2 * b}, IM_COL32(150, 170, 200, 255));
      }
      // Marks go by the drawn position, so that a mirrored cell gets the open sides of where it
      // appears. Example: with 4 columns mirrored horizontally, column 0 is drawn as column 3.
      const canvas::CellSpot drawn{f.mirror.horizontal ? grid.cols - 1 - col : col,
                                   f.mirror.vertical ? grid.rows - 1 - row : row};
      // Marks are skipped once their length on screen falls below 1.5 points.
      if (project.output.crop_marks && zoom * project.output.crop_marks->length >= 1.5) {
        draw_marks(f, *project.output.crop_marks, grid, drawn, cell);
      }
      // Numbers appear only where the cell is over 18 × 14 points on screen.
      if (app.show_order && cell.width * zoom > 18 && cell.height * zoom > 14) {
        std::uint64_t number = 0;
        ImU32 colour = IM_COL32(150, 150, 150, 255);
        if (placement && placement->record) {
          // The number shown is the record number when there is one, else the cell number, else
          // the spot's place in the fill order, always counted from 1.
          number = *placement->record + 1;
          colour = IM_COL32(60, 60, 60, 255);
        } else if (placement) {
          number = placement->cell + 1;
        } else {
          number = canvas::fill_position(plan.flow, grid.cols, grid.rows, {col, row}) + 1;
        }
        const ImVec2 at = f.screen(cell.x, cell.y);
        const std::string text = std::to_string(number);
        f.draw->AddText(ImGui::GetFont(), 11, {at.x + 4, at.y + 3}, colour, text.c_str());
      }
    }
  }
}

void draw_fill_arrow(const SheetFrame& f, const Plan& plan) {
  const auto p0 = canvas::cell_centre(plan.grid, plan.flow, 0, f.mirror);
  const auto p1 = canvas::cell_centre(plan.grid, plan.flow, 1, f.mirror);
  const ImVec2 s0 = f.screen(p0.x, p0.y), s1 = f.screen(p1.x, p1.y);
  const ImVec2 half{(s1.x - s0.x) / 2, (s1.y - s0.y) / 2};
  // The shaft runs from a quarter to three quarters of the way between the first two cell centres.
  // Example: centres 100 apart give a shaft of 50 and a head of 12.5, its strokes turned 36° each
  // way.
  const ImVec2 start{s0.x + (s1.x - s0.x) / 4, s0.y + (s1.y - s0.y) / 4};
  const ImVec2 end{start.x + half.x, start.y + half.y};
  const float length = std::hypot(half.x, half.y);
  // When both centres coincide, the length is 0; the direction is then left as the zero vector,
  // avoiding a division by zero.
  const ImVec2 u = length > 0 ? ImVec2{half.x / length, half.y / length} : half;
  const float head = length / 4;
  constexpr float cos36 = 0.809017f, sin36 = 0.587785f;
  const ImU32 colour = premultiplied(77, 128, 187, 217);
  f.draw->AddLine(start, end, colour, 1.5f);
  for (const float turn : {sin36, -sin36}) {
    const ImVec2 turned{u.x * cos36 - u.y * turn, u.x * turn + u.y * cos36};
    f.draw->AddLine(end, {end.x - head * turned.x, end.y - head * turned.y}, colour, 1.5f);
  }
}

void draw_sheet(App& app, const Plan& plan, const Project& project, bool preview_shown) {
  // Draws back to front: the canvas field, the page shadow, the white page, the preview image, the
  // page outline, the margins, then the cells and the fill arrow on top.
  SheetFrame f{ImGui::GetWindowDrawList(), {app.sheet_pan, app.sheet_zoom}, project.layout.oriented_sheet(),
               canvas::sheet_mirror(project.output.duplex, app.side), Palette::make(theme::current_dark())};
  const ScreenRect& c = app.canvas_rect;
  const platform::ScrollingTexts scrolling;
  // Zoomed in or panned, the sheet reaches past the area below the header.
  f.draw->PushClipRect({c.min.x, c.min.y}, {c.max.x, c.max.y}, true);
  f.draw->AddRectFilled({c.min.x, c.min.y}, {c.max.x, c.max.y}, u32(f.palette.field));
  const ImVec2 a = f.screen(0, 0), b = f.screen(f.sheet.width, f.sheet.height);
  f.draw->AddRectFilled({a.x - 2, a.y - 2}, {b.x + 2, b.y + 2}, IM_COL32(0, 0, 0, 40), 2);
  f.draw->AddRectFilled(a, b, IM_COL32(255, 255, 255, 255));
  if (preview_shown) {
    const Rect& r = app.sheet_preview.shown_region;
    // The texture covers only the region it was rendered for, which can be smaller than the whole
    // sheet.
    f.draw->AddImage(app.sheet_preview.texture->id, f.screen(r.x, r.y), f.screen(r.x + r.width, r.y + r.height));
  }
  f.draw->AddRect(a, b, u32(f.palette.faint_text), 0, 0, 1);
  const Margins& m = project.layout.margins;
  // The area inside the margins is outlined mirrored, like the cells.
  const Rect inside{m.left, m.top, f.sheet.width - m.left - m.right, f.sheet.height - m.top - m.bottom};
  f.outline(canvas::mirrored(inside, f.sheet, f.mirror), premultiplied(152, 96, 96, 204));
  draw_cells(f, app, plan, project, preview_shown);
  if (app.show_order && plan.grid.per_sheet > 1) draw_fill_arrow(f, plan);
  f.draw->PopClipRect();
}

}  // namespace

void sheet_view(App& app, platform::Host& host) {
  // Without a plan, only the error or its fallback text is shown.
  if (!app.plan) {
    ImGui::BeginChild("##no-plan");
    plan_error_label(app);
    ImGui::EndChild();
    return;
  }
  sheet_header(*app.plan, app);

  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  // The canvas rectangle is set before fitting and scheduling, since both read it.
  app.canvas_rect = ScreenRect{{at.x, at.y}, {at.x + room.x, at.y + room.y}};
  // Copies for the frame: the drawing must not hold the document.
  const Plan plan = *app.plan;
  const Project project = app.doc.project;
  const Size sheet = project.layout.oriented_sheet();
  // Fitting comes before scheduling, so the preview is asked for with the fitted view.
  fit_sheet(app, host, sheet);

  bool preview_shown = false;
  if (app.show_render) {
    schedule_preview(app, host, sheet);
    // A texture drawn for another sheet, side or revision is left undrawn.
    preview_shown = app.sheet_preview.shows(sheet_content(app));
  }

  if (room.x > 0 && room.y > 0) {
    ImGui::InvisibleButton("##sheet", room, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    // Panning and zooming happen after the preview was scheduled: the drawing already uses the new
    // view, and the preview follows on the next frame.
    zoom_and_pan(app, ImGui::IsItemHovered(), ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left));
  }
  draw_sheet(app, plan, project, preview_shown);
}

}  // namespace corvane::app
