// Hostile files met through the editor's own roads: the project given at
// start, the template and data a project names, a block's font file, a swatch
// file to import, and a save that the disk refuses. Each leaves the editor
// running with what it had, and says what went wrong.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/files.hpp"
#include "core/format.hpp"
#include "editor_support.hpp"
#include "gui/app/restyle.hpp"
#include "gui/app/sidebar_model.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/platform/input.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  auto text = files::read_text(path);
  return text ? *text : std::string();
}

constexpr std::string_view small_block =
    R"({"id": "b", "rect": {"x": 1, "y": 1, "width": 10, "height": 10}, "text": "x",)"
    R"( "font": {"kind": "family", "name": "DejaVu Sans"}, "size_pt": 11},)";

// A project file of `count` small blocks.
std::string project_of_blocks(std::size_t count) {
  std::string text = R"({"schema_version": 1, "layout": {"sheet": {"width": 612, "height": 792}}, "blocks": [)";
  text.reserve(text.size() + count * small_block.size() + 1);
  for (std::size_t i = 0; i < count; ++i) text += small_block;
  text.back() = ']';
  return text + "}";
}

// A project file of about `size` bytes that reads as JSON all the way: one
// small block after another.
std::string huge_project(std::size_t size) { return project_of_blocks(size / small_block.size() + 1); }

// A project file of one block with this text.
std::string project_of_text(std::string_view text) {
  std::string block(small_block);
  block.replace(block.find(R"("text": "x")"), 11, R"("text": ")" + std::string(text) + "\"");
  block.back() = ']';
  return R"({"schema_version": 1, "layout": {"sheet": {"width": 612, "height": 792}}, "blocks": [)" + block + "}";
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A project file cut short, far too large to be one or not text, of more
// blocks or a longer block text than a project may hold, and a pipe or a
// folder in its place: the editor starts on the starter project with the
// reason on the status line and answers a close at once (a large file is
// refused by its size, a long text before its tags are parsed), and the file
// is left alone.
TEST(HostileProject, RefusedWithItsReasonOverTheStarterProject) {
  TempDir dir;
  std::string whole;
  {
    Project project = app::starter_project();
    ASSERT_TRUE(model::save_project(project, dir / "whole.corv.json"));
    whole = read_file(dir / "whole.corv.json");
    ASSERT_GT(whole.size(), 100u);
  }
  const std::string hundred_megabytes = huge_project(100'000'000);
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2), "is not valid JSON"},
      {"hundred-megabytes", hundred_megabytes,
       fmt::format(": the project file of {} bytes is larger than the 16777216 bytes (16 MiB) a project may be",
                   {std::uint64_t(hundred_megabytes.size())})},
      {"garbage", std::string(65536, '\x9f'), "did not contain valid UTF-8"},
      {"too-many-blocks", project_of_blocks(model::max_blocks + 1), "more than the 10000 a project may hold"},
      {"fifteen-megabyte-text", project_of_text(std::string(15 << 20, 'x')),
       ": block b: its text of 15728640 bytes is longer than the 65536 bytes a block may hold"},
      {"two-million-nested-tags", project_of_text(repeated("[b]", 2'000'000) + "x"),
       ": block b: its text of 6000001 bytes is longer than the 65536 bytes a block may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".corv.json");
    write_file(path, c.bytes);
    Editor editor(path);
    EXPECT_TRUE(editor.app.status.starts_with("error: ")) << editor.app.status;
    EXPECT_NE(editor.app.status.find(c.reason), std::string::npos) << editor.app.status;
    EXPECT_EQ(editor.app.doc.project, app::starter_project());
    EXPECT_FALSE(editor.app.doc.path);
    EXPECT_EQ(read_file(path).size(), c.bytes.size());
    editor.host.request_close();
    editor.frame();
    EXPECT_TRUE(editor.host.closed());
  }

  ASSERT_EQ(::mkfifo((dir / "pipe.corv.json").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.corv.json");
  for (const char* name : {"pipe.corv.json", "folder.corv.json"}) {
    SCOPED_TRACE(name);
    Editor editor(dir / name);
    EXPECT_TRUE(editor.app.status.starts_with("error: i/o error on " + (dir / name))) << editor.app.status;
    EXPECT_EQ(editor.app.doc.project, app::starter_project());
  }
}

// Every road that edits a block's text refuses a text longer than a block may
// hold, as the job and the project file refuse it: the block keeps its text,
// nothing enters the history, and the status line gives the job's reason. A
// long paste is refused before the field lays it out. A text that ends at the
// limit, or a replacement that leaves a text at the limit no longer, is taken.
TEST(HostileText, NoRoadMakesABlockTextLongerThanABlockMayHold) {
  // Characters of four bytes, so that a text at the limit is laid out in a
  // quarter of the frames' time.
  const std::string at_the_limit = repeated("\U0001F600", model::max_block_text / 4);
  const std::string one_short = repeated("\U0001F600", model::max_block_text / 4 - 1) + "abc";
  const std::string long_paste = repeated("word ", 200'000);
  const auto inspector = [](Editor& e) {
    e.app.selection = 0;
    ASSERT_TRUE(e.click("block-text"));
  };
  const auto canvas = [](Editor& e) {
    e.app.data_preview = false;
    e.app.selection = 0;
    e.app.inline_edit = InlineSession{0};
    e.frames();
    e.key(GLFW_KEY_END);
  };
  const auto paste = [&](Editor& e) {
    e.host.set_clipboard(long_paste);
    e.key(GLFW_KEY_V, platform::ModCommand);
  };
  const auto type = [](Editor& e) {
    e.host.type(U"y");
    e.frames();
  };
  const auto paste_over_all = [](Editor& e) {
    e.key(GLFW_KEY_A, platform::ModCommand);
    e.host.set_clipboard("short");
    e.key(GLFW_KEY_V, platform::ModCommand);
  };
  // A road into the text, then what is done there.
  const auto on = [](std::function<void(Editor&)> road, std::function<void(Editor&)> action) {
    return [road, action](Editor& e) {
      road(e);
      action(e);
    };
  };
  struct Case {
    const char* road;
    std::string text;  // of the one block, "b"
    std::function<void(Editor&)> edit;
    std::uint64_t bytes;  // of the text it would make
    bool taken = false;   // the edit is within the limit
  };
  const Case cases[] = {
      {"a paste into the inspector's field", "x", on(inspector, paste), 1'000'001},
      {"typing into the inspector's field", at_the_limit, on(inspector, type), 65537},
      {"a paste on the canvas", "x", on(canvas, paste), 1'000'001},
      {"typing on the canvas", at_the_limit, on(canvas, type), 65537},
      {"a restyle", at_the_limit,
       [](Editor& e) {
         e.app.text_selection = std::pair<std::size_t, std::size_t>{0, model::max_block_text / 4};
         EXPECT_FALSE(app::restyle_selection(e.app, 0, restyle::toggle('b', false)));
       },
       65543},
      {"a field chip", at_the_limit,
       [](Editor& e) {
         e.app.sidebar_tab = SidebarTab::Data;
         e.app.selection = 0;
         e.app.text_cursor = model::max_block_text / 4;
         ASSERT_TRUE(e.click("field/Name"));
       },
       65544},
      {"typing into the inspector's field up to the limit", one_short, on(inspector, type), 65536, true},
      {"typing on the canvas up to the limit", one_short, on(canvas, type), 65536, true},
      {"a paste over all of a text at the limit in the inspector's field", at_the_limit,
       on(inspector, paste_over_all), 5, true},
      {"a paste over all of a text at the limit on the canvas", at_the_limit, on(canvas, paste_over_all), 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    TempDir dir;
    write_file(dir / "data.csv", "Name\nAnn\n");
    Project project = app::starter_project();
    project.data.csv_path = dir / "data.csv";
    project.blocks = {canvas::new_text_block("b", Rect{20, 20, 200, 80})};
    project.blocks[0].text = c.text;
    ASSERT_TRUE(model::save_project(project, dir / "job.corv.json"));
    Editor editor(dir / "job.corv.json");
    ASSERT_TRUE(editor.app.dataset);
    c.edit(editor);
    if (c.taken) {
      EXPECT_EQ(editor.app.doc.project.blocks.at(0).text.size(), c.bytes);
      EXPECT_TRUE(editor.app.doc.modified());
      EXPECT_FALSE(editor.app.status.starts_with("error: ")) << editor.app.status;
      continue;
    }
    EXPECT_EQ(editor.app.doc.project.blocks.at(0).text, c.text);
    EXPECT_FALSE(editor.app.doc.modified());
    EXPECT_EQ(editor.app.status,
              fmt::format("error: block b: its text of {} bytes is longer than the 65536 bytes a block may hold",
                          {c.bytes}));
  }
}

// A project whose template is not a PDF file the editor can read: the
// template's error is shown and the rest of the project stays as it was.
TEST(HostileTemplate, ShownAsTheTemplatesErrorWithoutBlocking) {
  TempDir dir;
  const std::string pdf = testing::one_page_pdf();
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.pdf");
  write_file(dir / "half.pdf", pdf.substr(0, pdf.size() / 2));
  std::string scrambled = pdf;
  for (std::size_t i = 9; i < scrambled.size(); i += 7) scrambled[i] = '\x7f';
  write_file(dir / "scrambled.pdf", scrambled);
  write_file(dir / "empty.pdf", "");

  for (const char* name : {"pipe.pdf", "folder.pdf", "half.pdf", "scrambled.pdf", "empty.pdf"}) {
    SCOPED_TRACE(name);
    Project project = app::starter_project();
    project.instance.reset();
    project.template_ = TemplateRef{};
    project.template_->path = dir / name;
    ASSERT_TRUE(model::save_project(project, dir / "job.corv.json"));
    Editor editor(dir / "job.corv.json");
    EXPECT_TRUE(editor.app.template_error) << name;
    EXPECT_FALSE(editor.app.template_embedding);
    EXPECT_EQ(editor.app.doc.project.blocks, project.blocks);
    ASSERT_TRUE(editor.app.doc.path);
    editor.frames();
  }
}

// A damaged PDF chosen as the template changes nothing in the project: the
// earlier template (or none) and the instance size stay, with the reason shown.
TEST(HostileTemplate, ChosenButUnreadableChangesNothing) {
  TempDir dir;
  const std::string pdf = testing::one_page_pdf();
  write_file(dir / "good.pdf", pdf);
  write_file(dir / "half.pdf", pdf.substr(0, pdf.size() / 2));
  write_file(dir / "empty.pdf", "");
  for (const bool had_template : {false, true}) {
    for (const char* name : {"half.pdf", "empty.pdf", "missing.pdf"}) {
      SCOPED_TRACE(std::string(name) + (had_template ? " over a template" : " over a blank card"));
      Editor editor;
      if (had_template) editor.app.apply_dialog_result(editor.host, DialogKind::TemplatePdf, 0, dir / "good.pdf");
      editor.frames();
      const Project before = editor.app.doc.project;
      const std::uint64_t revision = editor.app.doc.revision;
      const auto page_size = editor.app.template_page_size;
      editor.app.apply_dialog_result(editor.host, DialogKind::TemplatePdf, 0, dir / name);
      editor.frames();
      EXPECT_EQ(editor.app.doc.project, before);
      EXPECT_EQ(editor.app.doc.revision, revision);
      EXPECT_EQ(editor.app.template_page_size, page_size);
      EXPECT_EQ(editor.app.template_pages, had_template ? 1u : 0u);
      ASSERT_TRUE(editor.app.template_error);
      EXPECT_NE(editor.app.template_error->find(dir / name), std::string::npos) << *editor.app.template_error;
      EXPECT_EQ(editor.app.status, "error: " + *editor.app.template_error);
    }
  }
}

// The data file named by the project is a pipe or a folder: refused before
// anything waits on it. (Its chooser takes neither.)
TEST(HostileData, PipeOrFolderIsTheDataError) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.csv");
  for (const char* name : {"pipe.csv", "folder.csv"}) {
    SCOPED_TRACE(name);
    Project project = app::starter_project();
    project.data.csv_path = dir / name;
    ASSERT_TRUE(model::save_project(project, dir / "job.corv.json"));
    Editor editor(dir / "job.corv.json");
    ASSERT_TRUE(editor.data_read());
    ASSERT_TRUE(editor.app.data_error);
    EXPECT_NE(editor.app.data_error->find(dir / name), std::string::npos) << *editor.app.data_error;
    EXPECT_FALSE(editor.app.dataset);
    editor.frames();
  }
}

// A million rows are read whole and counted, on a worker while the editor
// draws its frames with the earlier data; then it edits and shows the last record.
TEST(HostileData, AMillionRowsAreAllCounted) {
  TempDir dir;
  {
    std::ofstream csv(dir / "million.csv", std::ios::binary);
    csv << "Name,City\n";
    for (int i = 1; i <= 1'000'000; ++i) csv << "Person " << i << ",Town " << i % 977 << '\n';
  }
  Editor editor;
  editor.app.sidebar_tab = SidebarTab::Data;
  editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "million.csv");
  ASSERT_TRUE(editor.app.data_reading);
  editor.frame();
  ASSERT_TRUE(editor.data_read(patience_for_heavy_work));
  ASSERT_TRUE(editor.app.dataset) << editor.app.data_error.value_or("");
  EXPECT_EQ(editor.app.dataset->records.size(), 1'000'000u);
  EXPECT_EQ(app::data_summary(editor.app.dataset->records.size(), editor.app.dataset->headers.size(),
                              editor.app.dataset->encoding),
            "1000000 rows \u00b7 2 columns \u00b7 UTF-8");
  editor.edit_project();
  editor.app.record = 999'999;
  ASSERT_TRUE(editor.proof_settled(patience_for_heavy_work));
  EXPECT_FALSE(editor.app.proof.error) << *editor.app.proof.error;
}

// A block's font chosen through "file…" is not a font: the block keeps the
// choice (it can be undone), and the proof says why it cannot be drawn. (A
// pipe or device is not taken as a font file at all.)
TEST(HostileFont, NotAFontFileIsTheProofsError) {
  TempDir dir;
  write_file(dir / "fake.ttf", "this is a letter, not a font\n");
  write_file(dir / "cut.ttf", std::string("\0\1\0\0\0\x0c", 6));
  for (const char* name : {"fake.ttf", "cut.ttf"}) {
    SCOPED_TRACE(name);
    Editor editor;
    ASSERT_TRUE(editor.proof_settled());
    editor.app.apply_dialog_result(editor.host, DialogKind::FontFile, 0, dir / name);
    ASSERT_TRUE(editor.proof_settled());
    ASSERT_TRUE(editor.app.proof.error);
    EXPECT_NE(editor.app.proof.error->find(dir / name), std::string::npos) << *editor.app.proof.error;
    EXPECT_TRUE(editor.app.doc.modified());
    editor.app.undo();
    ASSERT_TRUE(editor.proof_settled());
    EXPECT_FALSE(editor.app.proof.error) << *editor.app.proof.error;
  }
}

// Points XDG_DATA_HOME at a test's own folder, and puts the old value back.
class DataHome {
public:
  explicit DataHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~DataHome() { old_ ? ::setenv("XDG_DATA_HOME", old_->c_str(), 1) : ::unsetenv("XDG_DATA_HOME"); }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

private:
  std::optional<std::string> old_;
};

std::string big_endian(std::uint64_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char((value >> shift) & 0xff);
  return out;
}

// A swatch file's colour entry: type 1, body length, name length in UTF-16
// units with the terminator, the name, the model, one float, type "normal".
std::string grey_entry(std::uint32_t body_length, std::uint16_t name_units) {
  const std::string body = big_endian(name_units, 2) + std::string("\0K\0\0", 4) + "Gray" + big_endian(0, 4) +
                           big_endian(2, 2);
  return big_endian(1, 2) + big_endian(body_length, 4) + body;
}

std::string swatch_file(std::uint32_t count, const std::string& entries) {
  return "ASEF" + big_endian(1, 2) + big_endian(0, 2) + big_endian(count, 4) + entries;
}

// An imported swatch file whose count or lengths run far past its end adds
// nothing: a length past the end fails the read, a count past it ends it, a
// name too long for its entry skips the entry. The library file stays as it was.
TEST(HostileSwatches, LyingLengthsAddNothing) {
  TempDir dir;
  DataHome home(dir / "data");
  const std::string honest = swatch_file(1, grey_entry(16, 2));
  struct Case {
    const char* name;
    std::string bytes;
    std::string status;  // after the path
  };
  const Case cases[] = {
      {"count", swatch_file(0xFFFFFFFF, grey_entry(16, 2)), "read 1 swatch(es), 0 new"},
      {"entry-length", swatch_file(1, grey_entry(0xFFFFFFF0, 2)), "could not read {}: truncated"},
      {"name-length", swatch_file(1, grey_entry(16, 0xFFFF)), "read 0 swatch(es), 0 new"},
      {"cut-short", honest.substr(0, honest.size() - 5), "could not read {}: truncated"},
  };
  Editor editor;
  write_file(dir / "honest.ase", honest);
  editor.app.import_swatches(dir / "honest.ase");
  ASSERT_EQ(editor.app.status, "read 1 swatch(es), 1 new");
  const auto swatches = editor.app.swatches;
  const std::string library = read_file(dir / "data/corvane/swatches.ase");
  ASSERT_FALSE(library.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".ase");
    write_file(path, c.bytes);
    editor.app.import_swatches(path);
    EXPECT_EQ(editor.app.status, fmt::format(c.status, {path}));
    EXPECT_EQ(editor.app.swatches, swatches);
    EXPECT_EQ(read_file(dir / "data/corvane/swatches.ase"), library);
    editor.frames();
  }
}

// The disk takes no more bytes: a file-size limit stands in for a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit old_limit_{};
  sighandler_t old_handler_{};
};

TEST(FullDisk, SaveKeepsTheOldFileAndTheEdits) {
  TempDir dir;
  const std::string path = dir / "job.corv.json";
  ASSERT_TRUE(model::save_project(app::starter_project(), path));
  const std::string saved = read_file(path);
  Editor editor(path);
  editor.app.commit([](Project& p) {
    for (int i = 0; i < 20; ++i) p.blocks.push_back(p.blocks.front());
  });
  const Project edited = editor.app.doc.project;
  {
    FileSizeLimit limit(saved.size());
    editor.key(GLFW_KEY_S, platform::ModCtrl);
  }
  EXPECT_TRUE(editor.app.status.starts_with("error: ")) << editor.app.status;
  EXPECT_NE(editor.app.status.find("File too large"), std::string::npos) << editor.app.status;
  EXPECT_EQ(read_file(path), saved);
  EXPECT_TRUE(editor.app.doc.modified());
  EXPECT_EQ(editor.app.doc.project, edited);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // With room again the same save goes through.
  editor.key(GLFW_KEY_S, platform::ModCtrl);
  EXPECT_FALSE(editor.app.doc.modified()) << editor.app.status;
  EXPECT_GT(read_file(path).size(), saved.size());
}

}  // namespace
}  // namespace corvane
