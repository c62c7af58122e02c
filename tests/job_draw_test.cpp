/*
 * Exercises a job's drawing and measuring passes. PreparedJob turns a project and its CSV data
 * into a plan, and draw and draw_ok render chosen sheets to content-stream text, one string per
 * page. The tests match that text for transforms, text operators, underlines, sides, crop marks
 * and template forms, on a 612 × 792 pt page whose cells start at 36, 756. job::measure is checked
 * for the glyphs it collects per face, for cancelling through its progress callback, and for
 * giving one answer at every thread count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "core/job/job.hpp"
#include "core/job/output.hpp"
#include "core/job/prepare.hpp"
#include "core/job/workers.hpp"
#include "core/utf8.hpp"
#include "tests/job_passes_support.hpp"
#include "tests/job_support.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::cards;
using testing::count;
using testing::draw;
using testing::draw_ok;
using testing::Drawn;
using testing::PreparedJob;
using testing::text_block;

// One stroked line as its two end points in page coordinates, compared whole to check mirroring.
struct Mark {
  double x0, y0, x1, y1;
};

// The stroked lines "x0 y0 m x1 y1 l S" of a page, sorted.
std::vector<Mark> marks_of(const std::string& page) {
  std::vector<Mark> marks;
  const std::regex line(R"(([-0-9.]+) ([-0-9.]+) m ([-0-9.]+) ([-0-9.]+) l S)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), line); it != std::sregex_iterator(); ++it) {
    marks.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  // Sorting makes the list independent of drawing order, so a mirrored front can be compared to
  // its back pair by pair.
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
  });
  return marks;
}

TEST(JobDraw, BlockTransforms) {
  struct Case {
    double rotation, ox, oy;
    std::string text;
  };
  const Case cases[] = {
      {0, 10, 20, "1 0 0 1 46 736 cm\n"},
      {90, 10, 20, "1 0 0 1 46 736 cm\n0 1 -1 0 0 0 cm\n"},
      {-30, 10, 20, "1 0 0 1 46 736 cm\n0.866 -0.5 0.5 0.866 0 0 cm\n"},
      {1e-10, 10, 20, "1 0 0 1 46 736 cm\n"},
      {0, 12.5, 30, "1 0 0 1 46 736 cm\n1 0 0 1 2.5 -10 cm\n"},
  };
  for (const auto& c : cases) {
    Block block = text_block("b", "", {10, 20, 50, 50});
    block.rotation_deg = c.rotation;
    std::string out;
    // The origin 36, 756 plus the block's corner 10, 20 (y down) gives the translation 46, 736. A
    // rotation adds a second cos sin −sin cos matrix, so −30° writes 0.866 −0.5 0.5 0.866, and
    // 1e-10 counts as none. An origin of 12.5, 30 against that corner adds 2.5, −10.
    job::append_block_transform(out, block, c.ox, c.oy, 36, 756);
    EXPECT_EQ(out, c.text) << c.rotation;
  }
}

TEST(JobDraw, TextOfABlock) {
  PreparedJob job(cards({text_block("t", "{{name}}", {10, 20, 180, 60})}), "name\nAb\n");
  // The first baseline sits 9.2822 pt below the block's top, and the text goes out as hex glyph
  // ids in one TJ inside its own q … Q.
  EXPECT_THAT(draw_ok(job).pages,
              ElementsAre(MatchesRegex("q\n1 0 0 1 46 736 cm\nBT\n1 0 0 1 0 -9\\.2822 Tm\n/F0 10 Tf\n0 g\n"
                                       "\\[<00010002>\\] TJ\nET\nQ\n")));
}

TEST(JobDraw, FontAndColourAreWrittenWhenTheyChange) {
  Block block = text_block("t", "[color=red]a[/color]b\nb[size=12]c[/size]", {10, 20, 180, 60});
  block.letter_spacing = -0.5;
  PreparedJob job(cards({block}), "name\nx\n");
  const std::string page = draw_ok(job).pages.at(0);
  EXPECT_EQ(count(page, " Tf\n"), 2u) << page;  // 10 pt, then 12 pt
  EXPECT_EQ(count(page, " rg\n"), 1u) << page;
  EXPECT_EQ(count(page, "0 g\n"), 1u) << page;  // the second line keeps black
  // A nonzero letter_spacing is written once as Tc right after BT; a block that keeps the default
  // spacing writes no Tc.
  EXPECT_THAT(page, HasSubstr("BT\n-0.5 Tc\n"));

  PreparedJob plain(cards({text_block("t", "a")}), "name\nx\n");
  EXPECT_THAT(draw_ok(plain).pages.at(0), Not(HasSubstr("Tc")));
}

TEST(JobDraw, UnderlinesComeBeforeTheText) {
  PreparedJob job(cards({text_block("t", "[u]under[/u] [u] [/u]")}), "name\nx\n");
  const std::string page = draw_ok(job).pages.at(0);
  // The underline is stroked in its own graphics state before BT, so the text is painted over it.
  EXPECT_THAT(page, MatchesRegex("q\n1 0 0 1 46 746 cm\nq\n0 G\n[0-9.]+ w\n0 -[0-9.]+ m [0-9.]+ -[0-9.]+ l S\nQ\nBT\n"
                                 "(.|\n)*"));
  EXPECT_EQ(count(page, " l S\n"), 1u);  // the underlined space at the end has no width
}

TEST(JobDraw, BlocksOnTheirSidesAndPages) {
  Block front = text_block("f", "f", {10, 10, 50, 50});
  Block back = text_block("b", "b", {20, 10, 50, 50});
  back.side = Side::Back;
  Block both = text_block("x", "x", {30, 10, 50, 50});
  both.side = Side::Both;
  Block other_page = text_block("p", "p", {40, 10, 50, 50});
  other_page.page = 1;
  Block first_page = text_block("q", "q", {50, 10, 50, 50});
  first_page.page = 0;
  // Reports which of the five blocks' translations (36 plus each block's x) a page contains.
  const auto placed_at = [](const std::string& page) {
    std::vector<int> xs;
    for (int x : {46, 56, 66, 76, 86}) {
      if (page.find("1 0 0 1 " + std::to_string(x) + " ") != std::string::npos) xs.push_back(x);
    }
    return xs;
  };

  PreparedJob one_sided(cards({front, back, both, other_page, first_page}), "name\nx\n");
  // Without duplex the back-side block is drawn on the single page beside the front ones; the
  // block set to page 1 is not.
  EXPECT_THAT(placed_at(draw_ok(one_sided).pages.at(0)), ElementsAre(46, 56, 66, 86));

  Project project = cards({front, back, both, other_page, first_page});
  project.output.duplex = Duplex::LongEdge;
  PreparedJob two_sided(project, "name\nx\n");
  const Drawn drawn = draw_ok(two_sided);
  ASSERT_EQ(drawn.pages.size(), 2u);
  // The front keeps the front, both-sides and page-0 blocks, and the back page receives the back
  // and both-sides blocks.
  EXPECT_THAT(placed_at(drawn.pages[0]), ElementsAre(46, 66, 86));
  // The back mirrors the cell to the right: 612 − 36 − 200 = 376.
  EXPECT_THAT(drawn.pages[1], HasSubstr("1 0 0 1 396 "));
  // These are 376 + 20 for the back block and 376 + 30 for the block on both sides.
  EXPECT_THAT(drawn.pages[1], HasSubstr("1 0 0 1 406 "));
  EXPECT_EQ(count(drawn.pages[1], "BT\n"), 2u);
  EXPECT_THAT(drawn.instances, ElementsAre(1u));
}

TEST(JobDraw, BacksMirrorCellsAndTheirCropMarks) {
  for (const Duplex duplex : {Duplex::LongEdge, Duplex::ShortEdge}) {
    Project project = cards({text_block("t", "{{name}}")}, 2, 3);
    project.output.duplex = duplex;
    project.output.crop_marks = CropMarks{10, 2, 0.5};
    project.output.cut_guides = true;
    PreparedJob job(project, testing::names_csv(6));
    const Drawn drawn = draw_ok(job);
    ASSERT_EQ(drawn.pages.size(), 2u);
    const std::vector<Mark> front = marks_of(drawn.pages[0]);
    EXPECT_EQ(front.size(), 6u * 2 + 2 * 2 + 2 * 2);  // beside the outer column of each row, the top and bottom rows
    std::vector<Mark> mirrored;
    for (const Mark& m : front) {
      // LongEdge flips a mark across the page width of 612, and ShortEdge flips it across the
      // height of 792.
      mirrored.push_back(duplex == Duplex::LongEdge ? Mark{612 - m.x0, m.y0, 612 - m.x1, m.y1}
                                                    : Mark{m.x0, 792 - m.y0, m.x1, 792 - m.y1});
    }
    const std::vector<Mark> back = marks_of(drawn.pages[1]);
    ASSERT_EQ(back.size(), mirrored.size());
    // Mirroring changes the order, so the expected marks are sorted the same way marks_of sorts
    // the back's.
    std::sort(mirrored.begin(), mirrored.end(), [](const Mark& a, const Mark& b) {
      return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
    });
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_NEAR(back[i].x0, mirrored[i].x0, 1e-3);
      EXPECT_NEAR(back[i].y0, mirrored[i].y0, 1e-3);
      EXPECT_NEAR(back[i].x1, mirrored[i].x1, 1e-3);
      EXPECT_NEAR(back[i].y1, mirrored[i].y1, 1e-3);
    }
    // Each of the six cells gets a grey 0.25 pt cut guide around its 200 × 100 pt bounds, drawn
    // before the black 0.5 pt crop marks.
    EXPECT_EQ(count(drawn.pages[0], "q\n0.5 G\n0.25 w\n"), 6u);
    EXPECT_THAT(drawn.pages[0], HasSubstr("q\n0.5 G\n0.25 w\n36 656 200 100 re S\nQ\nq\n0 G\n0.5 w\n"));
  }
}

TEST(JobDraw, ASingleCellGetsAllEightCropMarks) {
  Project project = cards({}, 1, 1);
  project.output.crop_marks = CropMarks{12, 3, 0.25};
  PreparedJob job(project, "name\nx\n");
  const std::string page = draw_ok(job).pages.at(0);
  EXPECT_EQ(marks_of(page).size(), 8u);
  // With CropMarks{12, 3, 0.25}, the left mark at the cell's bottom edge starts 3 pt out from x
  // 36, at 33, and runs 12 pt to 21.
  EXPECT_THAT(page, HasSubstr("q\n0 G\n0.25 w\n33 656 m 21 656 l S\n"));
}

TEST(JobDraw, TemplateFormsUnderEachCell) {
  Project project = cards({text_block("t", "{{name}}")}, 2, 1);
  project.bleed = 9;
  project.output.duplex = Duplex::LongEdge;
  project.layout.last_sheet = LastSheet::TemplateOnly;
  PreparedJob job(project, "name\nx\n");
  const TemplatePages pages{{2}, 0, 4, true};
  const Drawn drawn = draw_ok(job, {0, 1}, &pages);
  ASSERT_EQ(drawn.pages.size(), 2u);
  // The form is clipped to the cell grown by the 9 pt bleed on every side (36 − 9 = 27, 200 + 18 =
  // 218) and then placed at the cell's corner.
  EXPECT_THAT(drawn.pages[0], HasSubstr("q\n27 647 218 118 re W n\n1 0 0 1 36 656 cm\n/Tpl2 Do\nQ\n"));
  EXPECT_THAT(drawn.pages[0], HasSubstr("/Tpl0 Do"));  // the template-only cell
  // On the back the cell mirrors to 376, so its clip starts at 367.
  EXPECT_THAT(drawn.pages[1], HasSubstr("q\n367 647 218 118 re W n\n1 0 0 1 376 656 cm\n/Tpl3 Do\nQ\n"));
  EXPECT_THAT(drawn.pages[1], HasSubstr("/Tpl1 Do"));
  EXPECT_THAT(drawn.instances, ElementsAre(2u));
}

TEST(JobDraw, NothingForABlockWithoutLines) {
  PreparedJob job(cards({text_block("t", "{{name}}\n{{city}}")}), "name,city\n,\n");
  // Both fields are empty, so the block has no lines and the page's stream is the empty string.
  EXPECT_THAT(draw_ok(job).pages, ElementsAre(""));
}

TEST(JobDraw, RecordsOutsideTheDataAndProgress) {
  PreparedJob job(cards({text_block("t", "{{name}}")}), testing::names_csv(130));
  std::vector<std::uint64_t> reported;
  const ProgressFn progress = [&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(stage, "drawing");
    EXPECT_EQ(total, 130u);
    // A report made again while a sheet took long is the one before it.
    if (reported.empty() || reported.back() != done) reported.push_back(done);
    return true;
  };
  const auto last_sheet = draw(job, {10, 11}, nullptr, progress);
  ASSERT_TRUE(last_sheet.ok());
  EXPECT_THAT(reported, ElementsAre(0u, 64u, 128u));
  EXPECT_THAT(last_sheet->instances, ElementsAre(10u));

  // A plan made for one record more than the data holds, the last cell of sheet 10.
  job.plan = layout::plan(job.project, 131, job.project.instance->width, job.project.instance->height).value();
  // The data still holds only 130 rows, so sheet 10 fails on the record the longer plan adds,
  // while sheet 1 needs only records that exist.
  EXPECT_EQ(draw(job, {10, 11}).error().text(), "record 130 is out of range");
  EXPECT_TRUE(draw(job, {1, 2}).ok());
}

TEST(JobMeasure, GlyphsOfEveryFaceTheCellsShow) {
  Block picture = text_block("p", "picture!");
  picture.image = ImageRef{};
  Block code = text_block("c", "{{code}}");
  code.barcode = Barcode{};
  code.side = Side::Back;
  Block strict = text_block("s", "{{name}}", {10, 10, 30, 20});
  strict.overflow = Overflow{Overflow::Error{}};
  Block fallback = text_block("f", "{{missing|fallback}}");
  Project project = cards({picture, code, strict, fallback});
  project.layout.last_sheet = LastSheet::TemplateOnly;
  PreparedJob job(project, "name,code,missing\ni,42,\nWWWWWWWWWWWWW,42,\n");

  const UsedGlyphs used = job::measure(job.plan.placements, job.blocks, job.dataset, {0, 1}, {}, job.workers).value();
  ASSERT_EQ(used.size(), 1u);  // four blocks, one face
  std::u32string characters;
  // The map is keyed by glyph id, so each character appears once however often it was shown.
  for (const auto& [gid, ch] : used.begin()->second) characters += ch;
  std::sort(characters.begin(), characters.end());
  EXPECT_EQ(characters, U"24abcfikl");  // no picture text, no W that does not fit, the fallback

  std::uint64_t calls = 0;
  // Returns false on its first call, which measure takes as a cancel, stopping before any further
  // report.
  const ProgressFn refuse = [&](std::string_view, std::uint64_t, std::uint64_t) { return ++calls > 1; };
  const auto cancelled = job::measure(job.plan.placements, job.blocks, job.dataset, {0, 1}, refuse, job.workers);
  EXPECT_TRUE(cancelled.error().is<Error::Cancelled>());
  EXPECT_EQ(calls, 1u);
  // With no placements there is no work and no progress call, so the result is empty rather than
  // cancelled.
  EXPECT_TRUE(job::measure({}, job.blocks, job.dataset, {0, 1}, refuse, job.workers).value().empty());
  EXPECT_EQ(calls, 1u);
}

// Two characters of one glyph: the file's character map names the one shown
// last in the order of the cells, whichever thread measured it and however
// often each came before, in one block or two sharing the face.
TEST(JobMeasure, AGlyphOfTwoCharactersNamesTheLastShown) {
  const testing::ScratchDir dir;
  auto tables = test::base_tables();
  tables["cmap"] = test::cmap_table({{3, 1, {{U'a', 1}, {U'b', 1}, {U'?', 3}}}});
  test::write_bytes(dir / "tiny.ttf", test::sfnt(tables));
  Block in_tiny = text_block("n", "{{name}}");
  in_tiny.font = FontRef{FontRef::File{dir / "tiny.ttf", 0}};
  const char32_t a = U'a';
  const char32_t b = U'b';
  const std::uint16_t gid = 1;

  for (const char32_t last : {a, b}) {
    const char32_t other = last == a ? b : a;
    std::string csv = "name,other\n";
    const std::size_t records = 1000;  // several pieces of work
    for (std::size_t i = 0; i < records; ++i) {
      const bool at_end = i + 1 == records;
      // Row i shows last in the name column when i is a multiple of 3 (other otherwise) and last
      // in the other column. The final row puts other there, so in block order, other column
      // first, the last character shown is last.
      csv += utf8::encode(at_end || i % 3 == 0 ? last : other) + "," + utf8::encode(at_end ? other : last) + "\n";
    }
    Block other_block = in_tiny;
    other_block.id = "other";
    other_block.text = "{{other}}";
    Project project = cards({other_block, in_tiny});
    PreparedJob job(project, csv);
    const SheetRange sheets{0, job.plan.sheets};
    for (unsigned threads : {1u, 3u}) {
      // Each thread measures with its own copy of the blocks, and one thread and three must report
      // the same character.
      const auto copies = job::blocks_per_thread(job.blocks, threads).value();
      job::Workers workers(threads);
      const UsedGlyphs used =
          job::measure(job.plan.placements, job.blocks, job.dataset, sheets, {}, workers, copies).value();
      ASSERT_EQ(used.size(), 1u);
      EXPECT_EQ(used.begin()->second.at(gid), last) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace corvane
