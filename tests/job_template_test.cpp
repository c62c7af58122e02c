// Template projects rendered through the corvane-bench driver, with template
// files written by the tests, and the output read back with the PDF tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "core/job/job.hpp"
#include "tests/job_support.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::card_project;
using testing::dict_of;
using testing::exit_status;
using testing::PdfBuilder;
using testing::run_driver;
using testing::standard_error;
using testing::text_block;

using Rgb = std::array<int, 3>;
// Colours as testing::pixel reports them: the four page fills, white where no template is drawn,
// and black for text glyphs.
constexpr Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0}, white{255, 255, 255},
    black{0, 0, 0};

// Pages of 200 × 100 pt, each filled with its colour: red, green, blue, yellow.
const char* const fills[] = {"1 0 0 rg 0 0 200 100 re f", "0 1 0 rg 0 0 200 100 re f", "0 0 1 rg 0 0 200 100 re f",
                             "1 1 0 rg 0 0 200 100 re f"};

// The MediaBox sits on the page-tree root so every page inherits 200 × 100. count may be at most
// 4, the number of fills, and page i gets fills[i].
PdfBuilder coloured_pages(int count) {
  PdfBuilder builder;
  builder.dict(builder.root).set("MediaBox", pdf::reals({0, 0, 200, 100}));
  for (int i = 0; i < count; ++i) builder.add_page(fills[i]);
  return builder;
}

std::string write_template(const testing::ScratchDir& dir, const PdfBuilder& builder,
                           const std::string& name = "template.pdf") {
  // The default name is the path template_project points at. The full path is returned for use in
  // commands.
  testing::write_bytes(dir / name, builder.bytes());
  return dir / name;
}

// Cards on a 400 × 400 pt sheet without margins or gaps, sized by the
// template: cards of 200 × 100 make two columns of four, cell (c, r) starting
// (200 c, 100 r) from the sheet's top-left corner.
Project template_project(const testing::ScratchDir& dir, const std::string& csv, std::vector<Block> blocks = {}) {
  // Clearing instance and setting a template leaves the card size to the template page. The path
  // is fixed, so each test writes its template there before rendering.
  Project project = card_project(dir, csv, std::move(blocks));
  project.instance.reset();
  project.template_.emplace();
  project.template_->path = dir / "template.pdf";
  // Worked: 400 / 200 = 2 columns and 400 / 100 = 4 rows, the "2 x 4" grid the tests expect.
  project.layout.sheet = {400, 400};
  project.layout.margins = {0, 0, 0, 0};
  project.layout.gap = {0, 0};
  return project;
}

// Valid only on a project from template_project, which emplaced the template.
TemplateRef& template_of(Project& project) { return *project.template_; }

// Page `page` (from 1) of a PDF at one pixel per point, as PPM bytes.
std::string raster(const testing::ScratchDir& dir, const std::string& pdf, int page = 1) {
  const std::string number = std::to_string(page);
  // -r 72 gives one pixel per point. -f and -l pick the single page, and -singlefile names the
  // output page.ppm, which each call overwrites.
  testing::run("pdftoppm -r 72 -f " + number + " -l " + number + " -singlefile '" + pdf + "' '" + (dir / "page") + "'");
  return testing::read_file(dir / "page.ppm");
}

// The colour well inside a 200 × 100 cell, away from where the tests put
// blocks.
Rgb cell_colour(const std::string& ppm, int col, int row) {
  // Worked: cell (1, 2) is sampled at (350, 275), 150 pt right and 75 pt down from its top-left
  // corner, clear of blocks placed near that corner.
  return testing::pixel(ppm, col * 200 + 150, row * 100 + 75);
}

std::string rendered(const testing::ScratchDir& dir, const Project& project) {
  const testing::Run run = run_driver(dir, project);
  // On a failed run the driver's output and standard error are shown, and the output is returned
  // either way.
  EXPECT_EQ(exit_status(run), 0) << run.output << standard_error(dir);
  return run.output;
}

TEST(JobTemplate, OnePageUnderTheTextOfEveryCell) {
  testing::ScratchDir dir;
  PdfBuilder builder = coloured_pages(1);
  // The template's version 1.4 is expected back in the output below.
  builder.doc.version = "1.4";
  write_template(dir, builder);
  // Full-block glyphs at 30 pt make solid black at (20, 25) of each used cell.
  Block mark = text_block("mark", "\u2588\u2588 {{name}}", {10, 10, 120, 40});
  mark.size_pt = 30;
  const std::string output = rendered(dir, template_project(dir, testing::names_csv(3), {mark}));
  EXPECT_THAT(output, HasSubstr("grid: 2 x 4 (8 per sheet), instances: 3\nwarnings: 0 kept, 0 suppressed\n"));

  const std::string pdf = dir / "out.pdf";
  std::string check;
  EXPECT_TRUE(testing::qpdf_clean(pdf, &check)) << check;
  const std::string info = testing::run("pdfinfo -box '" + pdf + "'").output;
  EXPECT_THAT(info, HasSubstr("PDF version:     1.4\n"));
  EXPECT_THAT(info, HasSubstr("Page size:       400 x 400 pts\n"));
  EXPECT_THAT(info, ContainsRegex("TrimBox: +0.00 +0.00 +400.00 +400.00\n"));
  EXPECT_EQ(testing::run("pdftotext '" + pdf + "' - | grep -c n").output, "3\n");

  // The text lies over the template, which fills the cells with records only.
  const std::string ppm = raster(dir, pdf);
  // Records fill across then down: (0, 0), (1, 0), (0, 1). Cell (1, 1) holds no record and stays
  // white.
  const int cells[][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (const auto& [col, row] : cells) {
    EXPECT_EQ(cell_colour(ppm, col, row), red) << col << " " << row;
    EXPECT_EQ(testing::pixel(ppm, col * 200 + 20, row * 100 + 25), black) << col << " " << row;
  }
  EXPECT_EQ(cell_colour(ppm, 1, 1), white);
}

// A page of 300 × 200 pt, blue, with a red card of 200 × 100 at (50, 50).
struct BoxCase {
  const char* what;
  std::function<void(PdfBuilder&, pdf::Dict& page)> boxes;
  PageBoxes overrides;
};

TEST(JobTemplate, PageBoxesOwnInheritedOrOverridden) {
  // The red card in PDF coordinates x1 y1 x2 y2. The overrides give the same area as origin and
  // size.
  const pdf::Array card = pdf::reals({50, 50, 250, 150});
  PageBoxes trim_override, crop_override;
  trim_override.trim = crop_override.crop = Rect{50, 50, 200, 100};
  const BoxCase cases[] = {
      {"trim box of the page", [&](PdfBuilder&, pdf::Dict& page) { page.set("TrimBox", card); }, {}},
      {"trim box of the root",
       [&](PdfBuilder& b, pdf::Dict&) { b.dict(b.root).set("TrimBox", card); }, {}},
      {"a malformed trim box passes over to the root's",
       [&](PdfBuilder& b, pdf::Dict& page) {
         // A root trim box to fall back on.
         b.dict(b.root).set("TrimBox", card);
         // Three numbers are not a rectangle, so the page's own trim box is passed over.
         page.set("TrimBox", pdf::reals({0, 0, 300}));
       },
       {}},
      {"crop box alone", [&](PdfBuilder&, pdf::Dict& page) { page.set("CropBox", card); }, {}},
      {"trim override over the page's own",
       [](PdfBuilder&, pdf::Dict& page) { page.set("TrimBox", pdf::reals({0, 0, 300, 200})); },
       trim_override},
      {"crop override", [](PdfBuilder&, pdf::Dict&) {}, crop_override},
  };
  // Each case expects the cell to show only the red card. Its box, whether on the page, inherited,
  // from the crop box or from an override, must be the one used.
  for (const BoxCase& c : cases) {
    testing::ScratchDir dir;
    PdfBuilder builder;
    pdf::Dict page = dict_of({{"MediaBox", pdf::reals({0, 0, 300, 200})}});
    c.boxes(builder, page);
    // Blue fills the whole 300 × 200 page, and red covers only the card area.
    builder.add_page("0 0 1 rg 0 0 300 200 re f 1 0 0 rg 50 50 200 100 re f", std::move(page));
    write_template(dir, builder);
    Project project = template_project(dir, testing::names_csv(1));
    template_of(project).boxes = c.overrides;
    // A 200 × 100 card gives 2 x 4 on the 400 pt sheet, where the 300 × 200 media box would give 1
    // x 2.
    EXPECT_THAT(rendered(dir, project), HasSubstr("grid: 2 x 4 (8 per sheet)")) << c.what;
    const std::string ppm = raster(dir, dir / "out.pdf");
    // Pixels one point inside each corner of cell (0, 0). Blue at any of them would show area
    // outside the card.
    for (const auto& [x, y] : {std::pair{1, 1}, {198, 1}, {1, 98}, {198, 98}}) {
      EXPECT_EQ(testing::pixel(ppm, x, y), red) << c.what << " at " << x << ", " << y;
    }
  }
}

TEST(JobTemplate, TurnedPages) {
  // A page of 100 × 200 pt, blue below and green above.
  struct Case {
    std::optional<std::int64_t> page_rotate;
    Rotation rotate;
    std::string grid;
    Rgb left_or_top, right_or_bottom;
  };
  // The page's /Rotate and the project's rotation add up. 90, R90 alone, and -270 each turn the
  // page to 200 × 100. 90 plus R180 is 270: the same size with the halves swapped. 270 plus R90 is
  // a whole turn, 100 × 200 again, so 4 columns of 2 rows.
  const Case cases[] = {
      {90, Rotation::R0, "2 x 4", blue, green},
      {std::nullopt, Rotation::R90, "2 x 4", blue, green},
      {-270, Rotation::R0, "2 x 4", blue, green},
      {90, Rotation::R180, "2 x 4", green, blue},
      {270, Rotation::R90, "4 x 2", green, blue},  // a whole turn: upright
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    PdfBuilder builder;
    pdf::Dict page = dict_of({{"MediaBox", pdf::reals({0, 0, 100, 200})}});
    // A missing optional leaves /Rotate out of the page dictionary.
    if (c.page_rotate) page.set("Rotate", *c.page_rotate);
    // Blue fills the lower half in PDF coordinates, y 0 to 100, and green the upper.
    builder.add_page("0 0 1 rg 0 0 100 100 re f 0 1 0 rg 0 100 100 100 re f", std::move(page));
    write_template(dir, builder);
    Project project = template_project(dir, testing::names_csv(1));
    template_of(project).rotate = c.rotate;
    const std::string what = std::to_string(c.page_rotate.value_or(0)) + " and " + std::to_string(int(c.rotate));
    EXPECT_THAT(rendered(dir, project), HasSubstr("grid: " + c.grid + " ")) << what;
    const std::string ppm = raster(dir, dir / "out.pdf");
    // Only the upright card has its halves above each other, so its second sample is taken below
    // the first rather than beside it.
    const bool upright = c.grid == "4 x 2";
    EXPECT_EQ(testing::pixel(ppm, 50, 50), c.left_or_top) << what;
    EXPECT_EQ(upright ? testing::pixel(ppm, 50, 150) : testing::pixel(ppm, 150, 50), c.right_or_bottom) << what;
  }
}

// A template's file identifier reaches the output only when it is one: a
// number in its place (as some producers write) would make the output
// malformed in the same way.
TEST(JobTemplate, OnlyAWellFormedIdentifierIsCarriedOver) {
  testing::ScratchDir dir;
  Project project = template_project(dir, "name\nA\n");
  project.output.deterministic = false;
  struct Case {
    std::string_view what;
    pdf::Object id;
    std::string_view written;  // empty: no identifier at all
  };
  // Only an array of two strings is carried over. A bare number or a one-string array leaves /ID
  // out of the output altogether.
  const Case cases[] = {
      {"a number", std::int64_t(77777777), ""},
      {"one string", pdf::Array{pdf::String{"12345678"}}, ""},
      {"two strings", pdf::Array{pdf::String{"12345678"}, pdf::String{"abcdefgh"}}, "/ID [(12345678) (abcdefgh)]"},
  };
  // All cases share one directory and project, and each rewrites template.pdf and out.pdf in
  // place.
  for (const auto& c : cases) {
    PdfBuilder builder = coloured_pages(1);
    builder.doc.trailer.set("ID", c.id);
    write_template(dir, builder);
    rendered(dir, project);
    const std::string pdf = dir / "out.pdf";
    // The output must stay well formed in every case, identifier or not.
    EXPECT_TRUE(testing::qpdf_clean(pdf));
    const std::string bytes = testing::read_file(pdf);
    if (c.written.empty()) {
      EXPECT_THAT(bytes, Not(HasSubstr("/ID"))) << c.what;
    } else {
      EXPECT_THAT(bytes, HasSubstr(std::string(c.written))) << c.what;
    }
  }
}

// Pages written in place in the tree's kids are read as the PDF reader
// repairs them, and drawn with what they inherit.
TEST(JobTemplate, PagesWrittenInPlaceInTheTree) {
  testing::ScratchDir dir;
  PdfBuilder builder = coloured_pages(1);
  // Kids of the root node, which coloured_pages built with one page.
  pdf::Array& kids = *builder.dict(builder.root).get("Kids")->as<pdf::Array>();
  // The new page is a direct dictionary inside Kids, not an indirect object. It has green contents
  // and no MediaBox of its own.
  kids.push_back(dict_of({{"Type", pdf::name("Page")},
                          {"Parent", builder.root},
                          {"Contents", builder.doc.add(pdf::flate_stream(pdf::Dict(), fills[1]))}}));
  // Count must match the two kids.
  builder.dict(builder.root).set("Count", 2);
  write_template(dir, builder);
  Project project = template_project(dir, "name\nA\n");
  // page_index 1 selects the page written in place. Green in the cell shows it was read and drawn
  // with the root's inherited media box.
  template_of(project).page_index = 1;
  EXPECT_THAT(rendered(dir, project), HasSubstr("warnings: 0 kept"));
  const std::string pdf = dir / "out.pdf";
  EXPECT_TRUE(testing::qpdf_clean(pdf));
  EXPECT_EQ(cell_colour(raster(dir, pdf), 0, 0), green);
}

TEST(JobTemplate, EncryptedTemplates) {
  testing::ScratchDir dir;
  const std::string plain = write_template(dir, coloured_pages(1), "plain.pdf");
  const std::string path = dir / "template.pdf";
  // An empty user password with owner password "owner" and a 256-bit key. The file opens without a
  // password, so rendering is expected to succeed.
  ASSERT_EQ(testing::run("qpdf --encrypt '' owner 256 -- '" + plain + "' '" + path + "'").status, 0);
  const Project project = template_project(dir, testing::names_csv(1));
  rendered(dir, project);
  EXPECT_EQ(cell_colour(raster(dir, dir / "out.pdf"), 0, 0), red);
  const std::string bytes = testing::read_file(dir / "out.pdf");
  // The output carries no encryption over from the template.
  EXPECT_THAT(bytes, Not(HasSubstr("/Encrypt")));
  EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf"));

  // Removing the first output lets the last check show the failed run wrote none.
  std::filesystem::remove(dir / "out.pdf");
  ASSERT_EQ(testing::run("qpdf --encrypt user owner 256 -- '" + plain + "' '" + path + "'").status, 0);
  // With a user password the driver exits with status 1 and prints the exact message on standard
  // error.
  EXPECT_EQ(exit_status(run_driver(dir, project)), 1);
  EXPECT_EQ(standard_error(dir), "template " + path + " is encrypted with a user password and cannot be opened\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

TEST(JobTemplate, NothingButThePagesUsedReachesTheOutput) {
  testing::ScratchDir dir;
  const testing::DesignerFile file;
  write_template(dir, file.builder);
  Project project = template_project(dir, testing::names_csv(2));
  // Two records cycle over the template, and record 2 takes its second page.
  template_of(project).pages = PageSource{PageSource::Cycle{}};
  // One record per batch writes out_001.pdf and out_002.pdf.
  project.output.batch = Batch{1, BatchBy::Records};
  const std::string output = rendered(dir, project);
  for (const std::string name : {"out_001.pdf", "out_002.pdf"}) {
    const std::string pdf = dir / name;
    EXPECT_THAT(output, HasSubstr("output: " + pdf + "\n"));
    std::string check;
    EXPECT_TRUE(testing::qpdf_clean(pdf, &check)) << check;
    const std::string bytes = testing::read_file(pdf);
    // Interactive, navigation and structure entries must all be dropped, along with the template's
    // title text, leaving only page content.
    for (const char* gone : {"/Annots", "/Widget", "/AcroForm", "/Outlines", "/Names", "/Dests", "/PageLabels",
                             "/Threads", "/OpenAction", "/StructTreeRoot", "Template title"}) {
      EXPECT_THAT(bytes, Not(HasSubstr(gone))) << name << ": " << gone;
    }
    // Metadata is still written, with the job's producer and no title.
    EXPECT_THAT(bytes, HasSubstr("/Metadata "));
    const std::string info = testing::run("pdfinfo '" + pdf + "'").output;
    EXPECT_THAT(info, HasSubstr("Producer:        corvane 0.1.0\n"));
    EXPECT_THAT(info, Not(HasSubstr("Title:")));
  }
  // Record 2 shows the second page, blue on its left half, green on its right.
  const std::string ppm = raster(dir, dir / "out_002.pdf");
  EXPECT_EQ(testing::pixel(ppm, 50, 50), blue);
  EXPECT_EQ(testing::pixel(ppm, 150, 50), green);
}

TEST(JobTemplate, OnePageOfAHundredKeepsTheOutputSmall) {
  testing::ScratchDir dir;
  const std::string bytes = testing::noisy_pages(100);
  // The template is over 3 MB, so copying more than the one page used would exceed the size limit
  // checked below.
  ASSERT_GT(bytes.size(), 3'000'000u);
  testing::write_bytes(dir / "template.pdf", bytes);
  Project project = template_project(dir, testing::names_csv(20), {text_block("t", "{{name}}")});
  template_of(project).page_index = 42;
  // 20 records at 8 per sheet make sheets of 8, 8 and 4, three sheets of one page each.
  EXPECT_THAT(rendered(dir, project), HasSubstr("sheets: 3, pages: 3,"));
  const std::uintmax_t size = std::filesystem::file_size(dir / "out.pdf");
  EXPECT_LT(size, 60'000u);  // one picture of 30,000 bytes, a font subset and three pages
  EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf"));
}

TEST(JobTemplate, PageSources) {
  struct Case {
    const char* what;
    PageSource source;
    std::uint64_t page_index;
    std::string csv;
    std::vector<Rgb> cells;  // in fill order, across then down
  };
  const PageSource fixed{PageSource::Fixed{}};
  const PageSource cycle{PageSource::Cycle{}};
  const PageSource column{PageSource::Column{"page"}};
  // Worked, with pages red, green, blue, yellow: fixed index 2 is blue. Index 9 is past the fourth
  // page and falls to the last, yellow. A cycle of five records wraps back to red. The column's
  // 1-based 3, " 1 ", +2 and 4 pick blue, red, green and yellow. The cell after the last record
  // stays white.
  const Case cases[] = {
      {"fixed", fixed, 2, testing::names_csv(2), {blue, blue, white}},
      {"fixed past the last page", fixed, 9, testing::names_csv(2), {yellow, yellow, white}},
      {"cycled", cycle, 0, testing::names_csv(5), {red, green, blue, yellow, red, white}},
      {"named by a column", column, 0, "name,page\na,3\nb, 1 \nc,+2\nd,4\n", {blue, red, green, yellow, white}},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    write_template(dir, coloured_pages(4));
    Project project = template_project(dir, c.csv);
    template_of(project).pages = c.source;
    template_of(project).page_index = c.page_index;
    rendered(dir, project);
    const std::string ppm = raster(dir, dir / "out.pdf");
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      // Worked: i = 3 is column 1, row 1.
      EXPECT_EQ(cell_colour(ppm, int(i % 2), int(i / 2)), c.cells[i]) << c.what << ", cell " << i;
    }
  }
}

TEST(JobTemplate, TwoSidedBacksShowTheNextPage) {
  testing::ScratchDir dir;
  write_template(dir, coloured_pages(4));
  // The same solid glyph block, but drawn only on backs.
  Block back = text_block("back", "\u2588\u2588", {10, 10, 120, 40});
  back.size_pt = 30;
  back.side = Side::Back;
  Project project = template_project(dir, testing::names_csv(11), {back});
  template_of(project).pages = PageSource{PageSource::Cycle{}};
  // Long-edge duplex makes every sheet two pages, front and back.
  project.output.duplex = Duplex::LongEdge;
  project.output.batch = Batch{1, BatchBy::Sheets};
  // 11 records at 8 per sheet make 2 sheets, 4 pages. One sheet per batch gives two files of 2
  // pages.
  EXPECT_THAT(rendered(dir, project), HasSubstr("sheets: 2, pages: 4,"));

  // Fronts take pages 0 and 2 in turn, backs the page after; a back mirrors
  // the columns of its front.
  for (const std::string name : {"out_001.pdf", "out_002.pdf"}) {
    EXPECT_TRUE(testing::qpdf_clean(dir / name)) << name;
    EXPECT_EQ(testing::page_count(dir / name), 2) << name;
  }
  const std::string front = raster(dir, dir / "out_001.pdf", 1);
  // Record 1's front takes page 0, red, and record 2's takes page 2, blue.
  EXPECT_EQ(cell_colour(front, 0, 0), red);
  EXPECT_EQ(cell_colour(front, 1, 0), blue);
  EXPECT_EQ(testing::pixel(front, 20, 25), red);  // the back's block is not on the front
  const std::string back_page = raster(dir, dir / "out_001.pdf", 2);
  // Backs mirror columns. Record 1's back, page 1 green, moves to column 1, and record 2's, page 3
  // yellow, to column 0.
  EXPECT_EQ(cell_colour(back_page, 1, 0), green);
  EXPECT_EQ(cell_colour(back_page, 0, 0), yellow);
  // Record 1's back block lands at (20, 25) of its mirrored cell, x 200 + 20.
  EXPECT_EQ(testing::pixel(back_page, 220, 25), black);
  const std::string last_back = raster(dir, dir / "out_002.pdf", 2);
  EXPECT_EQ(cell_colour(last_back, 1, 1), green);  // record 11, on page 0 at cell 2 of the second sheet
  // Cell 3 of the second sheet holds no record, so its mirror, column 0 of row 1, is blank.
  EXPECT_EQ(cell_colour(last_back, 0, 1), white);
}

TEST(JobTemplate, WarningsOfTheTemplatePages) {
  struct Case {
    const char* what;
    std::function<void(PdfBuilder&)> pages;
    std::function<void(Project&)> change;
    std::string warnings;
  };
  const auto page = [](PdfBuilder& b, std::initializer_list<std::pair<std::string_view, pdf::Object>> entries,
                       const char* content = "0 g 0 0 10 10 re f") { b.add_page(content, dict_of(entries)); };
  const auto cycled = [](Project& p) { template_of(p).pages = PageSource{PageSource::Cycle{}}; };
  const Case cases[] = {
      {"another page size",
       [&](PdfBuilder& b) {
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}});
         page(b, {{"MediaBox", pdf::reals({0, 0, 210, 100})}});
       },
       cycled,
       "warnings: 1 kept, 0 suppressed\n"
       "  template page 2 trims to 210.0 x 100.0 pt but page 1 trims to 200.0 x 100.0 pt; every instance is placed "
       "at the first size\n"},
      {"sizes against a first page that is not page 1, within the tolerance or beyond it",
       [&](PdfBuilder& b) {
         page(b, {{"MediaBox", pdf::reals({0, 0, 210, 100})}});
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}});
         // 200.005 lies within the tolerance of 200, so only 210 is reported. The reference is the
         // page at page_index 1, named page 2 in the message.
         page(b, {{"MediaBox", pdf::reals({0, 0, 200.005, 100})}});
       },
       [](Project& p) {
         template_of(p).pages = PageSource{PageSource::Cycle{}};
         template_of(p).page_index = 1;
       },
       "warnings: 1 kept, 0 suppressed\n"
       "  template page 1 trims to 210.0 x 100.0 pt but page 2 trims to 200.0 x 100.0 pt; every instance is placed "
       "at the first size\n"},
      {"bleed beyond the artwork",
       [&](PdfBuilder& b) {
         // Worked: trim 9 to 209 inside bleed 6 to 218 leaves 3 pt of artwork on the left and 9 on
         // the other sides. The smallest, 3, falls short of the 9 asked. A gap of 0 also makes 9
         // pt more than half the gap both ways.
         page(b, {{"MediaBox", pdf::reals({0, 0, 218, 118})},
                  {"TrimBox", pdf::reals({9, 9, 209, 109})},
                  {"BleedBox", pdf::reals({6, 0, 218, 118})}});
       },
       [](Project& p) { p.bleed = 9; },
       "warnings: 3 kept, 0 suppressed\n"
       "  bleed of 9.0 pt is more than half the horizontal gap of 0.0 pt, so neighbouring artwork will overlap\n"
       "  bleed of 9.0 pt is more than half the vertical gap of 0.0 pt, so neighbouring artwork will overlap\n"
       "  asked for 9.0 pt of bleed but the template page only has 3.0 pt of artwork outside its trim box\n"},
      {"page boxes outside their boxes",
       [&](PdfBuilder& b) {
         // Bleed x 5 to 195 is narrower than trim 0 to 200, and bleed y from -5 falls below the
         // media box.
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})},
                  {"BleedBox", pdf::reals({5, -5, 195, 100})},
                  {"TrimBox", pdf::reals({0, 0, 200, 100})}});
       },
       [](Project&) {},
       "warnings: 2 kept, 0 suppressed\n"
       "  the trim box reaches outside the bleed box; artwork will be missing where it does\n"
       "  the bleed box reaches outside the media box; artwork will be missing where it does\n"},
      {"overridden boxes are the ones checked",
       [&](PdfBuilder& b) { page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}}); },
       [](Project& p) { template_of(p).boxes.bleed = Rect{-3, 0, 206, 100}; },
       "warnings: 1 kept, 0 suppressed\n"
       "  the bleed box reaches outside the media box; artwork will be missing where it does\n"},
      {"a page without content that only some records use, in each of two files",
       [&](PdfBuilder& b) {
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}});
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}}, "");
       },
       [&](Project& p) {
         cycled(p);
         // One sheet per batch splits 12 records into two files, both using the empty page. The
         // warning is still kept once.
         p.output.batch = Batch{1, BatchBy::Sheets};
       },
       "warnings: 1 kept, 0 suppressed\n"
       "  template: page 1 has no content stream; cells will be blank\n"},
      {"a turn every page inherits",
       [&](PdfBuilder& b) {
         // The root's /Rotate 45 is inherited by both pages. The second, identical warning is
         // counted as suppressed.
         b.dict(b.root).set("Rotate", 45);
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}});
         page(b, {{"MediaBox", pdf::reals({0, 0, 200, 100})}});
       },
       cycled,
       "warnings: 1 kept, 1 suppressed\n"
       "  template: ignoring unsupported /Rotate 45\n"},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    PdfBuilder builder;
    c.pages(builder);
    write_template(dir, builder);
    Project project = template_project(dir, testing::names_csv(12));
    c.change(project);
    const std::string output = rendered(dir, project);
    // The text from "warnings:" up to "run 1:" is compared whole, so an extra or missing warning
    // fails the case.
    EXPECT_EQ(output.substr(output.find("warnings:"), output.find("run 1:") - output.find("warnings:")), c.warnings)
        << c.what;
  }
}

TEST(JobTemplate, FailuresOfTheTemplateStopTheJobBeforeAnyFile) {
  struct Case {
    const char* what;
    std::function<void(const testing::ScratchDir&)> file;
    std::function<void(Project&)> change;
    std::string message;  // "{}" stands for the template's path
  };
  // Returns a writer that captures the boxes by value and adds one page per box, with contents
  // that only set grey. Each case then builds its file in its own directory.
  const auto pages = [](std::vector<pdf::Array> boxes) {
    return [boxes](const testing::ScratchDir& dir) {
      PdfBuilder builder;
      for (const pdf::Array& box : boxes) builder.add_page("0 g", dict_of({{"MediaBox", box}}));
      write_template(dir, builder);
    };
  };
  const auto nothing = [](Project&) {};
  const Case cases[] = {
      {"no file", [](const testing::ScratchDir&) {}, nothing,
       "could not read PDF template {}: No such file or directory (os error 2)"},
      {"not a PDF", [](const testing::ScratchDir& dir) { testing::write_bytes(dir / "template.pdf", "%PDF-1.7\n"); },
       nothing, "could not read PDF template {}: "},
      {"no pages", pages({}), nothing, "template {} has 0 page(s); page index 0 was requested"},
      {"the first page has no area", pages({pdf::reals({0, 0, 0, 100})}), nothing,
       "template page 0 has an empty page box"},
      {"a page some records use has no area", pages({pdf::reals({0, 0, 200, 100}), pdf::reals({0, 0, 200, 0})}),
       [](Project& p) { template_of(p).pages = PageSource{PageSource::Cycle{}}; },
       "template page 1 has an empty page box"},
      {"two-sided with one page", pages({pdf::reals({0, 0, 200, 100})}),
       [](Project& p) { p.output.duplex = Duplex::ShortEdge; },
       "a two-sided job needs a template with a page for the back:              this one has only one page"},
      {"a page column the data lacks", pages({pdf::reals({0, 0, 200, 100})}),
       [](Project& p) { template_of(p).pages = PageSource{PageSource::Column{"side"}}; },
       "the template page column \"side\" is not in the data"},
      {"a page number past the end", pages({pdf::reals({0, 0, 200, 100})}),
       [](Project& p) {
         template_of(p).pages = PageSource{PageSource::Column{"name"}};
         // Replaces the data template_project wrote, so records 1 and 2 name pages 1 and 2. The
         // second is past the 1-page template.
         testing::write_bytes(*p.data.csv_path, "name\n1\n2\n");
       },
       "record 2: template page 2 is outside the 1-page template"},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    c.file(dir);
    Project project = template_project(dir, testing::names_csv(2));
    c.change(project);
    std::string message = c.message;
    // Puts the path where "{}" stands. Messages without a slot are left as they are.
    if (const std::size_t slot = message.find("{}"); slot != std::string::npos) {
      message.replace(slot, 2, dir / "template.pdf");
    }
    // job::render is called directly rather than through the driver. StartsWith lets the reason
    // after the prefix vary, as for "not a PDF".
    EXPECT_THAT(testing::error_text(job::render(project, {})), ::testing::StartsWith(message)) << c.what;
    // No output file may exist after any of these failures.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.what;
  }
}

}  // namespace
}  // namespace corvane
