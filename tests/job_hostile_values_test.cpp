// Values no one means to put in a project, which a project file or a data
// file can still hold: numbers too large to write into a PDF, block texts,
// nesting and placeholders by the million, fields and rows of many
// megabytes, picture names that lead to no picture file. The job refuses
// each with a message that names it, or leaves the block out with a warning,
// and what it writes reads back clean.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "core/job/job.hpp"
#include "core/pdf/parse.hpp"
#include "core/text.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"

namespace corvane {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::card_project;
using testing::error_text;
using testing::text_block;

// The content of the first page of a PDF file; empty when there is none.
std::string first_page_content(const std::string& path) {
  const std::string bytes = testing::read_file(path);
  const auto read = pdf::read(bytes);
  const auto* document = std::get_if<pdf::Document>(&read);
  if (!document) return "";
  const std::vector<pdf::ObjectId> pages = pdf::page_list(*document);
  if (pages.empty()) return "";
  const Result<std::string> content = pdf::page_content(*document, pages[0], std::size_t(1) << 26);
  return content.ok() ? *content : "";
}

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// A message of a table's row with its "{folder}" and "{dir}" filled in.
std::string filled(std::string text, const std::string& folder, const std::string& dir) {
  for (auto at = text.find("{folder}"); at != std::string::npos; at = text.find("{folder}")) {
    text.replace(at, 8, folder);
  }
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) text.replace(at, 5, dir);
  return text;
}

// The most digits in a row of a number, outside the hexadecimal strings of
// glyph codes: an integer past 2,147,483,647 has at least 10.
std::size_t longest_digit_run(std::string_view content) {
  std::size_t longest = 0, run = 0;
  bool in_hex = false;
  for (char c : content) {
    if (c == '<' || c == '>') in_hex = c == '<';
    run = !in_hex && c >= '0' && c <= '9' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(JobHostileValues, ABlockWithANumberTooLargeToWriteIsLeftOutWithAWarning) {
  struct Case {
    std::string_view what;
    std::function<void(Block&)> change;
    std::string_view warning;  // empty: the block is drawn
  };
  const std::string left_out = "; the block is left out";
  const Case cases[] = {
      {"x", [](Block& b) { b.rect.x = 1.8e19; }, "block huge: its x of 18000000000000000000 is too large to write into a PDF (the most is 1000000); the block is left out"},
      {"y", [](Block& b) { b.rect.y = -1.8e19; }, "its y of -18000000000000000000 is too large"},
      {"width", [](Block& b) { b.rect.width = 1.8e19; }, "its width of 18000000000000000000 is too large"},
      {"height", [](Block& b) { b.rect.height = 1.8e19; }, "its height of 18000000000000000000 is too large"},
      {"font size", [](Block& b) { b.size_pt = 1.8e19; }, "its font size of 18000000000000000000 is too large"},
      {"leading", [](Block& b) { b.line_height = LineHeight{LineHeight::Multiple{1e19}}; },
       "its line height of 100000000000000000000 is too large"},
      {"absolute leading", [](Block& b) { b.line_height = LineHeight{LineHeight::Absolute{-1.8e19}}; },
       "its line height of -18000000000000000000 is too large"},
      {"letter spacing", [](Block& b) { b.letter_spacing = 1.8e19; }, "its letter spacing of 18000000000000000000"},
      {"colour", [](Block& b) { b.color = Color{Color::Cmyk{0, 0, 1.8e19, 0}}; },
       "its colour component of 18000000000000000000 is too large"},
      {"at the limit", [](Block& b) { b.rect.x = 1e6; }, ""},
      {"large colour within the limit", [](Block& b) { b.color = Color{Color::Gray{5e5}}; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    Block huge = text_block("huge", "Huge", {10, 10, 180, 30});
    c.change(huge);
    const Block kept = text_block("kept", "Kept", {10, 50, 180, 30});
    const Project project = card_project(dir, "name\nAnn\n", {huge, kept});

    const Result<RenderReport> report = job::render(project, RenderOptions{});
    ASSERT_TRUE(report.ok()) << error_text(report);
    std::string report_text;
    EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf", &report_text)) << report_text;
    const std::string content = first_page_content(dir / "out.pdf");
    EXPECT_LT(longest_digit_run(content), 10u);
    if (c.warning.empty()) {
      EXPECT_TRUE(report->warnings.empty()) << report->warnings.front();
      EXPECT_EQ(count_of(content, "BT\n"), 2u);
    } else {
      EXPECT_EQ(report->warnings.size(), 1u);
      EXPECT_THAT(report->warnings, Contains(AllOf(HasSubstr(c.warning), EndsWith(left_out))));
      EXPECT_EQ(count_of(content, "BT\n"), 1u) << "only the other block is drawn";
    }
  }
}

TEST(JobHostileValues, TextsNestingAndDataTooLargeToHoldAreRefusedOrWrittenWhole) {
  struct Case {
    std::string_view what;
    std::string text;  // of the one block
    std::string csv;
    std::string_view error;  // empty: the job writes a clean file
  };
  const std::string most_text(model::max_block_text, 'x');
  const std::string long_field(std::size_t(1) << 20, 'a');
  // Sixteen fields of a byte under a mebibyte and sixteen delimiters: a row
  // of exactly sixteen mebibytes, its line end not counted.
  const std::string most_row = repeated(long_field.substr(1) + ",", 16);
  const Case cases[] = {
      {"text at the limit", most_text, "name\nAnn\n", ""},
      {"text past the limit", most_text + "x", "name\nAnn\n",
       "block b: its text of 65537 bytes is longer than the 65536 bytes a block may hold"},
      {"fifteen megabytes of text", repeated("word ", 3'000'000), "name\nAnn\n",
       "block b: its text of 15000000 bytes is longer than the 65536 bytes a block may hold"},
      {"tags nested as deep as the text allows", repeated("[b]", 20'000) + "x" + repeated("[/b]", 1'000),
       "name\nAnn\n", ""},
      {"two million nested tags", repeated("[b]", 2'000'000) + "x", "name\nAnn\n",
       "block b: its text of 6000001 bytes is longer than the 65536 bytes a block may hold"},
      {"two million placeholders", repeated("{{name}}", 2'000'000), "name\nAnn\n",
       "block b: its text of 16000000 bytes is longer than the 65536 bytes a block may hold"},
      {"as many placeholders as the text holds", repeated("{{name}}", 8'192), "name\nAnn\n", ""},
      {"placeholders whose fields make the text too long", repeated("{{name}}", 8'192), "name\nAnn Smith\n",
       "block b on record 1: its text comes to more than the 65536 bytes a block may hold"},
      {"one field longer than a block shows", "{{name}}", "name\n" + long_field + "\n",
       "block b on record 1: its text comes to more than the 65536 bytes a block may hold"},
      {"a field past the limit", "{{name}}", "name\nAnn\n" + long_field + "a\n",
       "data row 2 has a field longer than 1048576 bytes, the most a field may hold"},
      {"a quoted field past the limit", "{{name}}", "name\n\"" + long_field + "\"\"a\"\n",
       "data row 1 has a field longer than 1048576 bytes, the most a field may hold"},
      {"a header field past the limit", "{{name}}", long_field + "a\nAnn\n",
       "the header row has a field longer than 1048576 bytes, the most a field may hold"},
      {"a row past the limit", "{{name}}", "name\n" + repeated("a,", (std::size_t(8) << 20) + 8) + "\n",
       "data row 1 is longer than 16777216 bytes, the most a row may hold"},
      {"a row of exactly the limit", "x", "name\n" + most_row + "\r\nAnn\r\n", ""},
      {"a row a byte past the limit", "x", "name\n" + most_row + "a\nAnn\n",
       "data row 1 is longer than 16777216 bytes, the most a row may hold"},
      // Refused where the limit is met: a quote opened later on the line is
      // never read.
      {"a field past the limit whose line is never read on", "{{name}}",
       "name\n" + long_field + "a,\"never closed\n",
       "data row 1 has a field longer than 1048576 bytes, the most a field may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    Block block = text_block("b", c.text, {10, 10, 180, 80});
    block.overflow = Overflow{Overflow::Clip{}};
    const Project project = card_project(dir, c.csv, {block});

    const Result<RenderReport> report = job::render(project, RenderOptions{});
    if (c.error.empty()) {
      ASSERT_TRUE(report.ok()) << error_text(report);
      EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf"));
    } else {
      EXPECT_EQ(error_text(report), c.error);
      EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    }
  }
}

// What a record's picture name leads to: a named pipe, a folder or a device
// in the picture folder, where a file was looked for, a link to nothing, a
// JPEG whose markers show no whole picture, or a PNG whose header claims more
// pixels than it holds or than a picture may have, refused before any memory
// is given to them. Each is named in the job's message, its paths as the eye
// reads them when the folder is named through ".."; a pipe, folder or device
// is passed over with a warning by a block that may show nothing, while a
// picture that cannot be read fails every job.
TEST(JobHostileValues, PictureNamesThatLeadToNoPictureFileSayWhatIsThere) {
  using testing::Bytes;
  const Bytes photo = testing::encode_jpeg({.width = 64, .height = 64});
  const auto jpeg = [](Bytes bytes) {
    return [bytes](const std::string& folder) { testing::write_picture(folder + "/pic.jpg", bytes); };
  };
  const auto cut = [&](std::size_t size) { return jpeg(Bytes(photo.begin(), photo.begin() + std::ptrdiff_t(size))); };
  const auto claiming = [](std::uint32_t width, std::uint32_t height) {
    Bytes png = testing::solid_png(4, 4, {1, 2, 3, 4});
    testing::set_size(png, width, height);
    return [png](const std::string& folder) { testing::write_picture(folder + "/pic.png", png); };
  };
  struct Case {
    std::string_view what;
    std::function<void(const std::string& folder)> make;
    std::string error;    // "{folder}" stands for the picture folder
    std::string warning;  // with a block that may show nothing; empty: the same error
    bool through_parent = false;  // the block names the folder as "{dir}/job/../pics"
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, "block photo on record 1: no image named pic in {folder}",
       "block photo: no image named pic in {folder} (record 1)"},
      {"a named pipe", [](const std::string& folder) { ::mkfifo((folder + "/pic").c_str(), 0600); },
       "block photo on record 1: pic in {folder} is a named pipe, not a picture file",
       "block photo: pic in {folder} is a named pipe, not a picture file (record 1)"},
      {"a folder", [](const std::string& folder) { std::filesystem::create_directory(folder + "/pic"); },
       "block photo on record 1: pic in {folder} is a folder, not a picture file",
       "block photo: pic in {folder} is a folder, not a picture file (record 1)"},
      {"a device through a link",
       [](const std::string& folder) { std::filesystem::create_symlink("/dev/null", folder + "/pic"); },
       "block photo on record 1: pic in {folder} leads to /dev/null, a device, not a picture file",
       "block photo: pic in {folder} leads to /dev/null, a device, not a picture file (record 1)"},
      {"a named pipe as the name with .jpg",
       [](const std::string& folder) { ::mkfifo((folder + "/pic.jpg").c_str(), 0600); },
       "block photo on record 1: pic in {folder} leads to {folder}/pic.jpg, a named pipe, not a picture file",
       "block photo: pic in {folder} leads to {folder}/pic.jpg, a named pipe, not a picture file (record 1)"},
      {"a folder as the name with .png",
       [](const std::string& folder) { std::filesystem::create_directory(folder + "/pic.png"); },
       "block photo on record 1: pic in {folder} leads to {folder}/pic.png, a folder, not a picture file",
       "block photo: pic in {folder} leads to {folder}/pic.png, a folder, not a picture file (record 1)"},
      {"a link to itself", [](const std::string& folder) { std::filesystem::create_symlink("pic", folder + "/pic"); },
       "block photo on record 1: pic in {folder} is a loop of links, not a picture file",
       "block photo: pic in {folder} is a loop of links, not a picture file (record 1)"},
      {"two links to each other",
       [](const std::string& folder) {
         std::filesystem::create_symlink("other", folder + "/pic");
         std::filesystem::create_symlink("pic", folder + "/other");
       },
       "block photo on record 1: pic in {folder} is a loop of links, not a picture file",
       "block photo: pic in {folder} is a loop of links, not a picture file (record 1)"},
      {"a link to nothing",
       [](const std::string& folder) { std::filesystem::create_symlink("gone.png", folder + "/pic"); },
       "block photo on record 1: pic in {folder} leads to {folder}/gone.png, where there is nothing",
       "block photo: pic in {folder} leads to {folder}/gone.png, where there is nothing (record 1)"},
      {"a link to nothing as the name with .png",
       [](const std::string& folder) { std::filesystem::create_symlink("../gone/pic.png", folder + "/pic.png"); },
       "block photo on record 1: pic in {folder} leads to {dir}/gone/pic.png, where there is nothing",
       "block photo: pic in {folder} leads to {dir}/gone/pic.png, where there is nothing (record 1)"},
      {"nothing, in a folder named through ..", [](const std::string&) {},
       "block photo on record 1: no image named pic in {folder}",
       "block photo: no image named pic in {folder} (record 1)", true},
      {"a folder as the name with .png, in a folder named through ..",
       [](const std::string& folder) { std::filesystem::create_directory(folder + "/pic.png"); },
       "block photo on record 1: pic in {folder} leads to {folder}/pic.png, a folder, not a picture file",
       "block photo: pic in {folder} leads to {folder}/pic.png, a folder, not a picture file (record 1)", true},
      {"a link to itself as the name with .jpg",
       [](const std::string& folder) { std::filesystem::create_symlink("pic.jpg", folder + "/pic.jpg"); },
       "block photo on record 1: pic in {folder} leads to {folder}/pic.jpg, a loop of links, not a picture file",
       "block photo: pic in {folder} leads to {folder}/pic.jpg, a loop of links, not a picture file (record 1)"},
      {"a JPEG cut right after its frame header", cut(testing::segment_end(photo, 0xC0)),
       "{folder}/pic.jpg: no scan: the file ends after its frame header", ""},
      {"a JPEG whose frame declares three channels over grey scans",
       jpeg(testing::with_frame_channels(testing::encode_jpeg({.components = 1}), 3)),
       "{folder}/pic.jpg: its frame declares 3 colour channels, its scans hold 1", ""},
      {"a JPEG cut in half", cut(photo.size() / 2),
       "{folder}/pic.jpg: truncated: no end-of-image marker after its picture data", ""},
      {"a PNG that claims more pixels than a picture may have", claiming(20000, 20000),
       "{folder}/pic.png: 20000 x 20000 pixels is more than the 268435456 pixels a picture may have", ""},
      {"a PNG that claims the most pixels and holds a few", claiming(16384, 16384),
       "{folder}/pic.png: truncated: too little image data for 16384 x 16384 pixels", ""},
      {"a JPEG cut in half, in a folder named through ..", cut(photo.size() / 2),
       "{folder}/pic.jpg: truncated: no end-of-image marker after its picture data", "", true},
  };
  for (const Case& c : cases) {
    for (const MissingImage missing : {MissingImage::Error, MissingImage::Blank}) {
      SCOPED_TRACE(std::string(c.what) + (missing == MissingImage::Blank ? ", may show nothing" : ""));
      testing::ScratchDir dir;
      const std::string folder = dir / "pics";
      std::filesystem::create_directory(folder);
      std::filesystem::create_directory(dir / "job");
      c.make(folder);
      Block block = text_block("photo", "{{name}}", {10, 10, 80, 80});
      block.image = ImageRef{};
      block.image->folder = c.through_parent ? dir / "job/../pics" : folder;
      block.image->missing = missing;
      const Project project = card_project(dir, "name\npic\n", {block});

      const Result<RenderReport> report = job::render(project, RenderOptions{});
      if (missing == MissingImage::Blank && !c.warning.empty()) {
        ASSERT_TRUE(report.ok()) << error_text(report);
        EXPECT_EQ(report->warnings, std::vector<std::string>{filled(c.warning, folder, dir.path())});
        EXPECT_TRUE(testing::qpdf_clean(dir / "out.pdf"));
      } else {
        EXPECT_EQ(error_text(report), filled(c.error, folder, dir.path()));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
      }
    }
  }
}

// A picture found by its name and then replaced while the job runs (here by
// the job's progress callback, which runs on the job's thread), before its
// file is opened, is named in the words it would have met before the job
// began, not in the system's words for the open that failed. The walk that
// finds the pictures reports before placement 0 and again before placement
// 64: by the second report the first record's picture is found, and no
// picture is opened yet.
TEST(JobHostileValues, APictureReplacedWhileTheJobRunsIsNamedAsBeforeIt) {
  struct Case {
    std::string_view what;
    std::function<void(const std::string& picture)> replace;  // the picture's path
    std::string error;  // "{folder}" stands for the picture folder
    bool through_parent = false;  // the block names the folder as "{dir}/job/../pics"
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"a named pipe",
       [](const std::string& picture) {
         fs::remove(picture);
         ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
       },
       "block photo on record 1: pic.png in {folder} is a named pipe, not a picture file"},
      {"a link to /dev/zero",
       [](const std::string& picture) {
         fs::remove(picture);
         fs::create_symlink("/dev/zero", picture);
       },
       "block photo on record 1: pic.png in {folder} leads to /dev/zero, a device, not a picture file"},
      {"a folder",
       [](const std::string& picture) {
         fs::remove(picture);
         fs::create_directory(picture);
       },
       "block photo on record 1: pic.png in {folder} is a folder, not a picture file"},
      {"nothing", [](const std::string& picture) { fs::remove(picture); },
       "block photo on record 1: no image named pic.png in {folder}"},
      {"a link to nothing",
       [](const std::string& picture) {
         fs::remove(picture);
         fs::create_symlink("gone.png", picture);
       },
       "block photo on record 1: pic.png in {folder} leads to {folder}/gone.png, where there is nothing"},
      {"nothing, in a folder named through ..", [](const std::string& picture) { fs::remove(picture); },
       "block photo on record 1: no image named pic.png in {folder}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    const std::string folder = dir / "pics";
    fs::create_directories(folder);
    fs::create_directory(dir / "job");
    testing::write_picture(folder + "/pic.png", testing::solid_png(4, 4, {1, 2, 3, 4}));
    testing::write_picture(folder + "/other.png", testing::solid_png(4, 4, {5, 6, 7, 8}));
    Block block = text_block("photo", "{{name}}", {10, 10, 80, 80});
    block.image = ImageRef{};
    block.image->folder = c.through_parent ? dir / "job/../pics" : folder;
    const Project project = card_project(dir, "name\npic.png\n" + repeated("other.png\n", 64), {block});
    int reports = 0;
    RenderOptions options;
    options.progress = [&](std::string_view stage, std::uint64_t, std::uint64_t) {
      if (stage == "images" && ++reports == 2) c.replace(folder + "/pic.png");
      return true;
    };

    const Result<RenderReport> report = job::render(project, options);
    ASSERT_GE(reports, 2);
    std::string error = c.error;
    for (auto at = error.find("{folder}"); at != std::string::npos; at = error.find("{folder}")) {
      error.replace(at, 8, folder);
    }
    EXPECT_EQ(error_text(report), error);
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
  }
}

// A picture folder named with ".." after a linked folder is the folder beside
// where the link leads: "home/current/../logos", with "home/current" leading
// to "real/jobs/acme", is "real/jobs/logos", and its messages say so, not
// "home/logos", which holds a picture of the name the lookup never saw.
TEST(JobHostileValues, AFolderNamedWithDotDotAfterALinkIsShownAsTheLookupReadsIt) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view what;
    std::function<void(const std::string& searched)> make;  // in the folder the lookup searches
    std::string error;    // "{folder}" stands for the folder as the block names it, "{dir}" for the job's
    std::string warning;  // with a block that may show nothing
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, "block photo on record 1: no image named only in {folder}",
       "block photo: no image named only in {folder} (record 1)"},
      {"a folder", [](const std::string& searched) { fs::create_directory(searched + "/only"); },
       "block photo on record 1: only in {folder} is a folder, not a picture file",
       "block photo: only in {folder} is a folder, not a picture file (record 1)"},
      {"a link to nothing beside the folder",
       [](const std::string& searched) { fs::create_symlink("../gone.png", searched + "/only.png"); },
       "block photo on record 1: only in {folder} leads to {dir}/home/current/../gone.png, where there is nothing",
       "block photo: only in {folder} leads to {dir}/home/current/../gone.png, where there is nothing (record 1)"},
  };
  for (const Case& c : cases) {
    for (const MissingImage missing : {MissingImage::Error, MissingImage::Blank}) {
      SCOPED_TRACE(std::string(c.what) + (missing == MissingImage::Blank ? ", may show nothing" : ""));
      testing::ScratchDir dir;
      fs::create_directories(dir / "real/jobs/acme");
      fs::create_directories(dir / "real/jobs/logos");
      fs::create_directories(dir / "home/logos");
      fs::create_symlink("../real/jobs/acme", dir / "home/current");
      testing::write_picture(dir / "home/logos/only.png", testing::solid_png(4, 4, {1, 2, 3, 4}));
      c.make(dir / "real/jobs/logos");
      Block block = text_block("photo", "only", {10, 10, 80, 80});
      block.image = ImageRef{};
      block.image->folder = dir / "home/current/../logos";
      block.image->missing = missing;
      const Project project = card_project(dir, "name\nAnn\n", {block});

      const Result<RenderReport> report = job::render(project, RenderOptions{});
      if (missing == MissingImage::Blank) {
        ASSERT_TRUE(report.ok()) << error_text(report);
        EXPECT_EQ(report->warnings, std::vector<std::string>{filled(c.warning, block.image->folder, dir.path())});
      } else {
        EXPECT_EQ(error_text(report), filled(c.error, block.image->folder, dir.path()));
      }
    }
  }
}

// Every closing tag looks for its opening one among those open, so a text of
// thousands of open tags and closes of tags never opened would take minutes
// a record; past the deepest nesting an opening tag changes nothing.
TEST(JobHostileValues, ATagOpenedPastTheDeepestNestingChangesNothing) {
  struct Case {
    std::size_t open;  // bold tags open before the italic one
    bool italic;
  };
  const Case cases[] = {{0, true}, {text::max_tag_depth - 1, true}, {text::max_tag_depth, false}, {20'000, false}};
  for (const Case& c : cases) {
    const Template parsed = text::parse(repeated("[b]", c.open) + "[i]x[/i]y");
    const std::vector<Line> lines = parsed.render(RecordSource{}, false);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].pieces.size(), c.italic ? 2u : 1u) << c.open;
    EXPECT_EQ(lines[0].pieces[0].style.italic.value_or(false), c.italic) << c.open;
    EXPECT_EQ(lines[0].pieces.back().text, c.italic ? "y" : "xy") << c.open;
  }
}

}  // namespace
}  // namespace corvane
