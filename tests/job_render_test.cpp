/*
 * Tests of job::render that run small card projects in scratch folders and check what comes back:
 * the error of the first failing step, the counts in the report, warnings, the bytes of the files,
 * and the progress reports. Progress is heard through RenderOptions::progress, which Recorder
 * fills in; a report whose callback returns false is refused, and the job then ends with the error
 * "cancelled". Several tests refuse or act at one chosen report to check that nothing more is
 * reported, written or left behind. The last three tests call job::check_bleed,
 * job::prepare_blocks and fit::fit directly instead of a whole job.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>

#include "core/job/job.hpp"
#include "core/job/prepare.hpp"
#include "core/job/workers.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::card_project;
using testing::error_text;
using testing::names_csv;
using testing::text_block;

// One progress call as heard: the stage name and its done and total counts; the defaulted equality
// lets whole lists of reports be compared with gmock matchers.
struct Report {
  std::string stage;
  std::uint64_t done, total;
  bool operator==(const Report&) const = default;
};

// Lets gtest print a Report in failure messages, for example as "measuring 64/130".
void PrintTo(const Report& r, std::ostream* out) { *out << r.stage << " " << r.done << "/" << r.total; }

// Records every report and refuses the one `refuse` picks.
struct Recorder {
  // Every progress call in the order made, repeats included.
  std::vector<Report> reports;
  // By default no report is refused, so the job runs to its end.
  std::function<bool(const Report&)> refuse = [](const Report&) { return false; };

  // The reports without those the job made again while it took long, the
  // same as the one before: they come only on a machine slow enough.
  std::vector<Report> heard() const {
    // Only neighbours are collapsed: "reading 0/1, reading 0/1, reading 5/9" keeps two reports,
    // while an equal report that comes back after a different one is kept again.
    std::vector<Report> kept;
    for (const Report& r : reports) {
      if (kept.empty() || !(kept.back() == r)) kept.push_back(r);
    }
    return kept;
  }

  RenderOptions options() {
    RenderOptions options;
    // The callback keeps a pointer to this Recorder, so the Recorder has to outlive the job run
    // with these options.
    options.progress = [this](std::string_view stage, std::uint64_t done, std::uint64_t total) {
      reports.push_back({std::string(stage), done, total});
      // The report is stored before `refuse` sees it, so a refused report is always the last one
      // in `reports`, which the cancelling tests rely on.
      return !refuse(reports.back());
    };
    return options;
  }

  // The reports of a stage, as heard.
  std::vector<Report> of(std::string_view stage) const {
    // Built from heard(), so repeats are already collapsed.
    std::vector<Report> kept;
    for (const Report& r : heard()) {
      if (r.stage == stage) kept.push_back(r);
    }
    return kept;
  }
};

// Each case breaks one or two things in an otherwise valid project and expects the message of the
// step that comes first.
TEST(JobRender, FailuresComeFromTheFirstStepThatFails) {
  testing::ScratchDir dir;
  const Project base = card_project(dir, "name\nAda\n", {text_block("t", "{{name}}")});
  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"validation before the data",
       [](Project& p) {
         // Both the data file and a block are broken here; the block's message wins, so validation
         // runs before the data is looked for.
         p.data.csv_path.reset();
         p.blocks[0].size_pt = 0;
       },
       "block t: font size must be positive"},
      {"no data file, even without blocks",
       [](Project& p) {
         // Even with no blocks to fill, a missing data file is still an error.
         p.data.csv_path.reset();
         p.blocks.clear();
       },
       "no CSV file configured; set data.csv_path in the project or pass --csv"},
      {"no instance size", [](Project& p) { p.instance.reset(); },
       "blank-template mode requires an explicit instance size"},
      {"instance wider than the sheet", [](Project& p) { p.instance = Size{700, 100}; },
       "the instance does not fit the sheet: 700.0 pt of horizontal space is required but only 540.0 pt is available "
       "between the margins"},
      {"text that must fit and does not",
       [](Project& p) {
         p.blocks[0].rect.height = 3;
         p.blocks[0].overflow = Overflow{Overflow::Error{}};
       },
       "block t on record 1: text does not fit and overflow policy is `error`"},
      {"missing columns named by block, in text order sorted",
       [](Project& p) {
         // Blocks are listed by name, and each block's columns are sorted, so "{{y}} {{x}}" gives
         // "x, y"; block c names only an existing column and is left out.
         p.blocks = {text_block("a", "{{y}} {{x}} {{name}}"), text_block("b", "{{z}}"), text_block("c", "{{name}}")};
       },
       "block a, b references unknown column(s): a -> x, y; b -> z"},
  };
  for (const auto& c : cases) {
    Project project = base;
    c.change(project);
    EXPECT_EQ(error_text(job::render(project, {})), c.message) << c.what;
  }

  // These two messages carry more text after the path or family, so only a part of each is
  // matched.
  Project missing_file = base;
  missing_file.data.csv_path = dir / "nothing.csv";
  EXPECT_THAT(error_text(job::render(missing_file, {})), HasSubstr("i/o error on " + (dir / "nothing.csv")));
  Project missing_font = base;
  missing_font.blocks[0].font = FontRef{FontRef::Family{"No Such Family"}};
  EXPECT_THAT(error_text(job::render(missing_font, {})), HasSubstr("no font matching \"No Such Family\" was found"));
  // None of the failed jobs above leaves an output file.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// Of rows A to E, the range 2 to 4 keeps B, C and D; B's copies of 2 makes 4 records, and A and E
// are the 2 rows unused. A 2 by 6 grid holds 12 per sheet, so all 4 fit on one sheet, and
// long-edge duplex gives that sheet 2 pages.
TEST(JobRender, ReportCountsRowsRecordsSheetsAndPages) {
  testing::ScratchDir dir;
  Project project = card_project(dir, "name,copies\nA,1\nB,2\nC,1\nD,1\nE,1\n", {text_block("t", "{{name}}")});
  project.data.range = RecordRange{2, 4};
  project.data.copies_column = "copies";
  project.output.duplex = Duplex::LongEdge;
  const auto report = job::render(project, {});
  ASSERT_TRUE(report.ok()) << error_text(report);
  EXPECT_EQ(report->data_rows, 5u);
  EXPECT_EQ(report->records, 4u);  // B twice, C, D
  EXPECT_EQ(report->rows_unused, 2u);
  EXPECT_EQ(report->sheets, 1u);
  EXPECT_EQ(report->pages, 2u);
  EXPECT_EQ(std::tie(report->columns, report->rows, report->per_sheet), std::make_tuple(2u, 6u, 12u));
  EXPECT_THAT(report->instances_per_sheet, ElementsAre(4u));
  EXPECT_THAT(report->outputs, ElementsAre(dir / "out.pdf"));
  EXPECT_EQ(testing::page_count(dir / "out.pdf"), 2);
}

// "{{ Name }}" and "{{NAME}}" both match the column "name" and draw no warning, nor does
// "{{nope|x}}"; each block warns once about "{{nope}}".
TEST(JobRender, PlaceholdersMatchColumnsTrimmedAndWarnWhenMissingIsAllowed) {
  testing::ScratchDir dir;
  const Project project = card_project(
      dir, "name\nAda\n", {text_block("a", "{{ Name }} {{nope}} {{nope|x}}"), text_block("b", "{{NAME}}{{nope}}")});
  RenderOptions options;
  options.allow_missing_columns = true;
  const auto report = job::render(project, options);
  ASSERT_TRUE(report.ok()) << error_text(report);
  EXPECT_THAT(report->warnings,
              ElementsAre("block a: placeholder {{nope}} names a column the CSV does not have; it renders as empty",
                          "block b: placeholder {{nope}} names a column the CSV does not have; it renders as empty"));
}

// The range keeps only data row 2, so the warnings name record 2, the row's number in the CSV, not
// its position 1 among the records rendered.
TEST(JobRender, FittingWarningsNameTheDataRowOfTheRecord) {
  testing::ScratchDir dir;
  // A box 30 pt wide and 12 pt tall is too small for "A rather long name" even once shrunk.
  Block block = text_block("t", "{{name}}", {10, 10, 30, 12});
  Project project = card_project(dir, "name\nskipped\nA rather long name\n", {block});
  project.data.range = RecordRange{2, 2};
  const auto report = job::render(project, {});
  ASSERT_TRUE(report.ok()) << error_text(report);
  // Still too tall at the smallest size allowed, the name is drawn past its box.
  EXPECT_THAT(report->warnings, ElementsAre("block t on record 2: text overflows the block bounds",
                                            HasSubstr("block t on record 2: shrunk from 10.00 pt to ")));
}

// What a job made: its files' bytes, its warnings and its reports.
struct Made {
  // The bytes of each output file, in the order the report lists them.
  std::vector<std::string> files;
  std::vector<std::string> warnings;
  std::uint64_t suppressed = 0;
  std::vector<Report> reports;
  // Equality over every field lets runs with different thread counts be compared whole.
  bool operator==(const Made&) const = default;
};

Made render_with_threads(const Project& project, unsigned threads) {
  Recorder recorder;
  RenderOptions options = recorder.options();
  options.threads = threads;
  const auto report = job::render(project, options);
  EXPECT_TRUE(report.ok()) << error_text(report);
  Made made;
  // On failure the EXPECT above has already failed the test; the empty Made returned then also
  // differs from a good run.
  if (!report.ok()) return made;
  for (const std::string& path : report->outputs) made.files.push_back(testing::read_file(path));
  made.warnings = report->warnings;
  made.suppressed = report->suppressed;
  // heard() rather than reports: repeats made while a step takes long depend on machine speed and
  // would differ between runs.
  made.reports = recorder.heard();
  return made;
}

TEST(JobRender, TheSameFilesWarningsAndReportsForAnyNumberOfThreads) {
  testing::ScratchDir dir;
  // Enough records for several threads; names that outgrow their box on
  // some cards shrink there and warn, and a barcode and crop marks on both
  // sides of the sheets.
  std::string csv = "name\n";
  // Every 7th of the 1500 names is long, 214 in all, so shrinking warnings come from records
  // spread over every thread's share of the work.
  for (int i = 1; i <= 1500; ++i) csv += (i % 7 == 0 ? "A much longer name than fits " : "n") + std::to_string(i) + "\n";
  Block name = text_block("t", "{{name}}", {10, 10, 60, 14});
  Block code = text_block("c", "{{name}}", {10, 40, 150, 50});
  code.barcode = Barcode{Symbology::Code128, 0, EcLevel::Medium, true};
  // The barcode is drawn on the back, so both sides of each sheet carry content.
  code.side = Side::Back;
  Project one_file = card_project(dir, csv, {name, code});
  one_file.output.duplex = Duplex::LongEdge;
  one_file.output.crop_marks = CropMarks{10, 2, 0.5};
  Project batched = one_file;
  batched.output.path = dir / "batched/out.pdf";
  // Files of 40 sheets each; their names come from out.pdf with a number added, as the loop below
  // expects.
  batched.output.batch = Batch{40, BatchBy::Sheets};
  for (const Project& project : {one_file, batched}) {
    const Made alone = render_with_threads(project, 1);
    ASSERT_FALSE(alone.files.empty());
    EXPECT_FALSE(alone.warnings.empty());
    for (unsigned threads : {2u, 5u, 8u}) {
      // The whole Made, files' bytes, warnings, suppressed count and reports, must match the
      // single-thread run exactly.
      EXPECT_TRUE(render_with_threads(project, threads) == alone) << threads << " threads, " << alone.files.size()
                                                                   << " files";
    }
    for (std::size_t f = 0; f < alone.files.size(); ++f) {
      // A job of one file writes out.pdf itself; batched files are named out_001.pdf, out_002.pdf
      // and so on.
      EXPECT_TRUE(testing::qpdf_clean(f == 0 && alone.files.size() == 1 ? dir / "out.pdf"
                                                                          : dir / ("batched/out_00" + std::to_string(f + 1) + ".pdf")));
    }
  }
}

// A job starts its threads once, for all its passes and files, and only as
// many as its work keeps busy: a batch of many files of one sheet each does
// not start them again for each file.
TEST(JobRender, AJobStartsEachOfItsThreadsOnce) {
  struct Case {
    std::string_view what;
    int records;
    std::optional<std::uint64_t> batch;  // sheets per file
    unsigned threads;
    // How many output files the job must write.
    std::size_t files;
    // The most threads the job may start over all its files.
    std::uint64_t most_started;
  };
  // On a 2 by 6 grid, 600 records make 50 sheets of 12, so batches of 1 sheet give 50 files and
  // batches of 5 give 10; either way no more than the 4 threads asked for may be started. A single
  // record allows only one, whatever the thread count asked.
  const Case cases[] = {
      {"a proof of one record", 1, std::nullopt, 8, 1, 1},
      {"files of one sheet", 600, 1, 4, 50, 4},
      {"files of five sheets", 600, 5, 4, 10, 4},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    Project project = card_project(dir, names_csv(c.records), {text_block("t", "{{name}}")});
    project.layout.grid = GridMode{GridMode::Pinned{2, 6}};
    project.output.path = dir / "out/out.pdf";
    if (c.batch) project.output.batch = Batch{*c.batch, BatchBy::Sheets};
    Recorder recorder;
    RenderOptions options = recorder.options();
    options.threads = c.threads;
    // The counter is shared by the whole process, so only the difference over this one job is
    // checked.
    const std::uint64_t before = job::Workers::started_in_process();
    const auto report = job::render(project, options);
    ASSERT_TRUE(report.ok()) << error_text(report) << ", " << c.what;
    EXPECT_EQ(report->outputs.size(), c.files) << c.what;
    const std::uint64_t started = job::Workers::started_in_process() - before;
    EXPECT_GE(started, 1u) << c.what;
    EXPECT_LE(started, c.most_started) << c.what;
  }
}

TEST(JobRender, ProgressReportsOfAJob) {
  testing::ScratchDir dir;
  Recorder small;
  ASSERT_TRUE(job::render(card_project(dir, names_csv(3), {text_block("t", "{{name}}")}), small.options()).ok());
  const std::uint64_t size = std::filesystem::file_size(dir / "out.pdf");
  const std::uint64_t data = names_csv(3).size();
  // Three records are fewer than 64, so measuring and drawing each report only their start;
  // writing ends at the file's size in bytes.
  EXPECT_THAT(small.heard(), ElementsAre(Report{"reading", 0, 1}, Report{"reading", 5, data}, Report{"reading", data, data},
                                         Report{"measuring", 0, 3}, Report{"drawing", 0, 3},
                                         Report{"assembling", 0, 1}, Report{"assembling", 1, 1},
                                         Report{"writing", 0, 1}, Report{"writing", size, size}));

  // Every 64th placement of the whole plan, for each file again.
  Project batched = card_project(dir, names_csv(130), {text_block("t", "{{name}}")});
  // 130 records fill 11 sheets of 12; batches of 10 sheets make two files. Measuring covers the
  // whole plan once, at 0, 64 and 128 of 130, while drawing reports those three again for each
  // file, 6 in all, and the first file assembles 10 sheets.
  batched.output.batch = Batch{10, BatchBy::Sheets};
  Recorder larger;
  ASSERT_TRUE(job::render(batched, larger.options()).ok());
  EXPECT_THAT(larger.of("measuring"), ElementsAre(Report{"measuring", 0, 130}, Report{"measuring", 64, 130},
                                                  Report{"measuring", 128, 130}));
  EXPECT_EQ(larger.of("drawing").size(), 6u);  // two files
  EXPECT_EQ(larger.of("assembling").front(), (Report{"assembling", 0, 10}));

  // A CSV with only its header: no records, so no measuring or drawing reports.
  Recorder empty;
  ASSERT_TRUE(job::render(card_project(dir, "name\n", {text_block("t", "{{name}}")}), empty.options()).ok());
  const std::vector<Report> heard = empty.heard();
  ASSERT_EQ(heard.size(), 5u);
  // The 5 bytes of "name\n" are the whole data read.
  EXPECT_EQ(heard[1], (Report{"reading", 5, 5}));
  EXPECT_EQ(heard[2], (Report{"assembling", 0, 0}));
  EXPECT_EQ(heard[3], (Report{"writing", 0, 1}));
  EXPECT_EQ(heard[4].stage, "writing");
  EXPECT_EQ(testing::page_count(dir / "out.pdf"), 0);
  // A file of no pages is still written, and qpdf accepts it.
  EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf"));
}

// The "images" reports of a job with pictures: as the loading reaches them,
// the walk's every 64th placement and the first placement of each picture;
// before any picture is loaded, the first report made again for every 64
// placements listed and every 64 pictures looked at. Reports made again while
// a picture is long in the making may come between: they repeat the last.
TEST(JobRender, ImagesReportsComeForEachPictureAndWhilePicturesAreFound) {
  testing::ScratchDir dir;
  constexpr int cards = 130;
  std::string distinct = "name\n";
  std::string shared = "name\n";
  for (int i = 0; i < cards; ++i) {
    std::string name = "p";
    name += std::to_string(i);
    // Each picture is a distinct solid colour, so none can be shared with another.
    testing::write_picture(dir / (name + ".png"), testing::solid_png(2, 2, {std::uint8_t(i)}));
    distinct += name + "\n";
    shared += "p0\n";
  }
  Block photo = text_block("photo", "{{name}}", {150, 10, 40, 40});
  photo.image = ImageRef{};
  photo.image->folder = dir.path();
  std::vector<std::uint64_t> every_card(cards);
  std::iota(every_card.begin(), every_card.end(), 0);
  struct Case {
    std::string_view what;
    std::string csv;
    std::vector<std::uint64_t> reached;  // the reports, each counted once
    std::size_t first_again;             // how often the first comes at least
  };
  // With a picture per card every placement reports, 0 to 129. With one shared picture only the
  // 64th placements do, plus its first placement at 0. The done-0 reports come again for each 64
  // placements listed, 0, 64 and 128 give three, and each 64 pictures looked at: 130 pictures give
  // three more, 6, and one picture gives one, 4.
  const Case cases[] = {
      {"a picture on each card", distinct, every_card, 6},
      {"one picture on every card", shared, {0, 64, 128}, 4},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    ASSERT_TRUE(job::render(card_project(dir, c.csv, {photo}), recorder.options()).ok()) << c.what;
    std::vector<std::uint64_t> reached;
    std::size_t first = 0;
    // All reports, not heard(), so repeats of the first count towards `first`.
    for (const Report& r : recorder.reports) {
      if (r.stage != "images") continue;
      EXPECT_EQ(r.total, std::uint64_t(cards)) << c.what;
      first += r.done == 0;
      // Consecutive reports of one count are kept once, so a repeat made while a picture takes
      // long adds nothing.
      if (reached.empty() || reached.back() != r.done) reached.push_back(r.done);
    }
    EXPECT_EQ(reached, c.reached) << c.what;
    EXPECT_GE(first, c.first_again) << c.what;
  }
}


// The names in a folder, sorted; none when there is no such folder.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code missing;
  // The error_code form makes a missing folder give an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Cards with a name and a picture over `records` records, five sheets of them
// for 60, written in batches of two sheets into the folder "out".
Project batched_cards(const testing::ScratchDir& dir, int records, const testing::Bytes& picture) {
  testing::write_picture(dir / "logo.png", picture);
  Block logo = text_block("logo", "logo", {150, 10, 40, 40});
  logo.image = ImageRef{};
  logo.image->folder = dir.path();
  Project project = card_project(dir, names_csv(records), {text_block("t", "{{name}}"), logo});
  project.output.path = dir / "out/out.pdf";
  // With 12 cards a sheet, 60 records make 5 sheets, written as out_001.pdf to out_003.pdf.
  project.output.batch = Batch{2, BatchBy::Sheets};
  return project;
}

TEST(JobRender, CancellingStopsAtTheRefusedReport) {
  struct Case {
    std::string stage;  // "written": the report that ends a file
    std::uint64_t file;
    std::vector<std::string> left;
  };
  const std::vector<std::string> first = {"out_001.pdf"};
  // Reading and measuring come once, before the first file ends, so refusing them leaves no file;
  // refusing any stage of file 2 leaves file 1 whole. "written" in file 1 refuses the final
  // writing report of that file, which is already in place.
  const Case cases[] = {
      {"reading", 1, {}},            {"measuring", 1, {}},     {"images", 2, first},     {"drawing", 2, first},
      {"assembling", 2, first},      {"writing", 2, first},    {"written", 1, first},
      {"written", 2, {"out_001.pdf", "out_002.pdf"}},
  };
  for (const auto& c : cases) {
    const std::string what = c.stage + " in file " + std::to_string(c.file);
    testing::ScratchDir dir;
    const Project project = batched_cards(dir, 60, testing::solid_png(4, 4, {200}));
    Recorder recorder;
    std::uint64_t files_done = 0;
    std::optional<std::size_t> refused;
    recorder.refuse = [&](const Report& r) {
      // The end of a file made again is the same end.
      const bool again = recorder.reports.size() > 1 && recorder.reports.end()[-2] == r;
      const bool ends_file = r.stage == "writing" && r.done > 0 && r.done == r.total && !again;
      // The first report of the chosen stage made while the chosen file is in the making,
      // files_done counting the files already ended.
      if (!refused && (ends_file ? "written" : r.stage) == c.stage && files_done + 1 == c.file) {
        refused = recorder.reports.size() - 1;
      }
      // Counted only after the check, so a file's own last report still belongs to that file.
      files_done += ends_file;
      // Once one report is refused, every later one would be refused too.
      return refused.has_value();
    };
    EXPECT_EQ(error_text(job::render(project, recorder.options())), "cancelled") << what;
    // Nothing more is drawn, written or reported, and no temporary file stays.
    EXPECT_EQ(refused, recorder.reports.size() - 1) << what;
    EXPECT_EQ(folder_entries(dir / "out"), c.left) << what;
    // Each file left must be a complete PDF, not one cut off by the cancelling.
    for (const std::string& name : c.left) EXPECT_TRUE(testing::qpdf_clean(dir / ("out/" + name))) << what;
  }
}

TEST(JobRender, CancellingWhileThreadsDrawStopsAtTheRefusedReport) {
  testing::ScratchDir dir;
  Project project = card_project(dir, names_csv(3000), {text_block("t", "{{name}}")});
  project.output.path = dir / "out/out.pdf";
  Recorder recorder;
  // 1280 is 20 times 64, so it is a count the drawing reports; the refusal must hold back the
  // other three threads too, leaving it the last report and no file or temporary file in out.
  recorder.refuse = [](const Report& r) { return r.stage == "drawing" && r.done >= 1280; };
  RenderOptions options = recorder.options();
  options.threads = 4;
  EXPECT_EQ(error_text(job::render(project, options)), "cancelled");
  EXPECT_EQ(recorder.reports.back(), (Report{"drawing", 1280, 3000}));
  EXPECT_EQ(folder_entries(dir / "out"), std::vector<std::string>{});
}

TEST(JobRender, AFolderRemovedOnTheWayFailsTheWriteOrIsMadeAgain) {
  // A template page showing a picture of noise: the file keeps it among the
  // objects it writes last, so that its bytes go out in more than one report.
  std::mt19937 random(3);
  std::string noise(320 * 320 * 3, '\0');
  // A fixed seed gives the same noise on every run; its 307200 bytes keep the template's stream
  // large.
  for (char& byte : noise) byte = char(random());
  testing::PdfBuilder template_pdf;
  const pdf::Dict picture = testing::dict_of({{"Type", pdf::name("XObject")}, {"Subtype", pdf::name("Image")},
                                              {"Width", 320}, {"Height", 320},
                                              {"ColorSpace", pdf::name("DeviceRGB")}, {"BitsPerComponent", 8}});
  const pdf::ObjectId image = template_pdf.doc.add(pdf::Stream{picture, noise});
  // The page draws the image across the whole of its 200 by 100 MediaBox.
  template_pdf.add_page("q 200 0 0 100 0 0 cm /Im Do Q",
                        testing::dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})},
                                          {"Resources", testing::dict_of({{"XObject", testing::dict_of({{"Im", image}})}})}}));
  struct Case {
    const char* what;
    std::function<bool(const Report&)> when;
    std::function<void(const std::string& folder)> change;
    std::string error;  // with {} for the output folder, wherever it is named
    std::vector<std::string> left;
  };
  // The writing report with nothing yet written, before the file's bytes start.
  const auto before_file = [](const Report& r) { return r.stage == "writing" && r.done == 0; };
  // A writing report made partway through the file's bytes.
  const auto bytes_going_out = [](const Report& r) { return r.stage == "writing" && r.done > 0 && r.done != r.total; };
  const auto remove = [](const std::string& folder) { std::filesystem::remove_all(folder); };
  // A folder removed before writing starts is made again and the file is written; removed midway,
  // the write fails and nothing is left; replaced by a plain file, the write fails, naming that
  // path.
  const Case cases[] = {
      {"removed before the file", before_file, remove, "", {"out.pdf"}},
      {"removed while the bytes go out", bytes_going_out, remove,
       "i/o error on {}/out.pdf: No such file or directory (os error 2)", {}},
      {"replaced by a file before the file", before_file,
       [](const std::string& folder) {
         std::filesystem::remove_all(folder);
         testing::write_bytes(folder, "not a folder");
       },
       "i/o error on {}/out.pdf: {} on its path is a file, not a folder", {}},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    Project project = batched_cards(dir, 1, testing::solid_png(4, 4, {200}));
    testing::write_bytes(dir / "template.pdf", template_pdf.bytes());
    project.template_ = TemplateRef{};
    project.template_->path = dir / "template.pdf";
    const std::string folder = dir / "out";
    Recorder recorder;
    bool changed = false;
    // The change is made once, at the first report that matches, and no report is refused, so only
    // the change can stop the job.
    recorder.refuse = [&](const Report& r) {
      if (!changed && c.when(r)) {
        c.change(folder);
        changed = true;
      }
      return false;
    };
    const auto result = job::render(project, recorder.options());
    std::string error = c.error;
    // Each "{}" is replaced by the output folder's path, as it appears in the error.
    for (std::size_t at = error.find("{}"); at != std::string::npos; at = error.find("{}")) error.replace(at, 2, folder);
    EXPECT_TRUE(changed) << c.what;
    // A job that succeeds is compared as the empty message.
    EXPECT_EQ(result.ok() ? "" : result.error().text(), error) << c.what;
    EXPECT_EQ(folder_entries(folder), c.left) << c.what;
    for (const std::string& name : c.left) EXPECT_TRUE(testing::qpdf_clean(folder + "/" + name)) << c.what;
  }
}

TEST(JobRender, StrictFailsOnceTheFilesAreWritten) {
  testing::ScratchDir dir;
  RenderOptions strict;
  strict.strict = true;
  // Every record shrinks (20 warnings kept, 5 suppressed), and the 16 with
  // two-digit names still overflow at the smallest size.
  Project shrinking = card_project(dir, names_csv(25), {text_block("t", "{{name}} {{name}}", {10, 10, 20, 12})});
  // All 25 records shrink, giving 25 warnings of which 20 are kept and 5 suppressed, and records
  // 10 to 25, the 16 with two-digit names, also overflow: 25 + 16 = 41. The suppressed ones are
  // counted too.
  EXPECT_EQ(error_text(job::render(shrinking, strict)), "41 warning(s) were raised and --strict is in effect");
  // The files are still written first: 25 cards at 12 a sheet make 3 pages.
  EXPECT_EQ(testing::page_count(dir / "out.pdf"), 3);

  const Project quiet = card_project(dir, names_csv(2), {text_block("t", "{{name}}")});
  // With no warnings raised, strict changes nothing.
  EXPECT_TRUE(job::render(quiet, strict).ok());
}

TEST(JobRender, AWindowOfSheetsWritesThoseSheetsAlone) {
  testing::ScratchDir dir;
  Project project = card_project(dir, names_csv(60), {text_block("t", "{{name}}")});
  project.output.batch = Batch{2, BatchBy::Sheets};
  project.output.duplex = Duplex::ShortEdge;
  RenderOptions options;
  options.sheets = SheetRange{2, 3};
  // Only the third of the five sheets gets its instances, and the batch of two sheets still yields
  // one out.pdf of that sheet's two short-edge pages; sheets and pages in the report still count
  // the whole plan.
  const auto report = job::render(project, options);
  ASSERT_TRUE(report.ok()) << error_text(report);
  EXPECT_THAT(report->outputs, ElementsAre(dir / "out.pdf"));
  EXPECT_THAT(report->instances_per_sheet, ElementsAre(0u, 0u, 12u, 0u, 0u));
  EXPECT_EQ(report->sheets, 5u);
  EXPECT_EQ(report->pages, 10u);
  EXPECT_EQ(testing::page_count(dir / "out.pdf"), 2);

  // Windows that select none of the five sheets still succeed and write a file of no pages.
  for (const SheetRange window : {SheetRange{5, 3}, SheetRange{7, 9}}) {
    options.sheets = window;
    const auto empty = job::render(project, options);
    ASSERT_TRUE(empty.ok()) << error_text(empty);
    EXPECT_THAT(empty->instances_per_sheet, ElementsAre(0u, 0u, 0u, 0u, 0u));
    EXPECT_EQ(testing::page_count(dir / "out.pdf"), 0);
  }
}

TEST(JobRender, BleedWarnings) {
  struct Case {
    double bleed, gap_x, gap_y;
    std::uint64_t cols, rows;
    std::optional<double> margin;
    std::vector<std::string> warnings;
  };
  const std::string horizontal =
      "bleed of 9.0 pt is more than half the horizontal gap of 17.9 pt, so neighbouring artwork will overlap";
  // A warning comes when the bleed is more than half a gap between neighbours: 9 is not more than
  // 18 / 2 but is more than 17.9 / 2 = 8.95, a single column has no horizontal neighbour, and a
  // margin of 9.005 pt covers 9 pt of bleed while 3 pt does not.
  const Case cases[] = {
      {9, 18, 18, 2, 2, {}, {}},
      {9, 17.9, 18, 2, 2, {}, {horizontal}},
      {9, 17.9, 18, 1, 2, {}, {}},
      {9, 18, 10, 2, 2, {},
       {"bleed of 9.0 pt is more than half the vertical gap of 10.0 pt, so neighbouring artwork will overlap"}},
      {0, 0, 0, 2, 2, {}, {}},
      {9, 18, 18, 1, 1, 9.005, {}},
      {9, 18, 18, 1, 1, 3,
       {"asked for 9.0 pt of bleed but the template page only has 3.0 pt of artwork outside its trim box"}},
  };
  for (const auto& c : cases) {
    Project project;
    project.bleed = c.bleed;
    project.layout.gap = {c.gap_x, c.gap_y};
    Warnings warnings;
    job::check_bleed(project, c.cols, c.rows, c.margin, warnings);
    EXPECT_EQ(warnings.texts(), c.warnings) << c.bleed << " " << c.gap_x << " " << c.cols;
  }
}

TEST(JobRender, StyleTagsFindTheFacesOfTheBlockFamily) {
  FontDb fonts;
  const auto fallback = job::fallback_font(fonts);
  ASSERT_TRUE(fallback);
  Project project;
  Block aliased = text_block("a", "x[b]bold[/b][i]italic[/i][font=No Such Sans]y[/font]");
  aliased.font = FontRef{FontRef::Family{"Helvetica"}};
  Block by_file = text_block("f", "x[b]bold[/b]");
  Block fallback_itself = text_block("l", "x");
  fallback_itself.font = FontRef{FontRef::File{(*fallback)->key.path, (*fallback)->key.index}};
  project.blocks = {aliased, by_file, fallback_itself};
  Warnings left_out;
  // Built against an empty dataset; warnings from preparing the blocks go to left_out and are not
  // checked.
  const auto blocks = job::prepare_blocks(project, Dataset{}, fallback, fonts, left_out);
  ASSERT_TRUE(blocks.ok()) << blocks.error().text();

  // "Helvetica" finds another family, yet [b] and [i] still take its bold and
  // italic faces.
  const Shaper& shaper = (*blocks)[0].shaper;
  std::vector<Warning> warnings;
  SpanStyle bold, italic;
  bold.bold = true;
  italic.italic = true;
  const auto fitted =
      fit::fit(aliased, {Line{{Piece{{}, "x"}, Piece{bold, "b"}, Piece{italic, "i"}}}}, shaper, warnings);
  ASSERT_TRUE(fitted);
  std::vector<std::pair<bool, bool>> styles;
  for (const corvane::Run& run : fitted->lines[0].runs) {
    // Each run's font index is looked up in the block's shaper to read back the bold and italic
    // flags of the face it chose.
    styles.emplace_back(shaper.fonts[run.font]->bold, shaper.fonts[run.font]->italic);
  }
  EXPECT_THAT(styles, ElementsAre(std::pair{false, false}, std::pair{true, false}, std::pair{false, true}));

  EXPECT_EQ((*blocks)[1].shaper.fonts.size(), 2u);  // a file font and the fallback: [b] names no family
  EXPECT_EQ((*blocks)[2].shaper.fonts.size(), 1u);  // the fallback is the block's own face
}

}  // namespace
}  // namespace corvane
