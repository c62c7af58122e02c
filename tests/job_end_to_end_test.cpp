// Projects rendered through the corvane-bench driver and checked with the
// tools a print shop's workflow uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "core/job/job.hpp"
#include "tests/child_process.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"

namespace corvane {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::card_project;
using testing::driver;
using testing::exit_status;
using testing::run_driver;
using testing::standard_error;
using testing::text_block;

struct Person {
  std::string name, city;
};

// Accents, and a character beyond the Basic Multilingual Plane (which DejaVu
// Sans has).
const std::vector<Person> people = {
    {"Zoë Ünal", "Reykjavík"},      {"François Lefèvre", "Montréal"}, {"Łukasz Wiśniewski", "Kraków"},
    {"Søren Åberg", "København"},   {"Ólafur Sigurðsson", "Zürich"},  {"Ada Lovelace", "\U0001D538thens"},
    {"Jürgen Müller", "Köln"},      {"Chloé García", "São Paulo"},    {"Mei Zhang", "Accra"},
    {"Ana Rossi", "Dublin"},        {"Yusuf Iyer", "Oslo"},           {"Tomás Ní Bhriain", "Galway"},
    {"Kwame Mensah", "Kumasi"},     {"Hanna Nyström", "Malmö"},
};

std::string people_csv() {
  std::string csv = "name,city\n";
  for (const Person& p : people) csv += p.name + "," + p.city + "\n";
  return csv;
}

// The people's cards: the name in bold Helvetica (whatever face that finds),
// the city in DejaVu Sans.
Project people_project(const testing::ScratchDir& dir) {
  Block name = text_block("name", "[b]{{name}}[/b]", {10, 10, 180, 30});
  name.font = FontRef{FontRef::Family{"Helvetica"}};
  Block city = text_block("city", "{{city}}", {10, 50, 180, 30});
  city.color = Color{Color::Cmyk{0, 0.5, 1, 0.1}};
  Project project = card_project(dir, people_csv(), {name, city});
  project.output.crop_marks = CropMarks{12, 3, 0.25};
  return project;
}

TEST(JobEndToEnd, CardsReadBackWithPdfTools) {
  testing::ScratchDir dir;
  const testing::Run run = run_driver(dir, people_project(dir));
  ASSERT_EQ(exit_status(run), 0) << run.output << standard_error(dir);
  const std::string pdf = dir / "out.pdf";
  EXPECT_THAT(run.output, HasSubstr("output: " + pdf + "\n"));
  EXPECT_THAT(run.output, HasSubstr("data rows: 14, records: 14, rows unused: 0\n"
                                    "sheets: 2, pages: 2, grid: 2 x 6 (12 per sheet), instances: 14\n"
                                    "warnings: 0 kept, 0 suppressed\n"));
  EXPECT_EQ(standard_error(dir), "");

  std::string report;
  EXPECT_TRUE(testing::qpdf_clean(pdf, &report)) << report;

  const std::string fonts = testing::run("pdffonts " + pdf).output;
  EXPECT_THAT(fonts, ContainsRegex("[A-Z]{6}\\+LiberationSans-Bold +CID TrueType +Identity-H +yes yes yes"));
  EXPECT_THAT(fonts, ContainsRegex("[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes yes yes"));
  EXPECT_THAT(fonts, Not(HasSubstr(" no ")));

  const std::string text = testing::run("pdftotext " + pdf + " -").output;
  for (const Person& p : people) EXPECT_THAT(text, AllOf(HasSubstr(p.name), HasSubstr(p.city)));

  const std::string info = testing::run("pdfinfo -box " + pdf).output;
  EXPECT_THAT(info, HasSubstr("Pages:           2\n"));
  EXPECT_THAT(info, HasSubstr("Page size:       612 x 792 pts (letter)\n"));
  EXPECT_THAT(info, ContainsRegex("MediaBox: +0.00 +0.00 +612.00 +792.00\n"));
  EXPECT_THAT(info, HasSubstr("PDF version:     1.7\n"));
  EXPECT_THAT(info, HasSubstr("Producer:        corvane 0.1.0\n"));
  EXPECT_THAT(info, Not(HasSubstr("CreationDate")));
}

TEST(JobEndToEnd, DeterministicOutputIsTheSameFileEveryTime) {
  testing::ScratchDir dir;
  Project project = people_project(dir);
  ASSERT_EQ(exit_status(run_driver(dir, project, "--repeat 2")), 0) << standard_error(dir);
  const std::string first = testing::read_file(dir / "out.pdf");
  ASSERT_EQ(exit_status(run_driver(dir, project)), 0);
  EXPECT_EQ(testing::read_file(dir / "out.pdf"), first);
  EXPECT_THAT(first, HasSubstr("/ID [<00000000000000000000000000000000> <00000000000000000000000000000000>]"));

  project.output.deterministic = false;
  ASSERT_EQ(exit_status(run_driver(dir, project)), 0);
  EXPECT_THAT(testing::run("pdfinfo " + (dir / "out.pdf")).output, HasSubstr("CreationDate:"));
}

TEST(JobEndToEnd, BatchesAndTwoSidedOutput) {
  testing::ScratchDir dir;
  Project project = people_project(dir);
  project.output.batch = Batch{1, BatchBy::Sheets};
  project.output.duplex = Duplex::LongEdge;
  const testing::Run run = run_driver(dir, project, "--out '" + (dir / "cards/run.pdf") + "'");
  ASSERT_EQ(exit_status(run), 0) << standard_error(dir);
  EXPECT_THAT(run.output, HasSubstr("output: " + (dir / "cards/run_001.pdf") + "\noutput: " +
                                    (dir / "cards/run_002.pdf") + "\n"));
  EXPECT_THAT(run.output, HasSubstr("sheets: 2, pages: 4,"));
  for (const std::string name : {"cards/run_001.pdf", "cards/run_002.pdf"}) {
    EXPECT_TRUE(testing::qpdf_clean(dir / name)) << name;
    EXPECT_EQ(testing::page_count(dir / name), 2) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// A batch whose output path names no file is refused before anything is
// written or made, in the words of one file's, as the driver is given it: from
// the project file, in whose folder p its path is taken, or by --out, which
// is taken in the working folder.
TEST(JobEndToEnd, ABatchWhoseOutputPathNamesNoFile) {
  struct Case {
    std::string output;     // the project's
    std::string arguments;  // the driver's
    std::string message;    // "{dir}" stands for the test's folder
  };
  const std::string folder = " names a folder; it needs a file name\n";
  const Case cases[] = {
      {"", "", "the output path {dir}/p/" + folder},
      {".", "", "the output path {dir}/p/." + folder},
      {"sub/", "", "the output path {dir}/p/sub/" + folder},
      {"cards.pdf", "--out ''", "no output file is named: the output path is empty\n"},
      {"cards.pdf", "--out sub/", "the output path sub/" + folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.output + "\" " + c.arguments);
    testing::ScratchDir dir;
    std::filesystem::create_directory(dir / "p");
    Project project = people_project(dir);
    project.output.batch = Batch{1, BatchBy::Sheets};
    project.output.path = c.output;
    const testing::Run run = run_driver(dir, project, c.arguments, "p/job.corv.json");
    EXPECT_EQ(exit_status(run), 1);
    std::string message = c.message;
    if (const auto at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, dir.path());
    EXPECT_EQ(standard_error(dir), message);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      names.insert(entry.path().lexically_relative(dir.path()));
    }
    EXPECT_EQ(names, (std::set<std::string>{"data.csv", "p", "p/job.corv.json", "stderr.txt"}));
  }
}

TEST(JobEndToEnd, FacesWithCffOutlinesAndFacesOfCollections) {
  testing::ScratchDir dir;
  test::write_bytes(dir / "pair.ttc",
                    test::collection({test::read_bytes(test::dejavu_sans), test::read_bytes(test::dejavu_sans_bold)}));
  Block cff = text_block("cff", "Nimbus {{name}}", {10, 10, 180, 30});
  cff.font = FontRef{FontRef::File{test::nimbus_sans, 0}};
  Block second_face = text_block("face", "Bold {{name}}", {10, 50, 180, 30});
  second_face.font = FontRef{FontRef::File{dir / "pair.ttc", 1}};
  const Project project = card_project(dir, "name\nZoë\n", {cff, second_face});
  ASSERT_EQ(exit_status(run_driver(dir, project)), 0) << standard_error(dir);

  const std::string pdf = dir / "out.pdf";
  EXPECT_TRUE(testing::qpdf_clean(pdf));
  const std::string fonts = testing::run("pdffonts " + pdf).output;
  EXPECT_THAT(fonts, ContainsRegex("[A-Z]{6}\\+NimbusSans-Regular +CID Type 0C \\(OT\\) +Identity-H +yes yes yes"));
  EXPECT_THAT(fonts, ContainsRegex("[A-Z]{6}\\+DejaVuSans-Bold +CID TrueType +Identity-H +yes yes yes"));
  // Nothing else on the reader's standard error, such as a mismatch between
  // the declared font type and the embedded program.
  EXPECT_EQ(testing::run("pdftotext " + pdf + " -").output, "Nimbus Zoë\n\nBold Zoë\n\n\f");
}

// An address kept in one spreadsheet cell, its lines ended by LF, CR LF and
// CR: each break ends a printed line, nothing stands in for it, and the empty
// line between the street and the town is suppressed.
TEST(JobEndToEnd, LineBreaksInsideACellEndThePrintedLine) {
  testing::ScratchDir dir;
  Block address = text_block("address", "{{address}}", {10, 10, 180, 80});
  address.suppress_empty_lines = true;
  const Project project =
      card_project(dir, "address\n\"Zoë Ünal\n1 Main St\r\n\r\nSpringfield\rUSA\"\n", {address});
  const testing::Run run = run_driver(dir, project);
  ASSERT_EQ(exit_status(run), 0) << standard_error(dir);
  EXPECT_THAT(run.output, HasSubstr("warnings: 0 kept, 0 suppressed\n"));
  const std::string pdf = dir / "out.pdf";
  EXPECT_TRUE(testing::qpdf_clean(pdf));
  EXPECT_EQ(testing::run("pdftotext " + pdf + " -").output, "Zoë Ünal\n1 Main St\nSpringfield\nUSA\n\n\f");
}

// A name whose accents arrive as combining marks prints as the name written
// with composed letters; a mark without a composed letter stands on its
// letter. The text layer gives back the same text.
TEST(JobEndToEnd, AccentsWrittenAsMarksPrintOnTheirLetters) {
  testing::ScratchDir dir;
  Block name = text_block("name", "{{name}}", {10, 10, 180, 80});
  const Project project = card_project(dir, "name\nS\u0327u\u0308kru\u0308 Lo\u0323\u0302c\nOla\u0300 n\u0308\n", {name});
  ASSERT_EQ(exit_status(run_driver(dir, project)), 0) << standard_error(dir);
  const std::string pdf = dir / "out.pdf";
  EXPECT_TRUE(testing::qpdf_clean(pdf));
  EXPECT_EQ(testing::run("pdftotext " + pdf + " -").output, "Şükrü Lộc\n\nOlà n\u0308\n\n\f");
}

// The dark pixels of a binary PPM file of 8-bit samples.
int dark_pixels(const std::string& ppm) {
  std::istringstream in(ppm);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  int dark = 0;
  for (std::size_t at = std::size_t(in.tellg()) + 1; at + 2 < ppm.size(); at += 3) {
    dark += static_cast<unsigned char>(ppm[at]) < 128;
  }
  return dark;
}

// A variable face with CFF2 outlines is embedded at its default instance as
// CFF, which readers draw: its two boxes of 25 × 35 pt at 50 pt, not a
// substitute typeface. One whose outlines do not convert stops the job.
TEST(JobEndToEnd, VariableFacesWithCff2Outlines) {
  testing::ScratchDir dir;
  test::write_bytes(dir / "box.otf", test::cff2_variable_font());
  Block boxes = text_block("boxes", "ab", {10, 10, 180, 80});
  boxes.font = FontRef{FontRef::File{dir / "box.otf", 0}};
  boxes.size_pt = 50;
  const Project project = card_project(dir, "name\nx\n", {boxes});
  ASSERT_EQ(exit_status(run_driver(dir, project)), 0) << standard_error(dir);

  const std::string pdf = dir / "out.pdf";
  EXPECT_TRUE(testing::qpdf_clean(pdf));
  EXPECT_THAT(testing::run("pdffonts " + pdf).output,
              ContainsRegex("[A-Z]{6}\\+BoxVariable +CID Type 0C \\(OT\\) +Identity-H +yes yes yes"));
  const testing::Run raster =
      testing::run("pdftoppm -r 72 -singlefile " + pdf + " " + (dir / "page") + " 2>&1");
  EXPECT_EQ(raster.output, "");  // no "Syntax Error" about the font
  EXPECT_NEAR(dark_pixels(testing::read_file(dir / "page.ppm")), 2 * 25 * 35, 100);

  // A glyph calling a subroutine the font does not have.
  test::write_bytes(dir / "box.otf", test::cff2_variable_font(test::cff_op({-100}, 10)));
  Project broken = project;
  broken.blocks[0].text = "a?";
  std::filesystem::remove(pdf);
  EXPECT_EQ(exit_status(run_driver(dir, broken)), 1);
  EXPECT_EQ(standard_error(dir), "font file " + (dir / "box.otf") +
                                     " has variable CFF2 outlines that could not be written as CFF for embedding\n");
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(JobEndToEnd, ErrorsGoToStandardErrorAlone) {
  testing::ScratchDir dir;
  const Project project = people_project(dir);
  struct Case {
    std::string arguments;
    std::string message;
    bool written;
  };
  const std::string usage =
      "usage: corvane-bench PROJECT [--out PDF] [--repeat N] [--threads N] [--strict] [--cancel-at STAGE[@FILE]]\n"
      "                     [--timeline]\n"
      "--threads: 1 to 1024, or 0 (the default) for one per processor the process may use\n"
      "STAGE: reading, measuring, images, drawing, assembling, writing or written\n";
  const Case cases[] = {
      {"--cancel-at reading", "cancelled\n", false},
      {"--cancel-at measuring", "cancelled\n", false},
      {"--cancel-at drawing@1", "cancelled\n", false},
      {"--cancel-at writing", "cancelled\n", false},
      {"--cancel-at written", "cancelled\n", true},
      // The last --cancel-at wins whole, its file 1 included: the job has one
      // file, which drawing@3 would never reach.
      {"--cancel-at drawing@3 --cancel-at writing", "cancelled\n", false},
      {"--repeat 0", usage, false},
      // Read as the largest number there is, or wrapped, these would run
      // until stopped.
      {"--repeat -1", usage, false},
      {"--repeat 18446744073709551616", usage, false},
      {"--repeat +2", usage, false},
      {"--repeat ' 2'", usage, false},
      {"--repeat 1.5", usage, false},
      {"--threads", usage, false},
      {"--cancel-at drawing@0", usage, false},
      {"--cancel-at drawing@-1", usage, false},
      {"--cancel-at drawing@1x", usage, false},
      // Refused rather than run to the end with no report refused.
      {"--cancel-at drawn", usage, false},
      {"--cancel-at @1", usage, false},
  };
  // Every case fails: a run the driver reports has answered, and where the
  // arguments would have it run until stopped, it is stopped there.
  const auto a_run_ended = [](std::string_view output) { return output.find("run 1: ") != std::string_view::npos; };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "out.pdf");
    const testing::Run run = run_driver(dir, project, c.arguments, "job.corv.json", a_run_ended);
    EXPECT_EQ(exit_status(run), 1) << c.arguments;
    EXPECT_EQ(standard_error(dir), c.message) << c.arguments;
    EXPECT_EQ(std::filesystem::exists(dir / "out.pdf"), c.written) << c.arguments;
  }

  Project shrinking = project;
  shrinking.blocks[1].rect.width = 10;
  EXPECT_EQ(exit_status(run_driver(dir, shrinking, "--strict")), 1);
  EXPECT_THAT(standard_error(dir), ContainsRegex("^[0-9]+ warning\\(s\\) were raised and --strict is in effect\n$"));
  EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf"));

  const testing::Run missing =
      testing::run("(" + driver + " '" + (dir / "none.corv.json") + "' 2>&1 >'" + (dir / "stdout.txt") + "')");
  EXPECT_EQ(missing.output, "i/o error on " + (dir / "none.corv.json") + ": No such file or directory (os error 2)\n");

  // Refused as the project file is read, as the editor refuses it.
  Project long_text = project;
  long_text.blocks[0].text = std::string(model::max_block_text + 1, 'x');
  std::filesystem::remove(dir / "out.pdf");
  EXPECT_EQ(exit_status(run_driver(dir, long_text)), 1);
  EXPECT_EQ(standard_error(dir), (dir / "job.corv.json") +
                                     ": block name: its text of 65537 bytes is longer than the 65536 bytes a block "
                                     "may hold\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// The threads a run of the driver started, as it prints them; -1 for none
// printed.
int threads_started(const std::string& output) {
  std::smatch found;
  static const std::regex started("run 1: .*, ([0-9]+) threads started\n");
  return std::regex_search(output, found, started) ? std::stoi(found[1]) : -1;
}

// A thread count is a whole number from 0 to 1024, 0 being the default: one
// per processor the process may use. Anything else is refused in words that
// name --threads, before anything is written: read by strtoul, "-1" was the
// largest number there is and 99999999999 wrapped, and either started a
// thread for each item of a pass.
TEST(JobEndToEnd, AThreadCountIsAWholeNumberFrom0To1024) {
  testing::ScratchDir dir;
  const Project project = people_project(dir);
  const testing::Run by_default = run_driver(dir, project);
  ASSERT_EQ(exit_status(by_default), 0) << standard_error(dir);
  const std::string written = testing::read_file(dir / "out.pdf");
  struct Case {
    std::string value;
    std::string refused;  // empty: taken
    int started;          // by a count taken; -1: any, or none taken
  };
  const int default_started = threads_started(by_default.output);
  const auto refusal = [](std::string quoted) {
    return "--threads takes a whole number from 0 to 1024, not " + quoted + "\n";
  };
  const Case cases[] = {
      {"-1", refusal("\"-1\""), -1},
      {"99999999999", refusal("\"99999999999\""), -1},
      {"4294967297", refusal("\"4294967297\""), -1},
      {"1025", refusal("\"1025\""), -1},
      {"1.5", refusal("\"1.5\""), -1},
      {"x", refusal("\"x\""), -1},
      {"", refusal("\"\""), -1},
      {"+3", refusal("\"+3\""), -1},
      {" 3", refusal("\" 3\""), -1},
      {"3\t", refusal("\"3\\t\""), -1},
      {"0", "", default_started},
      {"1", "", 1},
      {"03", "", -1},
      {"1024", "", -1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "out.pdf");
    const testing::Run run = run_driver(dir, project, "--threads '" + c.value + "'");
    if (!c.refused.empty()) {
      EXPECT_EQ(exit_status(run), 1) << c.value;
      EXPECT_EQ(standard_error(dir), c.refused) << c.value;
      EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.value;
      continue;
    }
    EXPECT_EQ(exit_status(run), 0) << c.value << ": " << standard_error(dir);
    EXPECT_TRUE(testing::read_file(dir / "out.pdf") == written) << c.value << ": not the default's file";
    if (c.started >= 0) {
      EXPECT_EQ(threads_started(run.output), c.started) << c.value;
    }
  }
}

uid_t user_of_its_own() { return testing::user_of_its_own().user; }

// Runs the driver on the project saved in `dir` as that user, allowed
// `tasks` tasks at once where given.
testing::Run run_as_user(const testing::ScratchDir& dir, std::optional<int> tasks, const std::string& arguments) {
  const std::string user = std::to_string(user_of_its_own());
  std::string limit = tasks ? "prlimit --nproc=" + std::to_string(*tasks) : "";
  // The leak checker of a sanitizer build looks at the process's end from a
  // task of its own, which a limit of one task refuses.
  if (tasks == 1) {
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    limit = "env ASAN_OPTIONS='" + std::string(asan_options ? asan_options : "") + ":detect_leaks=0' " + limit;
  }
  return testing::run_saved(dir, arguments, "setpriv --reuid=" + user + " --regid=" + user + " --clear-groups " + limit);
}

// Where the system will not start a thread (a limit of the tasks of a user,
// of a cgroup or a container), a job goes on with the threads it has, the
// calling thread at least, and writes the same file: asked for 32 threads,
// or for the default, one per processor, under a limit of 1, 2 or 3 tasks
// (the process itself is one). Every pass asks: a picture, many sheets.
TEST(JobEndToEnd, ThreadsTheSystemWillNotStartLeaveTheSameFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may run the driver as a user whose tasks it alone counts";
  if (testing::run("command -v setpriv prlimit").status != 0) GTEST_SKIP() << "setpriv and prlimit are not here";
  testing::ScratchDir dir;
  const std::vector<std::pair<std::string, testing::Bytes>> pictures = {
      {"red", {255, 0, 0}}, {"green", {0, 255, 0}}, {"blue", {0, 0, 255}}};
  std::filesystem::create_directory(dir / "pictures");
  for (const auto& [name, pixel] : pictures) {
    testing::write_picture(dir / ("pictures/" + name + ".png"), testing::solid_png(40, 30, pixel));
  }
  std::string csv = "name,picture\n";
  for (int i = 1; i <= 2000; ++i) {
    csv.append("n").append(std::to_string(i)).append(",").append(pictures[i % 3].first).append("\n");
  }
  Block picture = text_block("picture", "{{picture}}", {120, 10, 60, 45});
  picture.image = ImageRef{};
  picture.image->folder = dir / "pictures";
  Project project = card_project(dir, csv, {text_block("name", "{{name}}", {10, 10, 100, 80}), picture});
  ASSERT_TRUE(model::save_project(project, dir / "job.corv.json").ok());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    ASSERT_EQ(::chown(entry.path().c_str(), user_of_its_own(), user_of_its_own()), 0) << entry.path();
  }
  ASSERT_EQ(::chown(dir.path().c_str(), user_of_its_own(), user_of_its_own()), 0);

  const testing::Run unlimited = run_as_user(dir, std::nullopt, "--threads 32");
  if (exit_status(unlimited) == 126 || exit_status(unlimited) == 127) {
    GTEST_SKIP() << "the driver may not be run as another user here: " << standard_error(dir);
  }
  ASSERT_EQ(exit_status(unlimited), 0) << standard_error(dir);
  ASSERT_GT(threads_started(unlimited.output), 3) << unlimited.output;
  const std::string written = testing::read_file(dir / "out.pdf");

  for (const int tasks : {1, 2, 3}) {
    for (const std::string arguments : {"--threads 32", ""}) {
      const std::string what = std::to_string(tasks) + " tasks, " + (arguments.empty() ? "the default" : arguments);
      // Replaced, as a run before left it.
      testing::write_bytes(dir / "out.pdf", "old");
      const testing::Run run = run_as_user(dir, tasks, arguments);
      EXPECT_EQ(exit_status(run), 0) << what << ": " << standard_error(dir);
      EXPECT_TRUE(testing::read_file(dir / "out.pdf") == written) << what << ": not the unlimited run's file";
      const int started = threads_started(run.output);
      EXPECT_GE(started, 0) << what << ": " << run.output;
      EXPECT_LT(started, tasks) << what;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-")) << what << ": " << entry.path();
      }
    }
  }
}

TEST(JobEndToEnd, AFileSizeLimitFailsTheWriteAndKeepsTheEarlierFile) {
  testing::ScratchDir dir;
  const Project project = people_project(dir);
  ASSERT_EQ(exit_status(run_driver(dir, project)), 0);
  const std::string earlier = testing::read_file(dir / "out.pdf");

  Project larger = card_project(dir, testing::names_csv(3000), {text_block("t", "{{name}}")});
  EXPECT_TRUE(model::save_project(larger, dir / "large.corv.json").ok());
  const testing::Run limited =
      testing::run_watched("ulimit -f 64; " + driver + " '" + (dir / "large.corv.json") + "' 2>&1 >'" +
                               (dir / "stdout.txt") + "'",
                           paced(testing::driver_bound))
          .run;
  EXPECT_EQ(limited.output, "i/o error on " + (dir / "out.pdf") + ": File too large (os error 27)\n");
  EXPECT_EQ(testing::read_file(dir / "out.pdf"), earlier);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-")) << entry.path();
  }
}

}  // namespace
}  // namespace corvane
