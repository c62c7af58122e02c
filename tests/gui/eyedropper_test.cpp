// The armed eyedropper: the proof pixel under a pick, and the colour set on a
// block or on its selected text.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/files.hpp"
#include "editor_support.hpp"
#include "gui/app/colour_editor.hpp"
#include "gui/app/eyedropper.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/colour_management.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Two pixels side by side, red then blue, over the region 10..110 × 20..70.
ProofState two_pixel_proof() {
  ProofState proof;
  proof.shown = true;
  proof.shown_region = Rect{10, 20, 100, 50};
  proof.pixels = ProofState::Pixels{{255, 0, 0, 255, 0, 0, 255, 255}, 2, 1};
  return proof;
}

TEST(EyedropperPixel, ReadsTheCellUnderThePointAndNothingOnOrPastTheFarEdges) {
  struct Case {
    Vec2 point;
    std::optional<Rgb> rgb;
  };
  const Case cases[] = {
      {{10, 20}, Rgb{255, 0, 0}},       // the region's corner
      {{59.9f, 69.9f}, Rgb{255, 0, 0}},
      {{60, 20}, Rgb{0, 0, 255}},       // the second column starts halfway
      {{109.99f, 69.99f}, Rgb{0, 0, 255}},  // inside the last column
      {{110, 30}, std::nullopt},        // right edge
      {{50, 70}, std::nullopt},         // bottom edge
      {{9.9f, 30}, std::nullopt},
      {{50, 19.9f}, std::nullopt},
  };
  const ProofState proof = two_pixel_proof();
  for (const Case& c : cases) EXPECT_EQ(app::proof_pixel(proof, c.point), c.rgb) << c.point.x << "," << c.point.y;
}

TEST(EyedropperPixel, NothingWithoutShownPixels) {
  ProofState hidden = two_pixel_proof();
  hidden.shown = false;
  ProofState none = two_pixel_proof();
  none.pixels.reset();
  ProofState empty = two_pixel_proof();
  empty.pixels->width = 0;
  ProofState short_rows = two_pixel_proof();
  short_rows.pixels->rgba.resize(4);  // fewer bytes than the size says
  for (const ProofState* proof : {&hidden, &none, &empty, &short_rows})
    EXPECT_FALSE(app::proof_pixel(*proof, {60, 30}));
}

// An editor on one text block whose proof pixels are set by hand, so that
// picks are applied without waiting for a proof.
struct Picking : ::testing::Test {
  TempDir dir;
  std::unique_ptr<Editor> editor;

  void SetUp() override {
    Project p = app::starter_project();
    p.instance = Size{288, 144};
    Block block = canvas::new_text_block("t", Rect{20, 20, 200, 60});
    block.text = "Hello world";
    block.color = Color{Color::Cmyk{0, 0, 0, 1}};
    p.blocks = {block};
    ASSERT_TRUE(model::save_project(p, dir / "job.corv.json"));
    editor = std::make_unique<Editor>(dir / "job.corv.json");
  }
  App& app() { return editor->app; }
  const Block& block() { return app().doc.project.blocks.at(0); }
  void arm(PickTarget target, std::size_t index = 0) {
    app().eyedropper = Eyedropper{target, index};
    app().proof = two_pixel_proof();
  }
};

TEST_F(Picking, BlockColourTakesThePixelInTheBlocksModelAsOneUndoStep) {
  arm(PickTarget::BlockColour);
  const auto revision = app().doc.revision;
  app::apply_pick(app(), {20, 30});
  EXPECT_FALSE(app().eyedropper);
  EXPECT_EQ(block().color, Color(colour_management::srgb8_to_cmyk({255, 0, 0})));
  EXPECT_EQ(app().doc.revision, revision + 1);
  EXPECT_EQ(app().status, "picked " + swatches::colour_label(block().color));
  app().undo();
  EXPECT_EQ(block().color, Color(Color::Cmyk{0, 0, 0, 1}));
}

TEST_F(Picking, NothingUnderThePointDisarmsAndChangesNothing) {
  for (const PickTarget target : {PickTarget::BlockColour, PickTarget::SpanColour}) {
    arm(target);
    app().text_selection = std::pair<std::size_t, std::size_t>{0, 5};
    const Project before = app().doc.project;
    app::apply_pick(app(), {110, 30});
    EXPECT_FALSE(app().eyedropper);
    EXPECT_EQ(app().status, "nothing to pick there yet");
    EXPECT_EQ(app().doc.project.blocks, before.blocks);
  }
}

TEST_F(Picking, SpanColourRecoloursTheSelectedTextOnly) {
  arm(PickTarget::SpanColour);
  app().text_selection = std::pair<std::size_t, std::size_t>{0, 5};
  app::apply_pick(app(), {80, 30});
  EXPECT_FALSE(app().eyedropper);
  EXPECT_NE(block().text, "Hello world");
  EXPECT_NE(block().text.find("world"), std::string::npos);
  EXPECT_EQ(block().color, Color(Color::Cmyk{0, 0, 0, 1}));  // the block's own colour stays
  EXPECT_EQ(app().status, "picked " + swatches::colour_label(Color(colour_management::srgb8_to_cmyk({0, 0, 255}))));
  ASSERT_TRUE(app().text_selection);
  EXPECT_LT(app().text_selection->first, app().text_selection->second);
  app().undo();
  EXPECT_EQ(block().text, "Hello world");
}

TEST_F(Picking, SpanColourWithoutSelectedTextAsksForOne) {
  for (const auto& selection : {std::optional<std::pair<std::size_t, std::size_t>>{},
                                std::optional<std::pair<std::size_t, std::size_t>>{{3, 3}}}) {
    arm(PickTarget::SpanColour);
    app().text_selection = selection;
    app::apply_pick(app(), {20, 30});
    EXPECT_FALSE(app().eyedropper);
    EXPECT_EQ(app().status, "select some text first");
    EXPECT_EQ(block().text, "Hello world");
  }
}

// A pick that recolours nothing says so: the block armed for is gone, or the
// selected stretch holds no shown text (here it lies past the text's end).
TEST_F(Picking, NothingRecolouredIsNotReportedAsPicked) {
  const Project before = app().doc.project;
  struct Case {
    PickTarget target;
    std::size_t block;
    std::pair<std::size_t, std::size_t> selection;
  };
  const Case cases[] = {
      {PickTarget::BlockColour, 1, {0, 3}},
      {PickTarget::SpanColour, 1, {0, 3}},
      {PickTarget::SpanColour, 0, {20, 24}},
  };
  for (const Case& c : cases) {
    arm(c.target, c.block);
    app().text_selection = c.selection;
    app::apply_pick(app(), {20, 30});
    EXPECT_FALSE(app().eyedropper);
    EXPECT_EQ(app().status, "nothing was recoloured");
    EXPECT_EQ(app().doc.project, before);
  }
}

// The real canvas: a click with the eyedropper armed picks from the proof
// the editor made, white where the page is empty.
TEST_F(Picking, AClickOnTheCanvasPicksFromTheProof) {
  (void)editor->frames_until("the proof", [&] {
    editor->frame();
    return app().proof.pixels && app().proof.shown && !app().proof.pending;
  });
  ASSERT_TRUE(app().proof.pixels && app().proof.shown) << "no proof within the wait";
  app().eyedropper = Eyedropper{PickTarget::BlockColour, 0};
  // Page point (250, 120): right of and below the block, inside the proof.
  const float x = app().instance_pan.x + 250 * app().instance_zoom;
  const float y = app().instance_pan.y + 120 * app().instance_zoom;
  editor->host.mouse_move(x, y);
  editor->frame();
  editor->host.mouse_button(0, true);
  editor->frame();
  editor->host.mouse_button(0, false);
  editor->frame();
  EXPECT_FALSE(app().eyedropper);
  EXPECT_EQ(app::rgb_bytes(block().color), (Rgb{255, 255, 255}));
  EXPECT_EQ(app::model_of(block().color), ColorSpace::Cmyk);
  EXPECT_EQ(app().status.rfind("picked ", 0), 0u) << app().status;
}

// The screen shows the template's navy band through the press profile; the
// eyedropper gives back the band's own ink, not the plain formula's
// C98 M47 Y0 K48.
TEST(PickingFromTheProof, ACmykBandComesBackAsItsInk) {
  TempDir dir;
  testing::PdfBuilder builder;
  pdf::Dict entries;
  entries.set("MediaBox", pdf::reals({0, 0, 200, 100}));
  builder.add_page("1 0.7 0 0.3 k 0 0 200 100 re f", std::move(entries));
  const std::string template_path = dir / "template.pdf";
  std::ofstream(template_path, std::ios::binary) << builder.bytes();
  Project p = app::starter_project();
  p.template_ = TemplateRef{};
  p.template_->path = template_path;
  Block block = canvas::new_text_block("t", Rect{150, 70, 40, 20});
  block.color = Color{Color::Cmyk{0, 0, 0, 1}};
  p.blocks = {block};
  ASSERT_TRUE(model::save_project(p, dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  App& app = editor.app;
  (void)editor.frames_until("the proof", [&] {
    editor.frame();
    return app.proof.pixels && app.proof.shown && !app.proof.pending;
  });
  ASSERT_TRUE(app.proof.pixels && app.proof.shown) << "no proof within the wait";

  app.eyedropper = Eyedropper{PickTarget::BlockColour, 0};
  editor.host.mouse_move(app.instance_pan.x + 50 * app.instance_zoom, app.instance_pan.y + 50 * app.instance_zoom);
  editor.frame();
  editor.host.mouse_button(0, true);
  editor.frame();
  editor.host.mouse_button(0, false);
  editor.frame();
  ASSERT_FALSE(app.eyedropper);
  const auto* ink = std::get_if<Color::Cmyk>(&app.doc.project.blocks[0].color.kind);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->c, 1, 0.02);
  EXPECT_NEAR(ink->m, 0.7, 0.02);
  EXPECT_NEAR(ink->y, 0, 0.02);
  EXPECT_NEAR(ink->k, 0.3, 0.02);
  EXPECT_EQ(app.status.rfind("picked C", 0), 0u) << app.status;
}

}  // namespace
}  // namespace corvane
