// The editor on screens of content scale 1, 1.5 and 2, and moved from one to
// another: laid out in the same points, drawn and rasterised at the screen's
// pixels.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/model/model.hpp"
#include "editor_support.hpp"
#include "gui/theme.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

// The starter card on a one-page template, its block selected, so that the
// canvas asks for a template picture and a proof, and the inspector shows
// the block.
std::string project_on_a_template(const TempDir& dir) {
  testing::PdfBuilder builder;
  builder.add_page("0 0 1 rg 0 0 288 144 re f", [] {
    pdf::Dict entries;
    entries.set("MediaBox", pdf::reals({0, 0, 288, 144}));
    return entries;
  }());
  const std::string template_path = dir / "template.pdf";
  std::ofstream(template_path, std::ios::binary) << builder.bytes();
  Project project = app::starter_project();
  project.instance.reset();
  project.template_ = TemplateRef{};
  project.template_->path = template_path;
  const std::string path = dir / "job.corv.json";
  EXPECT_TRUE(model::save_project(project, path));
  return path;
}

using Layout = std::map<std::string, platform::ItemRect, std::less<>>;

// The editor of one screen, at the window's default size in points.
struct ScaledEditor {
  std::unique_ptr<Editor> editor;

  ScaledEditor(const std::string& project, float scale)
      : editor(std::make_unique<Editor>(project, platform::HeadlessOptions{.content_scale = scale})) {
    editor->app.selection = 0;
    settle();
  }
  App& app() { return editor->app; }

  // Frames until the fonts for the screen are built and the template picture
  // and the proof the view wants have arrived.
  void settle() {
    ASSERT_TRUE(editor->settle_fonts());
    ASSERT_TRUE(editor->frames_until("the template picture and the proof", [&] {
      editor->frame();
      const TemplateRaster& raster = app().template_raster;
      const bool template_shown = raster.key && raster.shown == raster.key;
      return template_shown && !app().proof.pending && app().proof.shown;
    }));
    editor->frames();
  }

  Layout layout() const { return editor->host.items().items; }
};

// Every row lies at the same height in points. Across, text widths differ
// a little between densities: the font builder hints each glyph's advance
// to whole pixels of its size, and takes whole pixel sizes (19 for 13
// points at 1.5), so a long status text is up to a twentieth narrower or
// wider; what text widths decide moves by as much, nothing else moves.
constexpr float row_slack = 0.5f;
constexpr float text_slack = 40;

void expect_same_layout(const Layout& at_one, const Layout& scaled, float scale) {
  EXPECT_EQ(scaled.size(), at_one.size()) << "at scale " << scale;
  for (const auto& [label, one] : at_one) {
    const auto found = scaled.find(label);
    if (found == scaled.end()) {
      ADD_FAILURE() << label << " is missing at scale " << scale;
      continue;
    }
    const platform::ItemRect& r = found->second;
    EXPECT_NEAR(r.y0, one.y0, row_slack) << label << " at scale " << scale;
    EXPECT_NEAR(r.y1, one.y1, row_slack) << label << " at scale " << scale;
    EXPECT_NEAR(r.x0, one.x0, text_slack) << label << " at scale " << scale;
    EXPECT_NEAR(r.x1, one.x1, text_slack) << label << " at scale " << scale;
  }
}

// The panels' frames, which no text decides, lie exactly where they lie at
// scale 1.
using Frames = std::map<std::string, ImRect, std::less<>>;
Frames panel_frames() {
  Frames frames;
  for (const char* name : {"##sidebar", "##inspector"}) {
    const ImGuiWindow* panel = ImGui::FindWindowByName(name);
    if (panel) frames[name] = ImRect(panel->Pos.x, panel->Pos.y, panel->Pos.x + panel->Size.x, panel->Pos.y + panel->Size.y);
  }
  return frames;
}

void expect_same_frames(const Frames& at_one, const Frames& scaled, const ScreenRect& canvas_at_one,
                        const ScreenRect& canvas, float scale) {
  ASSERT_EQ(scaled.size(), 2u);
  for (const auto& [name, one] : at_one) {
    const ImRect& r = scaled.at(name);
    EXPECT_TRUE(r.Min.x == one.Min.x && r.Min.y == one.Min.y && r.Max.x == one.Max.x && r.Max.y == one.Max.y)
        << name << " at scale " << scale;
  }
  EXPECT_TRUE(canvas.min.x == canvas_at_one.min.x && canvas.min.y == canvas_at_one.min.y &&
              canvas.max.x == canvas_at_one.max.x && canvas.max.y == canvas_at_one.max.y)
      << "canvas at scale " << scale;
}

// What a screen of `scale` shows the editor at, in pixels and in points.
void expect_drawn_at(ScaledEditor& e, float scale) {
  const ImDrawData* drawn = ImGui::GetDrawData();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->DisplaySize.x, 1440) << "points wide at scale " << scale;
  EXPECT_EQ(drawn->DisplaySize.y, 900) << "points high at scale " << scale;
  EXPECT_EQ(drawn->FramebufferScale.x * drawn->DisplaySize.x, 1440 * scale) << "pixels wide at scale " << scale;
  EXPECT_EQ(e.editor->host.content_scale(), scale);

  // Fonts have a glyph pixel for every screen pixel and measure in points.
  const ImFont* body = theme::font(theme::TextStyle::Body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->FontSize, 13 * scale) << "pixels of the body font at scale " << scale;
  EXPECT_FLOAT_EQ(body->FontSize * body->Scale, 13) << "points of the body font at scale " << scale;

  // The proof and the template picture are rasterised at the screen's pixels.
  const App& app = e.app();
  ASSERT_TRUE(app.proof.shown_key) << "at scale " << scale;
  const float pixels = app.instance_zoom * scale;
  EXPECT_GE(app.proof.shown_key->scale, pixels) << "proof pixels per point at scale " << scale;
  EXPECT_LT(app.proof.shown_key->scale, pixels + 0.25f) << "proof pixels per point at scale " << scale;
  ASSERT_TRUE(app.template_raster.key);
  EXPECT_GE(double(app.template_raster.key->width_bucket), pixels * 288) << "template pixels at scale " << scale;
}

TEST(ContentScale, SamePointsAtEveryScaleDrawnAtTheScreensPixels) {
  TempDir dir;
  // Opened by its name in the working directory: the status line names the
  // project as it was opened, and the text of a long path would move further
  // between densities than the slack allows, whatever folder the test has.
  const WorkingDirectory here(dir.path);
  const std::string project = fs::path(project_on_a_template(dir)).filename();
  Layout reference;
  Frames frames_at_one;
  ScreenRect canvas_at_one;
  float zoom_at_one = 0;
  {
    ScaledEditor at_one(project, 1);
    reference = at_one.layout();
    frames_at_one = panel_frames();
    canvas_at_one = at_one.app().canvas_rect;
    zoom_at_one = at_one.app().instance_zoom;
  }
  ASSERT_GT(reference.size(), 20u);
  ASSERT_EQ(frames_at_one.size(), 2u);

  struct Case {
    float scale;
    float moved_from;  // the scale the window started at, 0: none
  };
  const Case cases[] = {{1, 0}, {1.5f, 0}, {2, 0}, {2, 1}, {1, 2}};
  for (const Case& c : cases) {
    const float start = c.moved_from > 0 ? c.moved_from : c.scale;
    ScaledEditor e(project, start);
    if (c.moved_from > 0) {
      e.editor->host.set_content_scale(c.scale);
      e.settle();
    }
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " from " << start);
    EXPECT_FLOAT_EQ(e.app().instance_zoom, zoom_at_one);
    expect_same_layout(reference, e.layout(), c.scale);
    expect_same_frames(frames_at_one, panel_frames(), canvas_at_one, e.app().canvas_rect, c.scale);
    expect_drawn_at(e, c.scale);
  }
}

}  // namespace
}  // namespace corvane
