/*
 * Checks app::preflight, which looks over a project before export and returns its issues as errors
 * or warnings, some tied to a block index. Each table case starts from sound_project, applies its
 * change lambda, and may load CSV text as the dataset. The resulting issue list is then compared
 * in order and count with the expected one, after the fixture's per-test picture folder is put in
 * place of "PICTURES". Several expected texts are built by the code that makes them (the grid, the
 * barcode encoder, image::compile, the export's page mapping), so these tests pin preflight to
 * those exact words rather than to copies of them.
 */
#include "gui/app/preflight.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>

#include "core/barcode.hpp"
#include "core/image.hpp"
#include "core/job/job.hpp"
#include "core/layout.hpp"

namespace corvane {

// Printed as the panel shows it, so a failing table row reads plainly.
void PrintTo(const Issue& issue, std::ostream* out) {
  *out << (issue.warning ? "W " : "E ");
  // The bracketed index appears only for issues tied to a block, so project-wide issues print as
  // just the letter and the message.
  if (issue.block) *out << "[" << *issue.block << "] ";
  *out << issue.message;
}

namespace {

namespace fs = std::filesystem;

// Issue is built in field order: block index, message, warning flag; error and warning differ only
// in that flag.
Issue error(std::string message, std::optional<std::size_t> block = std::nullopt) {
  return {block, std::move(message), false};
}
Issue warning(std::string message, std::optional<std::size_t> block = std::nullopt) {
  return {block, std::move(message), true};
}

// The defaults sit well inside a 288 × 144 instance, with non-empty text and a positive size, so
// the block raises nothing until a case changes one field.
Block text_block(std::string id, Rect rect = {10, 10, 100, 20}, std::string text = "x") {
  Block b;
  b.id = std::move(id);
  b.rect = rect;
  b.text = std::move(text);
  b.size_pt = 10;
  return b;
}

// A project that passes every check: one block inside a 288 × 144 instance,
// a data file named.
Project sound_project() {
  // Naming a data file keeps "no CSV loaded" away, and the one block keeps "no text blocks placed"
  // away; together with the Case default instance this project yields no issues.
  Project p;
  p.data.csv_path = "data.csv";
  p.blocks.push_back(text_block("b"));
  return p;
}

// Only folder, column and rules are set; the fallback keeps its default, so no fallback check
// fires unless a case sets one.
ImageRef picture(Path folder, std::string column, std::vector<ImageRule> rules = {}) {
  ImageRef ref;
  ref.folder = std::move(folder);
  ref.column = std::move(column);
  ref.rules = std::move(rules);
  return ref;
}

// The default test never matters to these checks; only the rule's picture name and, for one case,
// a bad pattern are looked at.
ImageRule rule(std::string image, Comparison test = {Comparison::Equals{"x"}}) {
  return {std::move(test), std::move(image)};
}

// A case without CSV gives no dataset, so preflight gets a null pointer and skips every check that
// needs records. A CSV that fails to load fails the test here and also gives no dataset; load
// warnings are dropped.
std::optional<Dataset> load(const std::optional<std::string>& csv) {
  if (!csv) return std::nullopt;
  Warnings warnings;
  auto loaded = data::load_bytes(*csv, "data.csv", DataConfig{}, warnings);
  EXPECT_TRUE(loaded) << loaded.error().text();
  return loaded ? std::optional(std::move(*loaded)) : std::nullopt;
}

// template_pages 0 is what preflight gets when no page count is known; an instance of nullopt
// means no instance size at all.
struct Case {
  std::string name;
  std::function<void(Project&, const Path& pictures)> change;
  std::vector<Issue> expected;
  std::optional<std::string> csv = std::nullopt;
  std::uint64_t template_pages = 0;
  std::optional<Size> instance = Size{288, 144};
};

// A picture folder holding "a.png", for the picture checks.
class Preflight : public ::testing::Test {
protected:
  // The folder name carries the process id and the test name, so concurrent runs and separate
  // tests never share a folder. remove_all first clears anything a crashed earlier run left
  // behind.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    pictures_ = fs::temp_directory_path() / ("corvane-preflight-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(pictures_);
    fs::create_directories(pictures_);
    std::ofstream(pictures_ / "a.png") << "png";
  }
  // Removes the folder with everything the cases created in it, including links and the named
  // pipe.
  void TearDown() override { fs::remove_all(pictures_); }

  // Runs each case on the sound project; "PICTURES" in an expected message
  // stands for the picture folder.
  void run(const std::vector<Case>& cases) {
    // Each case gets a fresh sound project, so one case's change never leaks into the next.
    for (const Case& c : cases) {
      Project p = sound_project();
      c.change(p, pictures_.string());
      const auto dataset = load(c.csv);
      std::vector<Issue> expected = c.expected;
      for (Issue& issue : expected) {
        // Only the first "PICTURES" in each message is replaced; 8 is that word's length.
        if (const auto at = issue.message.find("PICTURES"); at != std::string::npos) {
          issue.message.replace(at, 8, pictures_.string());
        }
      }
      // ElementsAreArray needs the same issues in the same order, so these cases also fix the
      // order in which preflight reports.
      EXPECT_THAT(app::preflight(p, c.instance, dataset ? &*dataset : nullptr, c.template_pages),
                  ::testing::ElementsAreArray(expected))
          << c.name;
    }
  }

  fs::path pictures_;
};

// The grid's own refusal of an instance on the default sheet.
std::string grid_error(Size instance) {
  // Uses the default layout on a 612 × 792 sheet. Any instance that fits yields "(fits)", which
  // matches no issue, so the case using it would fail visibly.
  const LayoutConfig layout;
  const auto grid = Grid::compute(layout.margins, layout.grid, layout.align_h, layout.align_v, 612, 792,
                                  instance.width, instance.height, layout.gap.x, layout.gap.y);
  return grid ? "(fits)" : grid.error().text();
}

// Each case is named for the rule it shows. The "nothing at all" case also fixes the order of the
// project-level issues.
TEST_F(Preflight, ProjectAndGridChecks) {
  run({
      {"sound", [](Project&, const Path&) {}, {}},
      {"nothing at all, in order",
       [](Project& p, const Path&) {
         // A default project has no data file, no blocks and no template, and resetting its
         // instance leaves it with no size of its own either.
         p = Project{};
         p.instance.reset();
       },
       {error("blank-template mode requires an explicit instance size"),
        error("no instance size: load a template, or set one explicitly"), warning("no CSV loaded"),
        warning("no text blocks placed")},
       std::nullopt, 0, std::nullopt},
      {"no instance size skips pictures and placement",
       [](Project& p, const Path&) {
         // Block b now starts far outside any instance, and block p gets an image with no folder
         // and no column. Neither is reported, because without an instance size the picture and
         // placement checks are skipped. The empty-text warning for p at index 1 still is.
         p.blocks[0].rect.x = -500;
         p.blocks.push_back(text_block("p", {10, 10, 100, 20}, ""));
         p.blocks[1].image = picture("", "");
       },
       {error("no instance size: load a template, or set one explicitly"), warning("block p is empty", 1)},
       std::nullopt, 0, std::nullopt},
      {"start cell on the last cell",
       [](Project& p, const Path&) {
         // A 252 × 144 instance gives 8 cells on the default portrait sheet, counted from 0, so 7
         // is the last cell and raises nothing.
         p.layout.start_cell = 7;
         p.blocks[0].rect = {0, 0, 252, 144};
       },
       {}, std::nullopt, 0, Size{252, 144}},
      {"start cell past the last cell",
       [](Project& p, const Path&) {
         p.layout.start_cell = 8;
         p.blocks[0].rect = {0, 0, 252, 144};
       },
       {error("start cell 8 is past the end of a 8-cell sheet")}, std::nullopt, 0, Size{252, 144}},
      {"landscape turns the sheet before the grid",
       [](Project& p, const Path&) {
         // Landscape turns the sheet before the grid is computed, so the same 252 × 144 instance
         // fits only 6 cells and cell 8 is reported against a 6-cell sheet.
         p.layout.orientation = Orientation::Landscape;
         p.layout.start_cell = 8;
         p.blocks[0].rect = {0, 0, 252, 144};
       },
       {error("start cell 8 is past the end of a 6-cell sheet")}, std::nullopt, 0, Size{252, 144}},
      {"instance larger than the sheet",
       [](Project& p, const Path&) { p.layout.start_cell = 8; },
       {error(grid_error(Size{1000, 100}))}, std::nullopt, 0, Size{1000, 100}},
      {"no data file named", [](Project& p, const Path&) { p.data.csv_path.reset(); }, {warning("no CSV loaded")}},
      {"no blocks", [](Project& p, const Path&) { p.blocks.clear(); }, {warning("no text blocks placed")}},
  });
}

TEST_F(Preflight, PlacementOnTheInstance) {
  // at builds a change that moves block 0 and turns it. An overshoot of 0.005 points passes but
  // 0.02 warns. A block is given at most one placement warning, "starts outside" taking
  // precedence. A turn counts by where its corners land, and a turn of 1e-10 degrees is treated as
  // none.
  const auto at = [](Rect rect, double rotation = 0) {
    return [=](Project& p, const Path&) {
      p.blocks[0].rect = rect;
      p.blocks[0].rotation_deg = rotation;
    };
  };
  run({
      {"just inside the tolerance", at({-0.005, -0.005, 100, 20}), {}},
      {"past the tolerance", at({-0.02, 0, 100, 20}), {warning("block b starts outside the instance", 0)}},
      {"above the top", at({0, -0.02, 100, 20}), {warning("block b starts outside the instance", 0)}},
      {"fills the instance exactly", at({0, 0, 288, 144}), {}},
      {"past the right edge", at({200, 0, 88.02, 20}), {warning("block b extends past the instance edge", 0)}},
      {"past the bottom edge", at({0, 130, 10, 14.02}), {warning("block b extends past the instance edge", 0)}},
      {"starts outside beats extends past", at({-5, 0, 400, 10}), {warning("block b starts outside the instance", 0)}},
      {"turned 45 degrees, a corner leaves the top", at({10, 10, 100, 20}, 45),
       {warning("block b starts outside the instance", 0)}},
      {"turned -45 degrees, a corner leaves the bottom", at({50, 100, 100, 20}, -45),
       {warning("block b extends past the instance edge", 0)}},
      {"a turn of 1e-10 degrees is none", at({0, 0, 288, 144}, 1e-10), {}},
  });
}

TEST_F(Preflight, TemplatePageColumn) {
  // The column name " page " finds the "Page" column, so names are trimmed and compared without
  // regard to case. The values "+3", "03" and " 7 " all pass as page numbers.
  const auto by_column = [](std::string name) {
    return [=](Project& p, const Path&) {
      p.template_.emplace();
      p.template_->path = "t.pdf";
      p.template_->pages.kind = PageSource::Column{name};
    };
  };
  // The record number is 1-based over the data rows, and the offending value is quoted with its
  // quotes and backslashes escaped, as the "quotes escaped" case checks.
  const auto page_error = [](std::string record, std::string quoted) {
    return error("record " + record + ": template page " + quoted + " is not a page number");
  };
  run({
      {"page numbers", by_column(" page "), {}, "Page,Name\n3,a\n+3,b\n03,c\n 7 ,d\n"},
      {"no such column", by_column("Pg"), {error("template pages: no column named \"Pg\"")}, "Page\n1\n"},
      {"without data nothing is checked", by_column("Pg"), {}},
      // Page 0 is a number outside every template, which only a known page
      // count lets the export's words say.
      {"zero", by_column("Page"), {error("record 2: template page 0 is outside the 3-page template")},
       "Page,Name\n1,a\n0,b\n", 3},
      {"zero before the page count is known", by_column("Page"), {}, "Page,Name\n1,a\n0,b\n"},
      {"minus", by_column("Page"), {page_error("1", "\"-1\"")}, "Page,Name\n-1,a\n"},
      {"decimal", by_column("Page"), {page_error("1", "\"3.0\"")}, "Page,Name\n3.0,a\n"},
      {"empty", by_column("Page"), {page_error("2", "\"\"")}, "Page,Name\n1,a\n,b\n"},
      {"lone plus", by_column("Page"), {page_error("1", "\"+\"")}, "Page,Name\n+,a\n"},
      {"plus minus", by_column("Page"), {page_error("1", "\"+-1\"")}, "Page,Name\n+-1,a\n"},
      {"past 64 bits", by_column("Page"), {page_error("1", "\"18446744073709551616\"")},
       "Page,Name\n18446744073709551616,a\n"},
      {"64 bits exactly", by_column("Page"), {}, "Page,Name\n18446744073709551615,a\n"},
      {"only the first failure", by_column("Page"), {page_error("2", "\"x\"")}, "Page,Name\n1,a\nx,b\n0,c\n", 3},
      {"quotes escaped", by_column("Page"), {page_error("1", R"("a\"b\\")")}, "Page,Name\n\"a\"\"b\\\",z\n"},
      // As the export refuses them, in its words, once the page count is known.
      {"past the last page", by_column("Page"), {error("record 3: template page 9 is outside the 4-page template")},
       "Page,Name\n1,a\n4,b\n9,c\n", 4},
      {"the number, not its spelling", by_column("Page"),
       {error("record 1: template page 5 is outside the 4-page template")}, "Page,Name\n+05,a\n", 4},
      {"past 64 bits, still not a number", by_column("Page"), {page_error("1", "\"18446744073709551616\"")},
       "Page,Name\n18446744073709551616,a\n", 4},
      {"the first of either failure", by_column("Page"),
       {error("record 2: template page 7 is outside the 4-page template")}, "Page,Name\n2,a\n7,b\nx,c\n", 4},
      {"the last page", by_column("Page"), {}, "Page,Name\n4,a\n", 4},
  });
}

// Whatever a record's page reads, the issue before the export and the
// export's refusal are one text.
TEST_F(Preflight, TemplatePageColumnInTheExportsWords) {
  // Record 3 carries each listed value, and each value is refused by the export for a 3-page
  // template, either as out of range or as not a number.
  const std::uint64_t pages = 3;
  for (const std::string value : {"0", "00", "+0", "4", "+4", " 4 ", "-1", "x", "", "+", "99999999999999999999"}) {
    // The value is quoted in the CSV, so an empty value and one with spaces reach the record as
    // written.
    const std::string csv = "Page,Name\n1,a\n2,b\n\"" + value + "\",c\n";
    const auto dataset = load(csv);
    ASSERT_TRUE(dataset);
    Project p = sound_project();
    p.template_.emplace();
    p.template_->path = "t.pdf";
    p.template_->pages.kind = PageSource::Column{"Page"};
    // The export's own page mapping gives the refusal text, so the preflight issue has to match
    // the export's words exactly rather than a copy of them.
    const auto exported = job::template_page_per_record(*p.template_, pages, *dataset, false);
    ASSERT_FALSE(exported) << value;
    // Exactly one issue is expected: the page refusal, with nothing else in the sound project to
    // report.
    EXPECT_THAT(app::preflight(p, Size{288, 144}, &*dataset, pages),
                ::testing::ElementsAre(error(exported.error().text())))
        << value;
  }
}

TEST_F(Preflight, BlockChecks) {
  // bound sets block 0's page as stored. The messages show it plus one: page 1 reads "page 2", and
  // UINT64_MAX reads as one past it without wrapping. Binding is checked only when a page count is
  // known.
  const auto text = [](std::string t) { return [=](Project& p, const Path&) { p.blocks[0].text = t; }; };
  const auto bound = [](std::uint64_t page) { return [=](Project& p, const Path&) { p.blocks[0].page = page; }; };
  run({
      {"blank text", text(" \n\t"), {warning("block b is empty", 0)}},
      {"placeholders ignore case and spaces", text("{{name}} {{ NAME }}"), {}, "Name\nAda\n"},
      {"placeholders missing, sorted", text("{{zip}} {{city}} {{Name}}"),
       {error("block b: no column named \"city\"", 0), error("block b: no column named \"zip\"", 0)}, "Name\nAda\n"},
      {"placeholders without data", text("{{zip}}"), {}},
      {"bound to the last page", bound(1), {}, std::nullopt, 2},
      {"bound past the last page", bound(1), {error("block b: bound to page 2 of a 1-page template", 0)},
       std::nullopt, 1},
      {"bound without a template", bound(1), {}},
      {"bound to the largest page", bound(UINT64_MAX),
       {error("block b: bound to page 18446744073709551616 of a 3-page template", 0)}, std::nullopt, 3},
      {"font size zero",
       [](Project& p, const Path&) { p.blocks[0].size_pt = 0; },
       {error("block b: font size must be positive"), error("block b: font size must be positive", 0)}},
      {"duplicate ids",
       [](Project& p, const Path&) {
         // Ids are compared exactly, so "A\"1" is no duplicate of "a\"1". Each later copy is
         // reported at its own index (1 and 3), never the first, and the id is quoted with its
         // quote escaped.
         p.blocks = {text_block("a\"1"), text_block("a\"1"), text_block("A\"1"), text_block("a\"1")};
       },
       {error(R"(duplicate block id "a\"1")", 1), error(R"(duplicate block id "a\"1")", 3)}},
  });
}

TEST_F(Preflight, BarcodeIsReportedAtItsFirstFailingRecord) {
  // Records 3 and 5 hold codes that fail to encode, while the others pass.
  const std::string csv = "code,name\n4006381333931,a\n4006381333931,b\nBAD3,c\n4006381333931,d\nBAD5,e\n";
  const auto ean = [](Project& p, const Path&) {
    p.blocks[0].text = "{{code}}";
    p.blocks[0].barcode = Barcode{.symbology = Symbology::Ean13};
  };
  // The reason is taken from the encoder itself, and only the first failing record is reported, so
  // record 5 adds nothing.
  const std::string reason = barcode::encode("BAD3", Symbology::Ean13, EcLevel::Medium).error().text();
  run({
      {"records 3 and 5 fail", ean, {error("block b, record 3: " + reason, 0)}, csv},
      {"without data", ean, {}},
      {"every record encodes", ean, {}, "code\n4006381333931\n"},
      {"lines joined by a line feed",
       [](Project& p, const Path&) {
         // A two-line text fed by two columns. The expected error shows the record's values reach
         // the encoder as "X\nY", joined by a line feed.
         p.blocks[0].text = "{{a}}\n{{b}}";
         p.blocks[0].barcode = Barcode{.symbology = Symbology::Code39};
       },
       {error("block b, record 1: " +
                  barcode::encode("X\nY", Symbology::Code39, EcLevel::Medium).error().text(),
              0)},
       "a,b\nX,Y\n"},
  });
}

// Barcode checks kept between runs on the same data give what checking
// afresh gives, with the block's current id, and keep only the texts in use.
TEST_F(Preflight, KeptBarcodeChecksMatchFreshOnes) {
  // Record 2, "BAD3", fails to encode, so runs that use {{code}} report it.
  const auto dataset = load("code\n4006381333931\nBAD3\n");
  ASSERT_TRUE(dataset);
  Project p = sound_project();
  p.blocks[0].text = "{{code}}";
  p.blocks[0].barcode = Barcode{.symbology = Symbology::Ean13};
  // The steps change the same project one after another, so each one runs against the state the
  // earlier steps left.
  const std::pair<const char*, std::function<void(Project&)>> steps[] = {
      {"first run", [](Project&) {}},
      {"renamed", [](Project& q) { q.blocks[0].id = "renamed"; }},
      {"moved", [](Project& q) { q.blocks[0].rect.x += 1; }},
      {"fixed text", [](Project& q) { q.blocks[0].text = "4006381333931"; }},
      {"failing again", [](Project& q) { q.blocks[0].text = "{{code}}"; }},
      {"another symbology", [](Project& q) { q.blocks[0].barcode->symbology = Symbology::Code128; }},
  };
  // The kept checks last across every step, as they would between preflight runs on the same data.
  app::BarcodeChecks kept;
  for (const auto& [name, step] : steps) {
    step(p);
    const auto fresh = app::preflight(p, std::nullopt, &*dataset, 0);
    // Passing the kept checks must give exactly the fresh result. That includes the block's new id
    // after "renamed" and the right result after the text or symbology changes.
    EXPECT_EQ(app::preflight(p, std::nullopt, &*dataset, 0, &kept), fresh) << name;
    // One entry after every step shows that results for texts no longer in use are dropped rather
    // than piled up.
    EXPECT_EQ(kept.results.size(), 1u) << name;
  }
}

TEST_F(Preflight, PictureChecks) {
  // with sets block 0's text and builds its image from the fixture folder, which holds only a.png
  // unless a case adds more.
  const auto with = [](std::function<ImageRef(const Path&)> make, std::string text = "") {
    return [=](Project& p, const Path& pictures) {
      p.blocks[0].text = text;
      p.blocks[0].image = make(pictures);
    };
  };
  // image::compile hands back an error string for the unbalanced pattern, and that text becomes
  // part of the expected rule warning.
  const std::string bad_pattern = std::get<std::string>(image::compile("(", false));
  // "rules that all resolve" shows a picture name is trimmed and may leave out its extension: "a"
  // and " a.png " both find a.png.
  run({
      {"rules that all resolve", with([](const Path& f) { return picture(f, "pic", {rule("a"), rule(" a.png ")}); }),
       {}},
      {"no folder chosen", with([](const Path&) { return picture("", "pic", {rule("a")}); }),
       {warning("block b has no image folder chosen", 0)}},
      {"folder not there",
       with([](const Path& f) { return picture(f + "/gone", "pic", {rule("a")}); }),
       {warning("block b: the image folder PICTURES/gone is not there", 0)}},
      {"named by text without placeholders", with([](const Path& f) { return picture(f, " "); }, "a"),
       {warning("block b names the same picture for every record; put a column in its text, or choose one to "
                "make rules on",
                0)}},
      {"named by text with a placeholder", with([](const Path& f) { return picture(f, ""); }, "{{pic}}"), {}},
      {"column matched trimmed, ASCII case ignored",
       with([](const Path& f) { return picture(f, "NAME ", {rule("a")}); }), {}, "Name\nAda\n"},
      {"column the data lacks", with([](const Path& f) { return picture(f, " Nam ", {rule("a")}); }),
       {warning("block b: the data has no column  Nam ", 0)}, "Name\nAda\n"},
      {"no rules", with([](const Path& f) { return picture(f, "pic"); }),
       {warning("block b has no rules, so it draws nothing", 0)}},
      {"rule names a missing picture", with([](const Path& f) { return picture(f, "pic", {rule("a"), rule("b ")}); }),
       {warning("block b: rule 2 names b, which is not in the folder", 0)}},
      {"names are not looked for without the folder",
       with([](const Path& f) { return picture(f + "/gone", "pic", {rule("b")}); }),
       {warning("block b: the image folder PICTURES/gone is not there", 0)}},
      {"bad pattern and no picture",
       with([](const Path& f) { return picture(f, "pic", {rule(" ", {Comparison::Matches{"("}})}); }),
       {warning("block b: rule 1 names no picture", 0), warning("block b: rule 1 — " + bad_pattern, 0)}},
      {"fallback missing",
       with([](const Path& f) {
         ImageRef ref = picture(f, "pic", {rule("a")});
         // The fallback name is trimmed before it is looked for, so the warning names zz.
         ref.fallback = " zz ";
         return ref;
       }),
       {warning("block b: the fallback picture zz is not in the folder", 0)}},
      {"rule names a folder",
       with([](const Path& f) {
         // A directory inside the folder, so the rule's name finds something that is not a file.
         fs::create_directory(f + "/album");
         return picture(f, "pic", {rule("a"), rule("album")});
       }),
       {warning("block b: rule 2 names album, which is a folder, not a picture file", 0)}},
      {"rule names a device through a link",
       with([](const Path& f) {
         // The link's target is reported by path and kind, so the check follows links and then
         // looks at what they lead to.
         fs::create_symlink("/dev/null", f + "/null");
         return picture(f, "pic", {rule("null")});
       }),
       {warning("block b: rule 1 names null, which leads to /dev/null, a device, not a picture file", 0)}},
      // "home/current/.." is "real/jobs", where the link leads back from.
      {"rule names a link to nothing, in a folder named with .. after a link",
       with([](const Path& f) {
         // home/current leads to real/jobs/acme, so home/current/.. is real/jobs once the link is
         // followed, and logos is found there. only.png leads to a gone.png that does not exist,
         // and the warning shows the folder as given joined with the link's own text.
         fs::create_directories(f + "/real/jobs/acme");
         fs::create_directories(f + "/real/jobs/logos");
         fs::create_directories(f + "/home");
         fs::create_symlink("../real/jobs/acme", f + "/home/current");
         fs::create_symlink("../gone.png", f + "/real/jobs/logos/only.png");
         return picture(f + "/home/current/../logos", "pic", {rule("only")});
       }),
       {warning("block b: rule 1 names only, which leads to PICTURES/home/current/../gone.png, where there is nothing",
                0)}},
      {"fallback is a named pipe",
       with([](const Path& f) {
         ::mkfifo((f + "/pipe").c_str(), 0600);
         // The fallback names the named pipe made just above, which the check reports by its kind.
         ImageRef ref = picture(f, "pic", {rule("a")});
         ref.fallback = "pipe";
         return ref;
       }),
       {warning("block b: the fallback picture pipe is a named pipe, not a picture file", 0)}},
  });
}

}  // namespace
}  // namespace corvane
