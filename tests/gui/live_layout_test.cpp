// The live layout of text and barcode blocks: which blocks are laid out, what
// their runs say, and the fonts handed to the toolkit a frame ahead of use.
#include "gui/canvas/live_layout.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "editor_support.hpp"
#include "gui/canvas/live_paint.hpp"
#include "gui/preview_fonts.hpp"

namespace corvane {
namespace {

// Builds a front-side text block at x 10, y 20 and 200 wide, set in 12 pt with visible overflow;
// tests set other fields on the copy it returns.
Block text_block(std::string text) {
  Block block;
  block.id = "t";
  block.rect = {10, 20, 200, 40};
  block.text = std::move(text);
  block.size_pt = 12;
  block.overflow = Overflow{Overflow::Visible{}};
  return block;
}

// Each test gets its own editor; its blocks are swapped in through a commit, and the block layout
// is read back as plain text.
struct LiveLayoutTest : ::testing::Test {
  Editor editor;
  void use(std::vector<Block> blocks) {
    // The template is cleared in the same commit, so the given blocks are all that is laid out.
    editor.app.commit([&](Project& p) {
      p.template_.reset();
      p.blocks = std::move(blocks);
    });
  }
  // Same frame, no filtering arguments set; tests that need other arguments call
  // canvas::layout_blocks directly.
  LiveLayout layout() { return canvas::layout_blocks(editor.app, editor.host, false, 0); }
  // Joins every run's text in order, so checks can ignore how text was split into runs.
  std::string text_of(const LiveLayout& live) {
    std::string text;
    for (const LiveRun& run : live.runs) text += run.text;
    return text;
  }
};

TEST(LiveColour, ModelColoursAsOpaqueBytes) {
  struct Case {
    Color colour;
    Rgba rgba;
  };
  const Case cases[] = {
      {Color{Color::Gray{0.5}}, {128, 128, 128, 255}},
      {Color{Color::Rgb{1.2, -0.1, 0.2}}, {255, 0, 51, 255}},
      // CMYK as the rasterised pages show it: through the press profile.
      {Color{Color::Cmyk{0, 0, 0, 1}}, {44, 41, 42, 255}},
      {Color{Color::Cmyk{1, 0.5, 0, 0}}, {0, 116, 188, 255}},
      {Color{Color::Cmyk{1, 0.7, 0, 0.3}}, {3, 70, 131, 255}},
  };
  // On failure, the pointer difference streams the index of the failing case.
  for (const auto& c : cases) EXPECT_EQ(canvas::live_colour(c.colour), c.rgba) << &c - cases;
}

TEST_F(LiveLayoutTest, WithoutDataPlaceholdersShowTheirNamesHighlighted) {
  use({text_block("Dear {{Name}}")});
  editor.app.data_preview = false;
  const LiveLayout live = layout();
  ASSERT_FALSE(live.runs.empty());
  EXPECT_EQ(text_of(live), "Dear {{Name}}");
  for (const LiveRun& run : live.runs) {
    // A run is highlighted exactly when it holds a placeholder, so the name must stay in a run of
    // its own, apart from "Dear ".
    EXPECT_EQ(run.highlight, run.text.find("{{") != std::string::npos) << run.text;
    EXPECT_EQ(run.block_x, 10);
    EXPECT_EQ(run.block_y, 20);
  }
}

// With data preview on but no dataset loaded, neither text runs nor barcodes are produced, rather
// than raw placeholder names.
TEST_F(LiveLayoutTest, DataPreviewWithoutDataLaysOutNothing) {
  use({text_block("Dear {{Name}}")});
  editor.app.dataset.reset();
  editor.app.data_preview = true;
  const LiveLayout live = layout();
  EXPECT_TRUE(live.runs.empty());
  EXPECT_TRUE(live.barcodes.empty());
}

TEST_F(LiveLayoutTest, BlocksOfTheOtherSideOrAnotherPageAreLeftOut) {
  Block back = text_block("back");
  back.side = Side::Back;
  Block second_page = text_block("page");
  second_page.page = 1;
  Block picture = text_block("x.png");
  picture.image = ImageRef{};
  use({back, second_page, picture, text_block("front")});
  editor.app.data_preview = false;
  EXPECT_EQ(text_of(layout()), "backfront");  // one-sided: sides do not matter

  // Once duplex is set, side 0 shows only front blocks and side 1 only back blocks.
  editor.app.commit([](Project& p) { p.output.duplex = Duplex::LongEdge; });
  EXPECT_EQ(text_of(layout()), "front");
  editor.app.side = 1;
  EXPECT_EQ(text_of(layout()), "back");

  editor.app.side = 0;
  // Blocks are back, second_page, picture and front, at indices 0 to 3; with true, only the block
  // at the given index (3, "front") is laid out.
  EXPECT_EQ(text_of(canvas::layout_blocks(editor.app, editor.host, true, 0)), "");
  EXPECT_EQ(text_of(canvas::layout_blocks(editor.app, editor.host, true, 3)), "front");
  // An inline edit session on block 3 drops it from the layout, so nothing is left.
  editor.app.inline_edit = InlineSession{3};
  EXPECT_EQ(text_of(layout()), "");
}

TEST_F(LiveLayoutTest, BarcodesThatCannotBeEncodedShowNoBars) {
  Block good = text_block("12345");
  good.barcode = Barcode{Symbology::Code128};
  Block bad = text_block("not digits");
  bad.barcode = Barcode{Symbology::Ean13};
  use({good, bad});
  editor.app.data_preview = false;
  const LiveLayout live = layout();
  // Only the Code128 block gives an entry; "not digits" cannot be encoded as EAN-13, so it gets no
  // entry at all.
  ASSERT_EQ(live.barcodes.size(), 1u);
  ASSERT_FALSE(live.barcodes[0].bars.empty());
  for (const Rect& bar : live.barcodes[0].bars) {
    EXPECT_GE(bar.x, 0);
    // Every bar stays within the block's 200-point width, with a small allowance for rounding.
    EXPECT_LE(bar.x + bar.width, 200 + 1e-9);
  }
}

// Too long to fit within a frame, a block's text is left to the proof; its
// neighbours and text at the limit (counted in characters) are laid out.
TEST_F(LiveLayoutTest, TextPastTheLiveLimitIsLeftToTheProof) {
  // limit−1 ASCII letters plus "é" is exactly the limit in characters but one byte more, so
  // counting bytes would wrongly drop this block.
  const Block at_limit = text_block(std::string(canvas::live_text_limit - 1, 'x') + "é");
  // One character past the limit, so this block alone is skipped.
  const Block past = text_block(std::string(canvas::live_text_limit + 1, 'y'));
  use({at_limit, past, text_block("Hello")});
  editor.app.data_preview = false;
  const std::string shown = text_of(layout());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'x'), std::ptrdiff_t(canvas::live_text_limit - 1));
  EXPECT_EQ(shown.find('y'), std::string::npos);
  // The "é" is followed directly by "Hello" only because the block in between was left out.
  EXPECT_TRUE(shown.ends_with("éHello")) << shown.substr(shown.size() - 10);
}

TEST_F(LiveLayoutTest, FontIsUsableTheFrameAfterItWasHandedOver) {
  use({text_block("Hello")});
  editor.app.data_preview = false;
  const LiveLayout first = layout();
  ASSERT_FALSE(first.runs.empty());
  EXPECT_EQ(first.runs[0].family, platform::proportional);
  // The first layout hands "face-0" to the host and queues it as pending, but runs keep the
  // proportional fallback until promotion.
  EXPECT_EQ(editor.app.preview_fonts.pending, std::set<std::string>{"face-0"});
  EXPECT_TRUE(editor.host.fonts().family("face-0"));

  EXPECT_EQ(layout().runs[0].family, platform::proportional);  // still the same frame
  // Promotion moves pending faces into the registered set; only then do runs use them.
  preview_fonts::promote(editor.app.preview_fonts);
  EXPECT_EQ(layout().runs[0].family, "face-0");
  EXPECT_EQ(editor.app.preview_fonts.registered.size(), 1u);
}


// Writes in binary mode, so the CSV line endings stay exactly as written.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Kept layouts must be exactly what laying everything out afresh gives, after
// every kind of change a layout reads: the block, its place, the record, the
// data file, the placeholder display and the block list itself.
TEST_F(LiveLayoutTest, KeptLayoutsEqualFreshOnesAcrossEdits) {
  TempDir dir;
  const std::string csv = dir / "people.csv";
  write_file(csv, "Name,Code\nAda,12345\nGrace Brewster Murray Hopper,67890\n");
  Block greeting = text_block("Hello {{Name}}");
  greeting.overflow = Overflow{Overflow::Shrink{4}};
  Block code = text_block("{{Code}}");
  code.rect = {10, 80, 200, 40};
  code.barcode = Barcode{Symbology::Code128};
  use({greeting, code});
  editor.app.commit([&](Project& p) { p.data.csv_path = Path(csv); });
  editor.app.load_data();
  ASSERT_TRUE(editor.app.dataset);

  // Each step changes one thing a layout reads; the record index, preview flag and reload act on
  // the app without a commit.
  const std::pair<const char*, std::function<void(App&)>> steps[] = {
      {"as loaded", [](App&) {}},
      {"moved and turned", [](App& a) { a.commit([](Project& p) { p.blocks[0].rect.x += 30, p.blocks[0].rotation_deg = 90; }); }},
      {"narrower", [](App& a) { a.commit([](Project& p) { p.blocks[0].rect.width = 60; }); }},
      {"new text", [](App& a) { a.commit([](Project& p) { p.blocks[0].text = "[b]Hi[/b] {{Name}}"; }); }},
      {"coloured", [](App& a) { a.commit([](Project& p) { p.blocks[0].color = Color{Color::Rgb{1, 0, 0}}; }); }},
      {"next record", [](App& a) { a.record = 1; }},
      {"names shown", [](App& a) { a.data_preview = false; }},
      {"data shown", [](App& a) { a.data_preview = true; }},
      {"data file changed", [&](App& a) {
         write_file(csv, "Name,Code\nAlan,11111\nEdsger,22222\n");
         a.load_data();
       }},
      {"barcode moved", [](App& a) { a.commit([](Project& p) { p.blocks[1].rect.y = 5; }); }},
      {"first block deleted", [](App& a) { a.commit([](Project& p) { p.blocks.erase(p.blocks.begin()); }); }},
  };
  LiveLayout previous;
  for (const auto& [name, step] : steps) {
    step(editor.app);
    const LiveLayout kept = layout();
    // Clearing the kept layout forces the next call to lay everything out from scratch.
    editor.app.live_layout = {};
    const LiveLayout fresh = layout();
    EXPECT_EQ(kept, fresh) << name;
    EXPECT_FALSE(fresh.runs.empty() && fresh.barcodes.empty()) << name;
    // Each step must change what is shown, so the kept-equals-fresh check cannot pass just because
    // nothing changed.
    EXPECT_NE(fresh, previous) << name << " changed nothing shown";
    previous = fresh;
  }
}


// Live glyphs stand where the core's layout puts them: four equal letters
// painted in the block's own face step by the run's width over four.
TEST_F(LiveLayoutTest, PaintedGlyphsStepByTheLaidOutAdvances) {
  use({text_block("HHHH")});
  editor.app.data_preview = false;
  editor.frames();
  LiveLayout live = layout();
  // Frames run before and after promotion, so the second layout uses the block's own face instead
  // of the fallback.
  preview_fonts::promote(editor.app.preview_fonts);
  editor.frames();
  live = layout();
  ASSERT_EQ(live.runs.size(), 1u);
  ASSERT_TRUE(live.runs[0].family.starts_with("face-")) << live.runs[0].family;
  const float zoom = 3;
  float first_x = 0, last_x = 0;
  editor.host.frame(nullptr, [&](platform::Host&) {
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const int first = draw->VtxBuffer.Size;
    canvas::paint_live(draw, 0, 0, zoom, live, true);
    // Each glyph is one quad of four vertices, so four letters give 16 vertices.
    ASSERT_EQ(draw->VtxBuffer.Size - first, 16);  // four quads
    first_x = draw->VtxBuffer[first].pos.x;
    // Vertex first+12 starts the fourth quad, three glyph steps after the first.
    last_x = draw->VtxBuffer[first + 12].pos.x;
  });
  // For example, a run 40 wide gives 40/4×3 = 30 per step, so 90 is expected between the first and
  // last glyph, within 1%.
  const double step = live.runs[0].width / 4 * zoom;
  EXPECT_NEAR(last_x - first_x, 3 * step, 0.01 * 3 * step);
}

}  // namespace
}  // namespace corvane
