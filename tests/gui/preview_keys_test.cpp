// The rules that decide whether an exact preview still serves the view: the
// visible part, the region asked for around it, the scale, and when a new
// request is needless.
#include "gui/canvas/preview_keys.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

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
  EXPECT_LE(612.0 * 792 * capped * capped, canvas::max_preview_pixels * 1.0001);
}

TEST(PreviewRegion, VisiblePartWithinThePage) {
  struct Case {
    float pan_x, pan_y, zoom;
    Rect visible;
  };
  // A canvas from (0, 0) to (1000, 800) over a 612 × 792 page.
  const Case cases[] = {
      {100, 50, 1, {0, 0, 612, 750}},
      {-100, 0, 2, {50, 0, 500, 400}},
      {-2000, 0, 1, {2000, 0, 1, 792}},  // page off to the left: at least a point
      {0, 0, 0.5f, {0, 0, 612, 792}},
  };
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
  for (const auto& c : cases) EXPECT_EQ(canvas::covers(shown, c.visible), c.covered) << c.visible.x;
}

TEST(PreviewRequest, NeedlessWhenCoveredPendingOrExactlyFailed) {
  const ProofKey key{std::nullopt, 4, 0, false, 0, {0, 0, 100, 100}, 1};
  const Rect visible{10, 10, 50, 50};
  ProofKey zoomed = key;
  zoomed.scale = 2;
  ProofKey edited = key;
  edited.revision = 5;
  ProofKey dragged = key;
  dragged.omit_block = 0;
  ProofKey scrolled = key;
  scrolled.region.x = 10;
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
  };
  for (const auto& c : cases) {
    const Rect shown_region = c.shown_key ? c.shown_key->region : Rect{};
    EXPECT_EQ(canvas::proof_needless(c.shown_key, c.shown, shown_region, visible, c.pending, c.failed_key, key),
              c.needless)
        << &c - cases;
  }
  const SheetPreviewKey sheet{1, 2, 0, {0, 0, 100, 100}, 1};
  SheetPreviewKey next_sheet = sheet;
  next_sheet.sheet = 3;
  EXPECT_TRUE(canvas::sheet_needless(sheet, true, sheet.region, visible, false, std::nullopt, sheet));
  EXPECT_FALSE(canvas::sheet_needless(next_sheet, true, sheet.region, visible, false, std::nullopt, sheet));
  EXPECT_TRUE(canvas::sheet_needless(std::nullopt, false, {}, visible, false, sheet, sheet));
}

}  // namespace
}  // namespace corvane
