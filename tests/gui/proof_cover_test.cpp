// A stale proof under the live layout: which of its boxes are covered and
// which blocks painted live, and where a cover lies on screen and on the
// template page.
#include "gui/canvas/proof_cover.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Makes a 50 by 20 text block whose top-left corner is at (x, y) and whose text is "text". Blocks
// made this way differ only in id and place, so whatever a case changes afterwards is the one
// thing it tests.
Block at(std::string id, double x, double y = 0) {
  Block block;
  block.id = std::move(id);
  block.rect = {x, y, 50, 20};
  block.text = "text";
  return block;
}

// The box a block had when the picture was made, as a cover: its rect and its rotation. The
// expected covers are built from the blocks in `made`, never from the edited copies, so a moved
// block is covered where it was drawn, not where it is now.
canvas::CoveredBox box(const Block& block) { return {block.rect, block.rotation_deg}; }

TEST(LivePlan, CoversOnlyWhatThePictureShowsWrongly) {
  // a and b apart, c overlapping b, d on the back.
  const std::vector<Block> made = [] {
    // a spans x 0 to 50 and b spans 100 to 150. c, at x 130 and y 10, overlaps b in x 130 to 150
    // and y 10 to 20. d is apart at x 200.
    std::vector<Block> blocks{at("a", 0), at("b", 100), at("c", 130, 10), at("d", 200)};
    blocks[3].side = Side::Back;
    return blocks;
  }();
  std::vector<Block> pictured = made;
  pictured[0].image = ImageRef{};
  // Each source holds the blocks and the record values that a picture was made from. `with_ann`
  // drew the values {"Ann"}, and `with_picture` holds a copy in which a is an image block.
  const canvas::ProofSource source{made, {}}, with_ann{made, {"Ann"}}, with_picture{pictured, {}};
  const canvas::ShownInstance front{true, Side::Front, 0};
  std::vector<Block> retyped_a = made, retyped_b = made, moved_a = made, back_retyped = made, picture_moved = pictured;
  retyped_a[0].text = "other";
  retyped_b[1].text = "other";
  moved_a[0].rect.x = 300;
  back_retyped[3].text = "other";
  picture_moved[0].rect.x = 300;
  const std::vector<Block> removed_a{made[1], made[2], made[3]};
  std::vector<Block> added = made;
  added.push_back(at("e", 0));
  const std::vector<std::string> ann{"Ann"}, bob{"Bob"};

  struct Case {
    const char* what;
    std::optional<canvas::ShownProof> picture;
    const std::vector<Block>& now;
    std::vector<std::string> values;
    std::optional<std::size_t> live_now;
    std::vector<std::uint8_t> painted;
    std::vector<canvas::CoveredBox> covers;
  };
  // The first field of ShownProof is the block left out of the picture; none is left out here. The
  // case "a block left out of the picture" sets it to 0.
  const canvas::ShownProof shown{std::nullopt, &source};
  const Case cases[] = {
      {"no picture: all live, nothing to cover", std::nullopt, retyped_a, {}, {}, {1, 1, 1, 1}, {}},
      {"the picture of this state", shown, made, {}, {}, {0, 0, 0, 0}, {}},
      {"a retyped block", shown, retyped_a, {}, {}, {1, 0, 0, 0}, {box(made[0])}},
      {"a retyped block takes its overlapping neighbour", shown, retyped_b, {}, {}, {0, 1, 1, 0},
       {box(made[1]), box(made[2])}},
      {"a moved block: its old box", shown, moved_a, {}, {}, {1, 0, 0, 0}, {box(made[0])}},
      {"a block left out of the picture is not in it", canvas::ShownProof{0, &source}, retyped_a, {}, {},
       {1, 0, 0, 0}, {}},
      {"a block of the side not shown", shown, back_retyped, {}, {}, {0, 0, 0, 1}, {}},
      {"a picture block has nothing live to stand for it", canvas::ShownProof{std::nullopt, &with_picture},
       picture_moved, {}, {}, {1, 0, 0, 0}, {}},
      {"removed: the rest moved up", shown, removed_a, {}, {}, {1, 1, 1},
       {box(made[0]), box(made[1]), box(made[2])}},
      {"added: nothing of it in the picture", shown, added, {}, {}, {0, 0, 0, 0, 1}, {}},
      {"edited in place or dragged now", shown, made, {}, 0, {1, 0, 0, 0}, {box(made[0])}},
      {"another record's values: every block the picture drew", canvas::ShownProof{std::nullopt, &with_ann}, made,
       bob, {}, {1, 1, 1, 1}, {box(made[0]), box(made[1]), box(made[2])}},
      {"the same record's values", canvas::ShownProof{std::nullopt, &with_ann}, made, ann, {}, {0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    // Every case runs against the front of the instance on page 0. `painted` has one flag per
    // block now and says which are drawn live over the picture; `covers` lists the picture's boxes
    // to hide. A block on the back, or a block added since, is painted but gives no cover.
    const canvas::LivePlan plan = canvas::live_plan(c.picture, c.now, c.values, c.live_now, front);
    EXPECT_EQ(plan.painted, c.painted) << c.what;
    EXPECT_EQ(plan.covers, c.covers) << c.what;
  }
}

TEST(LivePlan, BlocksOfTheTemplatePageShownOnly) {
  // b is on template page 3 and a is on the default page, and both are retyped below.
  std::vector<Block> made{at("a", 0), at("b", 0, 100)};
  made[1].page = 3;
  const canvas::ProofSource source{made, {}};
  std::vector<Block> now = made;
  now[0].text = now[1].text = "other";
  const auto plan = [&](std::uint64_t page) {
    // Here the instance shown is given with its first field false. In that case the page-0 view
    // covers only a, while the page-3 view covers both a and b.
    return canvas::live_plan(canvas::ShownProof{std::nullopt, &source}, now, {}, {}, {false, Side::Front, page});
  };
  EXPECT_EQ(plan(0).covers, (std::vector{box(made[0])}));
  EXPECT_EQ(plan(3).covers, (std::vector{box(made[0]), box(made[1])}));
}

TEST(CoverQuad, TheBoxTurnedOnScreenAndWhereItLiesOnThePicture) {
  // The view has its origin at (10, 20) and a scale of 2. The picture is a 200 by 100 page at the
  // origin, so uv is the page position divided by (200, 100).
  const canvas::View view{{10, 20}, 2};
  const Rect picture{0, 0, 200, 100};
  struct Case {
    const char* what;
    canvas::CoveredBox box;
    std::array<Vec2, 4> screen, uv;
  };
  // Upright case: the box x 20, y 10, w 40, h 30 goes to screen 10 + 2·20 = 50, 20 + 2·10 = 40,
  // with far corner 50 + 80 = 130 and 40 + 60 = 100. Its uv runs from 20/200 = 0.1 and 10/100 =
  // 0.1 to 0.3 and 0.4. In the quarter turn, corner 0 at (100, 50) maps to screen (210, 120) and
  // uv (0.5, 0.5), and the 40-long top edge runs up to page y 10, which is uv 0.1.
  const Case cases[] = {
      {"upright", {{20, 10, 40, 30}, 0},
       {{{50, 40}, {130, 40}, {130, 100}, {50, 100}}},
       {{{0.1f, 0.1f}, {0.3f, 0.1f}, {0.3f, 0.4f}, {0.1f, 0.4f}}}},
      // Anticlockwise about the top-left corner: the top edge points up.
      {"a quarter turn", {{100, 50, 40, 20}, 90},
       {{{210, 120}, {210, 40}, {250, 40}, {250, 120}}},
       {{{0.5f, 0.5f}, {0.5f, 0.1f}, {0.6f, 0.1f}, {0.6f, 0.5f}}}},
  };
  for (const Case& c : cases) {
    const canvas::CoverQuad q = canvas::cover_quad(view, c.box, picture);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(q.screen[i].x, c.screen[i].x, 1e-3) << c.what << " corner " << i;
      EXPECT_NEAR(q.screen[i].y, c.screen[i].y, 1e-3) << c.what << " corner " << i;
      EXPECT_NEAR(q.uv[i].x, c.uv[i].x, 1e-5) << c.what << " corner " << i;
      EXPECT_NEAR(q.uv[i].y, c.uv[i].y, 1e-5) << c.what << " corner " << i;
    }
  }
  // A template page placed off the instance's corner and the box's frame agree.
  const canvas::CoveredBox turned{{30, 40, 50, 25}, 30};
  // The picture lies at (10, 20) and is 100 by 50, so the box's corner (30, 40) has uv (30 −
  // 10)/100 = 0.2 and (40 − 20)/50 = 0.4. The screen corner 2 must equal the far corner of
  // block_frame, o + e1 + e2.
  const canvas::CoverQuad q = canvas::cover_quad(view, turned, {10, 20, 100, 50});
  const canvas::BlockFrame frame = canvas::block_frame(view, turned.rect, turned.rotation_deg);
  EXPECT_NEAR(q.screen[2].x, frame.o.x + frame.e1.x + frame.e2.x, 1e-3);
  EXPECT_NEAR(q.screen[2].y, frame.o.y + frame.e1.y + frame.e2.y, 1e-3);
  EXPECT_NEAR(q.uv[0].x, 0.2f, 1e-5);
  EXPECT_NEAR(q.uv[0].y, 0.4f, 1e-5);
}

}  // namespace
}  // namespace corvane
