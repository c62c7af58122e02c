// The rules that decide whether an exact preview still serves the view: the
// visible part, the region asked for around it, the scale, and when a new
// request is needless.
#include "gui/canvas/preview_keys.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The scale is zoom times pixels per point, raised to the next quarter step with a floor of 0.25.
// For example, 0.3 becomes 0.5 and 1.1 becomes 1.25. For a whole page at zoom 8, it is lowered
// below 8 so the picture stays within max_preview_pixels.
TEST(PreviewScale, QuarterStepsCappedAtTheMaximumPixels) {
  struct Case {
    float zoom, pixels_per_point;
    Rect region;
    float scale;
  };
  const Case cases[] = {
      {1, 2, {0, 0, 100, 100}, 2},         {0.3f, 1, {0, 0, 100, 100}, 0.5f},
      {0.01f, 1, {0, 0, 100, 100}, 0.25f}, {1.1f, 1, {0, 0, 100, 100}, 1.25f},
      {1, 1, {0, 0, 100, 100}, 1},         {8, 1, {0, 0, 612, 792}, 7.0370f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(canvas::preview_scale(c.zoom, c.pixels_per_point, c.region), c.scale, 1e-3)
        << c.zoom << " " << c.region.width;
  }
  const float capped = canvas::preview_scale(8, 1, {0, 0, 612, 792});
  // The cap is checked directly against the pixel count, with a small allowance for float
  // rounding.
  EXPECT_LE(612.0 * 792 * capped * capped, canvas::max_preview_pixels * 1.0001);
}

TEST(PreviewRegion, VisiblePartWithinThePage) {
  struct Case {
    float pan_x, pan_y, zoom;
    std::optional<Rect> visible;
  };
  // A canvas from (0, 0) to (1000, 800) over a 612 × 792 page.
  const Case cases[] = {
      {100, 50, 1, Rect{0, 0, 612, 750}},
      {-100, 0, 2, Rect{50, 0, 500, 400}},
      {0, 0, 0.5f, Rect{0, 0, 612, 792}},
      {999.5f, 0, 1, Rect{0, 0, 1, 792}},  // half a point of the page in view: at least a point
      // Scrolled out of view, on any side: nothing of the page to show.
      {-2000, 0, 1, std::nullopt},
      {0, -1000, 1, std::nullopt},
      {1000, 0, 1, std::nullopt},
      {0, 900, 1, std::nullopt},
      {-700, -500, 0.5f, std::nullopt},
  };
  // The page is drawn at pan plus zoom times page points. With pan (-100, 0) at zoom 2, canvas x
  // 0..1000 maps to page x 50..550 and y 0..800 to 0..400. A sliver of half a point in view is
  // widened to one point, and a page wholly off the canvas gives nullopt.
  for (const auto& c : cases) {
    EXPECT_EQ(canvas::visible_part(0, 0, 1000, 800, c.pan_x, c.pan_y, c.zoom, {612, 792}), c.visible)
        << c.pan_x << " " << c.zoom;
  }
}

TEST(PreviewRegion, WantedRegionGrowsByTheMarginWithinThePage) {
  struct Case {
    Rect visible;
    double margin;
    Rect wanted;
  };
  const Case cases[] = {
      {{100, 100, 200, 100}, 0.2, {60, 80, 280, 140}},
      {{0, 0, 612, 792}, 0.2, {0, 0, 612, 792}},
      {{500, 700, 100, 80}, 0.15, {485, 688, 127, 104}},
      {{612, 0, 1, 792}, 0.2, {611.8, 0, 1, 792}},
  };
  for (const auto& c : cases) {
    // Each side grows by margin times the visible size, then is clipped to the page. For
    // {500,700,100,80} at 0.15, x goes to 485 and the right edge from 615 down to 612, giving a
    // width of 127; y goes to 688 and the bottom to 792, giving a height of 104.
    const Rect wanted = canvas::wanted_region(c.visible, {612, 792}, c.margin);
    EXPECT_NEAR(wanted.x, c.wanted.x, 1e-9);
    EXPECT_NEAR(wanted.y, c.wanted.y, 1e-9);
    EXPECT_NEAR(wanted.width, c.wanted.width, 1e-9);
    EXPECT_NEAR(wanted.height, c.wanted.height, 1e-9);
  }
}

TEST(PreviewRegion, CoveredWithinAHundredthOfAPoint) {
  const Rect shown{10, 10, 100, 100};
  struct Case {
    Rect visible;
    bool covered;
  };
  const Case cases[] = {
      {{10, 10, 100, 100}, true},       {{9.995, 10, 100, 100}, true},  {{9.98, 10, 100, 100}, false},
      {{20, 20, 90.009, 50}, true},     {{20, 20, 90.02, 50}, false},   {{10, 0, 10, 10}, false},
  };
  // The shown region covers the view if the view exceeds it by at most a hundredth of a point on
  // any side: 9.995 passes but 9.98 fails. A view that begins above the region is not covered.
  for (const auto& c : cases) EXPECT_EQ(canvas::covers(shown, c.visible), c.covered) << c.visible.x;
}

TEST(PreviewRequest, NeedlessWhenCoveredPendingOrExactlyFailed) {
  // The fields the cases vary are revision, omit_block, region, scale and files_read; key is also
  // the proof wanted in every case.
  const ProofKey key{std::nullopt, 4, 0, 0, false, 0, 0, {0, 0, 100, 100}, 1};
  const Rect visible{10, 10, 50, 50};
  ProofKey zoomed = key;
  zoomed.scale = 2;
  ProofKey edited = key;
  edited.revision = 5;
  ProofKey dragged = key;
  dragged.omit_block = 0;
  ProofKey scrolled = key;
  scrolled.region.x = 10;
  ProofKey read_again = key;
  read_again.files_read = 1;
  struct Case {
    std::optional<ProofKey> shown_key;
    bool shown, pending;
    std::optional<ProofKey> failed_key;
    bool needless;
  };
  const Case cases[] = {
      {key, true, false, {}, true},          // idle: the shown proof covers the view
      {std::nullopt, false, false, {}, false},
      {key, false, false, {}, false},        // nothing shown yet
      {zoomed, true, false, {}, false},      // another scale
      {edited, true, false, {}, false},      // another revision
      {dragged, true, false, {}, false},     // another omitted block
      {scrolled, true, false, {}, true},     // the shown region still covers the view
      {std::nullopt, false, true, {}, true},  // one request at a time
      {std::nullopt, false, false, key, true},
      {std::nullopt, false, false, scrolled, false},
      {std::nullopt, false, false, read_again, false},  // failed on files read again since
  };
  for (const auto& c : cases) {
    // The cases show a request is needless in three situations. The first is a proof that is
    // shown, keyed alike apart from its region, and whose region covers the view. The second is
    // any pending request. The third is a failure of exactly the wanted key; a failure for another
    // region or for files read since does not stop a retry.
    const Rect shown_region = c.shown_key ? c.shown_key->region : Rect{};
    EXPECT_EQ(canvas::proof_needless(c.shown_key, c.shown, shown_region, visible, c.pending, c.failed_key, key),
              c.needless)
        << &c - cases;
  }
  const SheetPreviewKey sheet{1, 0, 2, 0, {0, 0, 100, 100}, 1};
  SheetPreviewKey next_sheet = sheet;
  next_sheet.sheet = 3;
  // Sheet requests follow the same rules, so a shown proof of another sheet does not make the
  // request needless.
  EXPECT_TRUE(canvas::sheet_needless(sheet, true, sheet.region, visible, false, std::nullopt, sheet));
  EXPECT_FALSE(canvas::sheet_needless(next_sheet, true, sheet.region, visible, false, std::nullopt, sheet));
  EXPECT_TRUE(canvas::sheet_needless(std::nullopt, false, {}, visible, false, sheet, sheet));
}

// Every block gets the same size and text, so cases can change one block and tell it apart by id.
Block named(std::string id, double x = 0) {
  Block block;
  block.id = std::move(id);
  block.rect = {x, 0, 50, 20};
  block.text = "text";
  return block;
}

// Which blocks the canvas paints live over a proof picture: only what the
// picture does not show as it is now, so that no text shows twice.
TEST(LivePaintedBlocks, OnlyWhatThePictureDoesNotShow) {
  const std::vector<Block> made{named("a"), named("b"), named("c")};
  std::vector<Block> moved = made;
  moved[1].rect.x = 9;
  std::vector<Block> retyped = made;
  retyped[2].text = "other";
  std::vector<Block> added = made;
  added.push_back(named("d"));
  const std::vector<Block> removed{made[0], made[2]};
  const std::vector<std::string> ann{"Ann"}, bob{"Bob"};
  // A proof source holds the blocks and the record values the picture was made from; without_data
  // has no values.
  const canvas::ProofSource without_data{made, {}}, with_ann{made, ann};

  struct Case {
    const char* what;
    std::optional<canvas::ShownProof> picture;
    const std::vector<Block>& now;
    std::vector<std::string> values;
    std::vector<std::uint8_t> painted;
  };
  const Case cases[] = {
      {"no picture: every block", std::nullopt, made, {}, {1, 1, 1}},
      {"the picture of this state: none", canvas::ShownProof{std::nullopt, &without_data}, made, {}, {0, 0, 0}},
      {"the block it left out", canvas::ShownProof{1, &without_data}, made, {}, {0, 1, 0}},
      {"a block moved since", canvas::ShownProof{std::nullopt, &without_data}, moved, {}, {0, 1, 0}},
      {"a block retyped since", canvas::ShownProof{std::nullopt, &without_data}, retyped, {}, {0, 0, 1}},
      {"left out and retyped", canvas::ShownProof{0, &without_data}, retyped, {}, {1, 0, 1}},
      {"a block added since", canvas::ShownProof{std::nullopt, &without_data}, added, {}, {0, 0, 0, 1}},
      {"a block removed: the rest moved up", canvas::ShownProof{std::nullopt, &without_data}, removed, {}, {0, 1}},
      {"the same record's values", canvas::ShownProof{std::nullopt, &with_ann}, made, ann, {0, 0, 0}},
      {"other values of the record", canvas::ShownProof{std::nullopt, &with_ann}, made, bob, {1, 1, 1}},
      {"data switched on since", canvas::ShownProof{std::nullopt, &without_data}, made, ann, {1, 1, 1}},
  };
  // The flags follow the current blocks by position. With b removed, c falls at index 1 against
  // the picture's b and is painted. A block the picture left out, any block changed since, an
  // added block, or values other than the picture's all cause painting.
  for (const Case& c : cases) {
    EXPECT_EQ(canvas::live_painted_blocks(c.picture, c.now, c.values), c.painted) << c.what;
  }
}

TEST(ProofBelongs, OnlyUnderTheRecordSideAndPageItWasMadeFor) {
  // proof_belongs ignores revision and the omitted block, but not the record, whether data is
  // used, the side or the template page; any difference in these four makes the picture another's.
  const ProofContent made{std::nullopt, 4, 2, true, 0, 1};
  ProofContent edited = made;
  edited.revision = 9;
  edited.omit_block = 0;
  EXPECT_TRUE(canvas::proof_belongs(made, made));
  EXPECT_TRUE(canvas::proof_belongs(made, edited)) << "a stale picture of the same record still serves";
  ProofContent record = made, data = made, side = made, page = made;
  record.record = 3;
  data.use_data = false;
  side.side = 1;
  page.template_page = 0;
  for (const ProofContent& other : {record, data, side, page}) EXPECT_FALSE(canvas::proof_belongs(made, other));
}

// A sheet picture is drawn only over the sheet, side and revision it was made
// for; a failed request leaves the earlier picture, which is then another's.
TEST(SheetPictureBelongs, OnlyOverTheSheetSideAndRevisionItWasMadeFor) {
  // As the cases show, the fields are revision, sheet and side in that order, and all three must
  // match the current content for the picture to be drawn.
  const SheetContent made{4, 0, 0};
  struct Case {
    const char* what;
    std::optional<SheetContent> picture;
    SheetContent now;
    bool belongs;
  };
  const Case cases[] = {
      {"the sheet it was made for", made, made, true},
      {"no picture yet, or only failed requests", std::nullopt, made, false},
      {"the next sheet, whose request failed", made, {4, 1, 0}, false},
      {"the back, whose request failed", made, {4, 0, 1}, false},
      {"an edit, its request failed or pending", made, {5, 0, 0}, false},
      {"back on the sheet it was made for", SheetContent{4, 1, 1}, {4, 1, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas::sheet_picture_belongs(c.picture, c.now), c.belongs) << c.what;
}

}  // namespace
}  // namespace corvane
