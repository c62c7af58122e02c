// What a job does with output paths that point at something it must not
// replace, with what killed exports left behind, and with project texts that
// would break its messages.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <utility>

#include "core/job/job.hpp"
#include "tests/child_process.hpp"
#include "tests/device_node.hpp"
#include "tests/held_file.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pdf_builder.hpp"
#include "tests/scoped_env.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::ScratchDir;

// Two cards of the same name; the font is a copy in the job's folder, so
// that the job has a font file of its own to protect.
Project project_in(const ScratchDir& dir) {
  fs::copy_file(test::dejavu_sans, dir / "font.ttf");
  Block block = testing::text_block("t", "{{name}}");
  block.font = FontRef{FontRef::File{dir / "font.ttf", 0}};
  return testing::card_project(dir, testing::names_csv(2), {block});
}

// Twelve cards a sheet: 13 records make two sheets, written as out_001.pdf
// and out_002.pdf.
void two_files(const ScratchDir& dir, Project& project) {
  testing::write_bytes(*project.data.csv_path, testing::names_csv(13));
  project.output.batch = Batch{1, BatchBy::Sheets};
  project.output.path = dir / "out.pdf";
}

// A batch of two files into pics/x.png: each of `records` cards shows the
// picture pics/good.png but the last, which shows pics/x_001.png, the first
// file's name. Twelve cards fill the first file.
void last_card_shows_the_first_files_name(const ScratchDir& dir, Project& project, int records) {
  two_files(dir, project);
  fs::create_directory(dir / "pics");
  testing::write_picture(dir / "pics/good.png", testing::solid_png(4, 4, {0, 128, 255}));
  testing::write_picture(dir / "pics/x_001.png", testing::solid_png(4, 4, {255, 0, 0}));
  std::string csv = "name,pic\n";
  for (int i = 1; i <= records; ++i) csv += "n" + std::to_string(i) + (i < records ? ",good\n" : ",x_001\n");
  testing::write_bytes(*project.data.csv_path, csv);
  Block photo = testing::text_block("photo", "{{pic}}");
  photo.image = ImageRef{};
  photo.image->folder = dir / "pics";
  project.blocks.push_back(photo);
  project.output.path = dir / "pics/x.png";
}

// The job's installed fonts are those of the folder "fonts" in its folder:
// fontconfig is pointed at a configuration that names that folder alone.
testing::ScopedEnv installed_fonts_in(const ScratchDir& dir) {
  fs::create_directory(dir / "fonts");
  testing::write_bytes(dir / "fonts.conf", "<fontconfig><dir>" + (dir / "fonts") + "</dir></fontconfig>\n");
  return testing::ScopedEnv("FONTCONFIG_FILE", dir / "fonts.conf");
}

// DejaVu Sans among the installed fonts, which every block finds by its
// family name.
void font_by_family(const ScratchDir& dir, Project& project) {
  fs::copy_file(test::dejavu_sans, dir / "fonts/DejaVuSans.ttf");
  for (Block& block : project.blocks) block.font = FontRef{FontRef::Family{"DejaVu Sans"}};
}

// A block that shows the picture pics/photo.png.
void show_picture(const ScratchDir& dir, Project& project) {
  fs::create_directory(dir / "pics");
  testing::write_picture(dir / "pics/photo.png", testing::solid_png(4, 4, {0, 128, 255}));
  Block photo = testing::text_block("photo", "photo");
  photo.image = ImageRef{};
  photo.image->folder = dir / "pics";
  project.blocks.push_back(photo);
}

// Moves a file of the job's folder into the folder "real" and leaves a link
// to it in its place: the job names the file through the link.
void move_behind_link(const ScratchDir& dir, const std::string& name) {
  const fs::path real = dir / ("real/" + name);
  fs::create_directories(real.parent_path());
  fs::rename(dir / name, real);
  fs::create_symlink(real.lexically_relative(fs::path(dir / name).parent_path()), dir / name);
}

// Points the link `link` at `target` in one step, as a rename over it does,
// so that the link is never missing.
void re_point(const fs::path& link, const fs::path& target) {
  const fs::path next = link.string() + ".next";
  fs::create_symlink(target, next);
  fs::rename(next, link);
}

// Points the link that move_behind_link left at a copy of the file in the
// folder "other", as a deploy script switches a release, and leaves out.pdf a
// link to the file it led to: the file the job read.
void re_point_input(const ScratchDir& dir, const std::string& name) {
  const fs::path copy = dir / ("other/" + name);
  fs::create_directories(copy.parent_path());
  fs::copy_file(dir / ("real/" + name), copy);
  re_point(dir / name, copy);
  fs::create_symlink(dir / ("real/" + name), dir / "out.pdf");
}

// Saves the project as the job's project file and reads it back, as the
// driver and the editor do before a job: the job is given the file read.
ProjectFile saved_project_file(const Project& project, const Path& path) {
  EXPECT_TRUE(model::save_project(project, path).ok());
  const Result<model::OpenedProject> opened = model::open_project_file(path);
  EXPECT_TRUE(opened.ok()) << opened.error().text();
  return ProjectFile{path, opened ? opened->file : files::FileId{}};
}

// A template of one page of 200 × 100 pt.
void write_template(const std::string& path) {
  testing::PdfBuilder builder;
  builder.add_page("0 0 1 rg 0 0 200 100 re f", testing::dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})}}));
  testing::write_bytes(path, builder.bytes());
}

// Every file and folder under `dir` with the size and a hash of its bytes
// (a folder's are empty), links read as links.
std::map<std::string, std::string> contents(const ScratchDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().lexically_relative(dir.path()).string();
    if (entry.is_symlink()) {
      found[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const std::string bytes = testing::read_file(entry.path());
      found[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
    } else {
      found[name] = "";
    }
  }
  return found;
}

// `text` with the scratch folder's path for every "{dir}".
std::string with_folder(std::string text, const ScratchDir& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, dir.path().string());
  }
  return text;
}

TEST(JobHostileOutputs, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&, Project&, RenderOptions&)> arrange;
    std::string input;         // what the input is to the job
    std::string named = "";    // the output path named, in the job's folder; empty: the configured one
  };
  const Case cases[] = {
      {"the data file", [](const ScratchDir& dir, Project& p, RenderOptions&) { p.output.path = dir / "data.csv"; },
       "data file"},
      {"the data file spelt otherwise",
       [](const ScratchDir& dir, Project& p, RenderOptions&) { p.output.path = dir.path().string() + "//./data.csv"; },
       "data file"},
      {"a link to the data file",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         fs::create_symlink("data.csv", dir / "link.pdf");
         p.output.path = dir / "link.pdf";
       },
       "data file"},
      {"a hard link to the data file",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         fs::create_hard_link(dir / "data.csv", dir / "hard.pdf");
         p.output.path = dir / "hard.pdf";
       },
       "data file"},
      {"the template",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         write_template(dir / "template.pdf");
         p.template_ = TemplateRef{};
         p.template_->path = dir / "template.pdf";
         p.output.path = dir / "template.pdf";
       },
       "template"},
      {"the project file",
       [](const ScratchDir& dir, Project& p, RenderOptions& options) {
         options.project_file = saved_project_file(p, dir / "job.corv.json");
         p.output.path = dir / "job.corv.json";
       },
       "project file"},
      {"a block's font file",
       [](const ScratchDir& dir, Project& p, RenderOptions&) { p.output.path = dir / "font.ttf"; }, "font file"},
      {"a font found by its family name",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         font_by_family(dir, p);
         p.output.path = dir / "fonts/DejaVuSans.ttf";
       },
       "font file"},
      {"a face a style of the text finds by family name",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         font_by_family(dir, p);
         fs::copy_file(test::dejavu_sans_bold, dir / "fonts/DejaVuSans-Bold.ttf");
         p.blocks[0].text = "[b]{{name}}[/b]";
         p.output.path = dir / "fonts/DejaVuSans-Bold.ttf";
       },
       "font file"},
      {"the fallback font",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         fs::copy_file(test::dejavu_sans, dir / "fonts/DejaVuSans.ttf");
         p.output.path = dir / "fonts/DejaVuSans.ttf";
       },
       "font file"},
      {"the data file, named through a link",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         move_behind_link(dir, "data.csv");
         p.output.path = dir / "real/data.csv";
       },
       "data file"},
      {"the template, named through a link",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         write_template(dir / "template.pdf");
         move_behind_link(dir, "template.pdf");
         p.template_ = TemplateRef{};
         p.template_->path = dir / "template.pdf";
         p.output.path = dir / "real/template.pdf";
       },
       "template"},
      {"the project file, named through a link",
       [](const ScratchDir& dir, Project& p, RenderOptions& options) {
         ASSERT_TRUE(model::save_project(p, dir / "job.corv.json").ok());
         move_behind_link(dir, "job.corv.json");
         options.project_file = saved_project_file(p, dir / "job.corv.json");
         p.output.path = dir / "real/job.corv.json";
       },
       "project file"},
      {"a block's font file, named through a link",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         move_behind_link(dir, "font.ttf");
         p.output.path = dir / "real/font.ttf";
       },
       "font file"},
      {"a font found by its family name, through a link",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         font_by_family(dir, p);
         move_behind_link(dir, "fonts/DejaVuSans.ttf");
         p.output.path = dir / "real/fonts/DejaVuSans.ttf";
       },
       "font file"},
      {"a picture, named through a link",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         show_picture(dir, p);
         move_behind_link(dir, "pics/photo.png");
         p.output.path = dir / "real/pics/photo.png";
       },
       "picture"},
      {"the name of the second file of a batch",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         two_files(dir, p);
         fs::rename(*p.data.csv_path, dir / "out_002.pdf");
         p.data.csv_path = dir / "out_002.pdf";
       },
       "data file", "out_002.pdf"},
      {"a picture",
       [](const ScratchDir& dir, Project& p, RenderOptions&) {
         show_picture(dir, p);
         p.output.path = dir / "pics/photo.png";
       },
       "picture"},
      {"a picture of the second file of a batch, as the first file's name",
       [](const ScratchDir& dir, Project& p, RenderOptions&) { last_card_shows_the_first_files_name(dir, p, 13); },
       "picture", "pics/x_001.png"},
      {"a picture of the second file of a batch in a later cell than its first, as the first file's name",
       [](const ScratchDir& dir, Project& p, RenderOptions&) { last_card_shows_the_first_files_name(dir, p, 14); },
       "picture", "pics/x_001.png"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Project project = project_in(dir);
    const testing::ScopedEnv installed = installed_fonts_in(dir);
    RenderOptions options;
    c.arrange(dir, project, options);
    const auto before = contents(dir);
    const std::string text = testing::error_text(job::render(project, options));
    const std::string output = c.named.empty() ? project.output.path : dir / c.named;
    EXPECT_THAT(text, StartsWith("the output " + output + " would overwrite the job's " + c.input + " ")) << c.what;
    EXPECT_THAT(text, EndsWith("; choose another output path")) << c.what;
    EXPECT_EQ(contents(dir), before) << c.what << ": nothing written, nothing replaced";
  }
}

bool is_pdf(const std::string& path) { return testing::read_file(path).starts_with("%PDF-"); }

// A socket bound at `path`, which stays after the descriptor is closed.
void bind_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(fd);
}

// The second output file's name, out_002.pdf, holds what each row puts
// there, or a folder on the way to the output files does, or the first
// file's name leads to the file the second's does.
TEST(JobHostileOutputs, WhatStandsAtTheOutputPath) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> arrange;
    // Empty: the job writes through to `file`; one that begins with ": "
    // follows "i/o error on" and the output refused. "{dir}" stands for the
    // folder.
    std::string message;
    std::string file;
    std::string output = "out.pdf";       // the output path, in the folder
    std::string at = "out_002.pdf";       // where what the row puts stands, which stays
    std::string refused = "out_002.pdf";  // the output file refused
  };
  const std::string lead_to_one_file =
      "the outputs {dir}/out_001.pdf and {dir}/out_002.pdf lead to one file; choose another output path";
  const Case cases[] = {
      {"a link to a file",
       [](const ScratchDir& dir) {
         fs::create_directory(dir / "real");
         testing::write_bytes(dir / "real/old.pdf", "old");
         fs::create_symlink("real/old.pdf", dir / "out_002.pdf");
       },
       "", "real/old.pdf"},
      {"a chain of links, the last to a new name",
       [](const ScratchDir& dir) {
         fs::create_directory(dir / "real");
         fs::create_symlink(dir / "real/new.pdf", dir / "middle.pdf");
         fs::create_symlink("middle.pdf", dir / "out_002.pdf");
       },
       "", "real/new.pdf"},
      {"a named pipe", [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo((dir / "out_002.pdf").c_str(), 0600), 0); },
       ": a named pipe is there, not a regular file", ""},
      {"a socket", [](const ScratchDir& dir) { bind_socket(dir / "out_002.pdf"); },
       ": a socket is there, not a regular file", ""},
      {"a folder", [](const ScratchDir& dir) { fs::create_directory(dir / "out_002.pdf"); },
       ": a folder is there, not a regular file", ""},
      {"a loop of links",
       [](const ScratchDir& dir) {
         fs::create_symlink("loop.pdf", dir / "out_002.pdf");
         fs::create_symlink("out_002.pdf", dir / "loop.pdf");
       },
       ": a loop of links is there, not a regular file", ""},
      {"a link to a folder",
       [](const ScratchDir& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub", dir / "out_002.pdf");
       },
       ": it leads to {dir}/sub, a folder, not a regular file", ""},
      {"a link to a named pipe",
       [](const ScratchDir& dir) {
         ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", dir / "out_002.pdf");
       },
       ": it leads to {dir}/pipe, a named pipe, not a regular file", ""},
      {"a file where a folder is on the path", [](const ScratchDir& dir) { testing::write_bytes(dir / "sub", "x"); },
       ": {dir}/sub on its path is a file, not a folder", "", "sub/deeper/out.pdf", "sub",
       "sub/deeper/out_001.pdf"},
      {"a loop of links where a folder is on the path",
       [](const ScratchDir& dir) {
         fs::create_symlink("loop", dir / "sub");
         fs::create_symlink("sub", dir / "loop");
       },
       ": {dir}/sub on its path is a loop of links, not a folder", "", "sub/out.pdf", "sub", "sub/out_001.pdf"},
      {"a link to a file where a folder is on the path",
       [](const ScratchDir& dir) {
         testing::write_bytes(dir / "plain", "x");
         fs::create_symlink("plain", dir / "sub");
       },
       ": {dir}/sub on its path leads to {dir}/plain, a file, not a folder", "", "sub/out.pdf", "sub",
       "sub/out_001.pdf"},
      {"the first file's name a link to the second's, where nothing is yet",
       [](const ScratchDir& dir) { fs::create_symlink("out_002.pdf", dir / "out_001.pdf"); }, lead_to_one_file, "",
       "out.pdf", "out_001.pdf"},
      {"the first file's name a link to the second's through a link to their folder",
       [](const ScratchDir& dir) {
         fs::create_symlink(".", dir / "here");
         fs::create_symlink("here/out_002.pdf", dir / "out_001.pdf");
       },
       lead_to_one_file, "", "out.pdf", "out_001.pdf"},
      {"both names links to one file",
       [](const ScratchDir& dir) {
         testing::write_bytes(dir / "shared.pdf", "old");
         fs::create_symlink("shared.pdf", dir / "out_001.pdf");
         fs::create_symlink("shared.pdf", dir / "out_002.pdf");
       },
       lead_to_one_file, ""},
      {"both names links to one new name",
       [](const ScratchDir& dir) {
         fs::create_symlink("shared.pdf", dir / "out_001.pdf");
         fs::create_symlink("shared.pdf", dir / "out_002.pdf");
       },
       lead_to_one_file, ""},
      {"both names links to one new name in a folder not made yet",
       [](const ScratchDir& dir) {
         fs::create_symlink("new/shared.pdf", dir / "out_001.pdf");
         fs::create_symlink("new/./shared.pdf", dir / "out_002.pdf");
       },
       lead_to_one_file, ""},
      {"both names hard links to one file",
       [](const ScratchDir& dir) {
         testing::write_bytes(dir / "out_002.pdf", "old");
         fs::create_hard_link(dir / "out_002.pdf", dir / "out_001.pdf");
       },
       lead_to_one_file, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Project project = project_in(dir);
    two_files(dir, project);
    project.output.path = dir / c.output;
    c.arrange(dir);
    const auto listed = contents(dir);
    const std::string stands = dir / c.at;
    struct stat before {};
    ASSERT_EQ(::lstat(stands.c_str(), &before), 0) << c.what;
    const Result<RenderReport> result = job::render(project, {});
    struct stat after {};
    ASSERT_EQ(::lstat(stands.c_str(), &after), 0) << c.what << ": what stood there stays";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.what;
    if (c.message.empty()) {
      ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().text();
      EXPECT_TRUE(is_pdf(dir / c.file)) << c.what;
      EXPECT_TRUE(is_pdf(dir / "out_001.pdf")) << c.what;
      continue;
    }
    const std::string message = with_folder(c.message, dir);
    const std::string refused = message.starts_with(": ") ? "i/o error on " + (dir / c.refused) : "";
    EXPECT_EQ(testing::error_text(result), refused + message) << c.what;
    EXPECT_EQ(contents(dir), listed) << c.what << ": refused before anything is written";
  }
}

constexpr uid_t nobody = 65534;

// A child run by a user whose permissions hold: as root, whose do not, by
// nobody.
const testing::ChildOptions unprivileged{.as = testing::RunAs{nobody, nobody, {}}};

// A child task is given a project as its text.
std::string text_of(const Project& project) { return project.serialize().value(); }

// The text of the error of the export of the project args[0].
const testing::ChildTask export_project("JobHostileOutputs.export_project", [](const testing::ChildArgs& args) {
  const Result<Project> project = Project::deserialize(args[0]);
  std::cout << (project ? testing::error_text(job::render(*project, {})) : project.error().text());
  return 0;
});

// The text of the job's error, the job run by a user whose permissions hold.
// None when root may become no other user here.
std::optional<std::string> error_as_unprivileged(const Project& project) {
  const testing::ChildEnd ended = testing::run_child(export_project, {text_of(project)}, unprivileged);
  if (ended.exited_with(testing::could_not_become_user)) return std::nullopt;
  return ended.out;
}

// A folder on the way to the output file that the job may not open, or not
// write in, is named. Root's permissions do not hold: run as root, the job
// runs as nobody.
TEST(JobHostileOutputs, AFolderOnTheOutputPathThatMayNotBeOpenedOrWrittenIn) {
  struct Case {
    const char* what;
    mode_t mode;  // of the folder sub
    std::string output;
    std::string message;  // "{dir}" stands for the folder
  };
  const Case cases[] = {
      {"a folder that may not be written in", 0555, "sub/out.pdf",
       "i/o error on {dir}/sub/out.pdf: the folder {dir}/sub may not be written in"},
      {"a folder in which a missing one is to be made", 0555, "sub/new/out.pdf",
       "i/o error on {dir}/sub/new/out.pdf: the folder {dir}/sub may not be written in"},
      {"a folder that may not be opened", 0666, "sub/out.pdf",
       "i/o error on {dir}/sub/out.pdf: the folder {dir}/sub may not be opened"},
      {"a folder that may not be opened, further up the path", 0666, "sub/deeper/out.pdf",
       "i/o error on {dir}/sub/deeper/out.pdf: the folder {dir}/sub may not be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Project project = project_in(dir);
    project.output.path = dir / c.output;
    fs::create_directories(dir / "sub/deeper");
    // What the job reads, its own user may read.
    for (const std::string& path : {dir.path().string(), dir / "sub", dir / "sub/deeper"}) {
      ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    for (const std::string& path : {dir / "data.csv", dir / "font.ttf"}) ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "sub").c_str(), c.mode), 0);
    const std::optional<std::string> text = error_as_unprivileged(project);
    ASSERT_EQ(::chmod((dir / "sub").c_str(), 0755), 0);
    if (!text) GTEST_SKIP() << "root's permissions do not hold, and root may not become another user here";
    const std::string message = with_folder(c.message, dir);
    EXPECT_EQ(*text, message);
    EXPECT_FALSE(fs::exists(dir / c.output)) << "written";
  }
}

// Three files of a batch, b_001.pdf to b_003.pdf, of twelve cards, twelve
// and one: every card shows the picture pics/logo.png, the first card of the
// second file alone pics/next.png, and the last card alone pics/late.png.
void three_files_showing_pictures(const ScratchDir& dir, Project& project) {
  fs::create_directory(dir / "pics");
  testing::write_picture(dir / "pics/logo.png", testing::solid_png(4, 4, {0, 128, 255}));
  testing::write_picture(dir / "pics/next.png", testing::solid_png(4, 4, {0, 255, 0}));
  testing::write_picture(dir / "pics/late.png", testing::solid_png(4, 4, {255, 0, 0}));
  std::string csv = "name,pic\n";
  for (int i = 1; i <= 25; ++i) {
    csv += 'n';
    csv += std::to_string(i);
    csv += i == 13 ? ",next\n" : i == 25 ? ",late\n" : ",\n";
  }
  testing::write_bytes(*project.data.csv_path, csv);
  for (const auto& [id, text] : {std::pair("logo", "logo"), std::pair("pic", "{{pic}}")}) {
    Block picture = testing::text_block(id, text);
    picture.image = ImageRef{};
    picture.image->folder = dir / "pics";
    project.blocks.push_back(picture);
  }
  project.output.batch = Batch{1, BatchBy::Sheets};
  project.output.path = dir / "b.pdf";
}

// The same, with the files of an earlier run of the job at its output paths,
// as where a job is exported again.
void three_files_over_an_earlier_run(const ScratchDir& dir, Project& project) {
  three_files_showing_pictures(dir, project);
  const Result<RenderReport> earlier = job::render(project, {});
  ASSERT_TRUE(earlier.ok()) << earlier.error().text();
}

// What stands at the output path is looked at again as the file is opened and
// just before it is put in place: one put there while the job ran (here by its
// progress callback, which runs on the job's thread) is met as one found at
// the start, one of the job's inputs is refused as at the start, and the
// refused file's temporary is removed. The measuring comes after the checks
// of the start and before the file is opened, the drawing after the opening.
// With a batch, a picture an earlier file showed, or a later one shows, and a
// file the job wrote, are refused whichever output path they are put at.
TEST(JobHostileOutputs, WhatIsPutAtTheOutputPathWhileTheJobRuns) {
  struct Case {
    const char* what;
    std::string_view stage;  // its first report puts it there
    std::function<void(const ScratchDir&)> put;
    mode_t kind;          // of what was put there, which stays
    std::string message;  // empty: the job writes through to `file`; "{dir}" stands for the folder
    std::string file;     // written through to, or, with a message, left as it was
    bool at_opening = false;  // refused as the file is opened: nothing is drawn
    std::function<void(const ScratchDir&, Project&)> arrange = {};  // what the job starts with, when given
    bool needs_device = false;  // puts a link to `device`
    bool once_done = false;     // at the stage's report that all is done, not its first
    std::string at = "out.pdf";  // the output path it is put at, in the folder
  };
  const auto link_to = [](const char* name) {
    return [name](const ScratchDir& dir) { fs::create_symlink(name, dir / "out.pdf"); };
  };
  // Should the refusal of devices break, the job replaces this node, not the
  // machine's /dev/null.
  const ScratchDir devices;
  const testing::DeviceNode device = testing::device_node(devices.path());
  const std::string leads_to_device = "i/o error on {dir}/out.pdf: it leads to " + device.path +
                                      ", a device, not a regular file";
  const std::string overwrite = "the output {dir}/out.pdf would overwrite the job's ";
  // The picture pics/`name`.png, which the file written to `output` or a
  // later one shows, moved to `output` at the first report of `stage` (the
  // last of the first file, once done): found by its name nowhere then.
  const auto picture_moved = [](const char* what, std::string_view stage, const std::string& name,
                                const std::string& output,
                                const std::function<void(const ScratchDir&, Project&)>& arrange,
                                bool once_done = false) {
    return Case{.what = what,
                .stage = stage,
                .put = [=](const ScratchDir& dir) { fs::rename(dir / ("pics/" + name + ".png"), dir / output); },
                .kind = S_IFREG,
                .message = "the output {dir}/" + output +
                           " would overwrite a file put there while the job ran, which may be the job's picture " +
                           name + " in {dir}/pics, not found there now; choose another output path",
                .file = output,
                .arrange = arrange,
                .once_done = once_done,
                .at = output};
  };
  const Case cases[] = {
      {"a named pipe", "drawing",
       [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo((dir / "out.pdf").c_str(), 0600), 0); }, S_IFIFO,
       "i/o error on {dir}/out.pdf: a named pipe is there, not a regular file", ""},
      {.what = "a link to a device",
       .stage = "writing",
       .put = link_to(device.path.c_str()),
       .kind = S_IFLNK,
       .message = leads_to_device,
       .file = "",
       .needs_device = true},
      {"a folder", "writing", [](const ScratchDir& dir) { fs::create_directory(dir / "out.pdf"); }, S_IFDIR,
       "i/o error on {dir}/out.pdf: a folder is there, not a regular file", ""},
      {"a loop of links", "drawing",
       [](const ScratchDir& dir) {
         fs::create_symlink("loop.pdf", dir / "out.pdf");
         fs::create_symlink("out.pdf", dir / "loop.pdf");
       },
       S_IFLNK, "i/o error on {dir}/out.pdf: a loop of links is there, not a regular file", ""},
      {"a link to a new file", "drawing",
       [](const ScratchDir& dir) {
         fs::create_directory(dir / "real");
         fs::create_symlink("real/new.pdf", dir / "out.pdf");
       },
       S_IFLNK, "", "real/new.pdf"},
      {"a link to an existing file", "drawing",
       [](const ScratchDir& dir) {
         testing::write_bytes(dir / "old.pdf", "old");
         fs::create_symlink("old.pdf", dir / "out.pdf");
       },
       S_IFLNK, "i/o error on {dir}/out.pdf: it leads to {dir}/old.pdf now, where it did not lead when the job began",
       "old.pdf"},
      {"a link to the data file, once the file is open", "drawing", link_to("data.csv"), S_IFLNK,
       overwrite + "data file {dir}/data.csv; choose another output path", "data.csv"},
      {"a hard link to the data file, once the file is open", "drawing",
       [](const ScratchDir& dir) { fs::create_hard_link(dir / "data.csv", dir / "out.pdf"); }, S_IFREG,
       overwrite + "data file {dir}/data.csv; choose another output path", "data.csv"},
      {"a link to the data file, before the file is opened", "measuring", link_to("data.csv"), S_IFLNK,
       overwrite + "data file {dir}/data.csv; choose another output path", "data.csv", true},
      {"a link to the project file, before the file is opened", "measuring", link_to("job.corv.json"), S_IFLNK,
       overwrite + "project file {dir}/job.corv.json; choose another output path", "job.corv.json",
       true},
      {"a hard link to the font file, before the file is opened", "measuring",
       [](const ScratchDir& dir) { fs::create_hard_link(dir / "font.ttf", dir / "out.pdf"); }, S_IFREG,
       overwrite + "font file {dir}/font.ttf; choose another output path", "font.ttf", true},
      {"a link re-pointed to a font found by its family name, before the file is opened", "measuring",
       [](const ScratchDir& dir) {
         fs::remove(dir / "out.pdf");
         fs::create_symlink("fonts/DejaVuSans.ttf", dir / "out.pdf");
       },
       S_IFLNK, overwrite + "font file {dir}/fonts/DejaVuSans.ttf; choose another output path",
       "fonts/DejaVuSans.ttf", true,
       [](const ScratchDir& dir, Project& p) {
         font_by_family(dir, p);
         fs::create_directory(dir / "real");
         fs::create_symlink("real/new.pdf", dir / "out.pdf");
       }},
      {"a hard link to a font found by its family name, once the file is open", "drawing",
       [](const ScratchDir& dir) { fs::create_hard_link(dir / "fonts/DejaVuSans.ttf", dir / "out.pdf"); }, S_IFREG,
       overwrite + "font file {dir}/fonts/DejaVuSans.ttf; choose another output path", "fonts/DejaVuSans.ttf", false,
       font_by_family},
      {"a link to a picture, before the file is opened", "measuring", link_to("pics/photo.png"), S_IFLNK,
       overwrite + "picture {dir}/pics/photo.png; choose another output path", "pics/photo.png", true, show_picture},
      {"a hard link to a picture, once the file is open", "drawing",
       [](const ScratchDir& dir) { fs::create_hard_link(dir / "pics/photo.png", dir / "out.pdf"); }, S_IFREG,
       overwrite + "picture {dir}/pics/photo.png; choose another output path", "pics/photo.png", false,
       show_picture},
      {"a link on the project file's path re-pointed before the job, the output a link to the file read", "reading",
       [](const ScratchDir& dir) { re_point_input(dir, "job.corv.json"); }, S_IFLNK,
       overwrite + "project file {dir}/job.corv.json; choose another output path", "real/job.corv.json", true,
       [](const ScratchDir& dir, Project&) {
         fs::create_directory(dir / "real");
         fs::create_symlink("real/job.corv.json", dir / "job.corv.json");
       }},
      {"a link on the data file's path re-pointed after it was read, the output a link to the file read",
       "measuring", [](const ScratchDir& dir) { re_point_input(dir, "data.csv"); }, S_IFLNK,
       overwrite + "data file {dir}/data.csv; choose another output path", "real/data.csv", true,
       [](const ScratchDir& dir, Project&) { move_behind_link(dir, "data.csv"); }},
      {.what = "a link on the data file's path re-pointed as it is read to its end, the output a link to the file read",
       .stage = "reading",
       .put = [](const ScratchDir& dir) { re_point_input(dir, "data.csv"); },
       .kind = S_IFLNK,
       .message = overwrite + "data file {dir}/data.csv; choose another output path",
       .file = "real/data.csv",
       .at_opening = true,
       .arrange = [](const ScratchDir& dir, Project&) { move_behind_link(dir, "data.csv"); },
       .once_done = true},
      {"a link on the template's path re-pointed after it was read, the output a link to the file read",
       "measuring", [](const ScratchDir& dir) { re_point_input(dir, "template.pdf"); }, S_IFLNK,
       overwrite + "template {dir}/template.pdf; choose another output path", "real/template.pdf", true,
       [](const ScratchDir& dir, Project& p) {
         write_template(dir / "template.pdf");
         move_behind_link(dir, "template.pdf");
         p.template_ = TemplateRef{};
         p.template_->path = dir / "template.pdf";
       }},
      {"a link on the font file's path re-pointed after it was read, the output a link to the file read",
       "measuring", [](const ScratchDir& dir) { re_point_input(dir, "font.ttf"); }, S_IFLNK,
       overwrite + "font file {dir}/font.ttf; choose another output path", "real/font.ttf", true,
       [](const ScratchDir& dir, Project&) { move_behind_link(dir, "font.ttf"); }},
      {"a link on a picture's path re-pointed once the file is open, the output a hard link to the file read",
       "drawing",
       [](const ScratchDir& dir) {
         re_point(dir / "pics/photo.png", dir / "other/photo.png");
         fs::create_hard_link(dir / "real/pics/photo.png", dir / "out.pdf");
       },
       S_IFREG, overwrite + "picture {dir}/pics/photo.png; choose another output path", "real/pics/photo.png", false,
       [](const ScratchDir& dir, Project& p) {
         show_picture(dir, p);
         move_behind_link(dir, "pics/photo.png");
         fs::create_directory(dir / "other");
         testing::write_picture(dir / "other/photo.png", testing::solid_png(4, 4, {255, 0, 0}));
       }},
      {"the data file moved away after it was read, to where the output leads", "measuring",
       [](const ScratchDir& dir) { fs::rename(dir / "data.csv", dir / "real/data.csv"); }, S_IFLNK,
       overwrite + "data file {dir}/data.csv; choose another output path", "real/data.csv", true,
       [](const ScratchDir& dir, Project&) {
         fs::create_directory(dir / "real");
         fs::create_symlink("real/data.csv", dir / "out.pdf");
       }},
      {"a picture moved away once the file is open, to where the output leads", "drawing",
       [](const ScratchDir& dir) { fs::rename(dir / "pics/photo.png", dir / "real/photo.png"); }, S_IFLNK,
       overwrite + "picture {dir}/pics/photo.png; choose another output path", "real/photo.png", false,
       [](const ScratchDir& dir, Project& p) {
         show_picture(dir, p);
         fs::create_directory(dir / "real");
         fs::create_symlink("real/photo.png", dir / "out.pdf");
       }},
      {"a named pipe, before the file is opened", "measuring",
       [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo((dir / "out.pdf").c_str(), 0600), 0); }, S_IFIFO,
       "i/o error on {dir}/out.pdf: a named pipe is there, not a regular file", "", true},
      {"a folder, before the file is opened", "measuring",
       [](const ScratchDir& dir) { fs::create_directory(dir / "out.pdf"); }, S_IFDIR,
       "i/o error on {dir}/out.pdf: a folder is there, not a regular file", "", true},
      {.what = "a link to a device, before the file is opened",
       .stage = "measuring",
       .put = link_to(device.path.c_str()),
       .kind = S_IFLNK,
       .message = leads_to_device,
       .file = "",
       .at_opening = true,
       .needs_device = true},
      {.what = "a picture the first file showed moved to the last file's name as the first is drawn",
       .stage = "drawing",
       .put = [](const ScratchDir& dir) { fs::rename(dir / "pics/logo.png", dir / "b_003.pdf"); },
       .kind = S_IFREG,
       .message = "the output {dir}/b_003.pdf would overwrite the job's picture {dir}/pics/logo.png; choose another "
                  "output path",
       .file = "b_003.pdf",
       .arrange = three_files_showing_pictures,
       .at = "b_003.pdf"},
      picture_moved("a picture only the last file shows moved to the first file's name as the first is drawn",
                    "drawing", "late", "b_001.pdf", three_files_showing_pictures),
      picture_moved("a picture only the second file shows moved to the first file's name as the first is drawn",
                    "drawing", "next", "b_001.pdf", three_files_showing_pictures),
      picture_moved("a picture only the last file shows moved over an earlier run's second file as the first is "
                    "drawn",
                    "drawing", "late", "b_002.pdf", three_files_over_an_earlier_run),
      // A file's own picture, moved there before the file looks its pictures
      // up: the file finds it nowhere, and nothing later shows it.
      picture_moved("a picture only the last file shows moved to its name as the job measures", "measuring", "late",
                    "b_003.pdf", three_files_showing_pictures),
      picture_moved("a picture only the second file shows moved to its name as the first file's pictures are "
                    "looked up",
                    "images", "next", "b_002.pdf", three_files_showing_pictures),
      picture_moved("a picture only the second file shows moved to its name once the first is written", "writing",
                    "next", "b_002.pdf", three_files_showing_pictures, true),
      picture_moved("the picture of a single output moved to its name as the job measures", "measuring", "photo",
                    "out.pdf", show_picture),
      {.what = "a hard link to a picture only the last file shows at the first file's name as the first is drawn",
       .stage = "drawing",
       .put = [](const ScratchDir& dir) { fs::create_hard_link(dir / "pics/late.png", dir / "b_001.pdf"); },
       .kind = S_IFREG,
       .message = "the output {dir}/b_001.pdf would overwrite the job's picture {dir}/pics/late.png; choose another "
                  "output path",
       .file = "b_001.pdf",
       .arrange = three_files_showing_pictures,
       .at = "b_001.pdf"},
      {.what = "a link to the first file at the second file's name once the first is written",
       .stage = "writing",
       .put = [](const ScratchDir& dir) { fs::create_symlink("out_001.pdf", dir / "out_002.pdf"); },
       .kind = S_IFLNK,
       .message = "the output {dir}/out_002.pdf would overwrite the job's output file {dir}/out_001.pdf; choose "
                  "another output path",
       .file = "",
       .at_opening = true,
       .arrange = two_files,
       .once_done = true,
       .at = "out_002.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_device && device.path.empty()) {
      testing::skip_row(c.what, device.why_not);
      continue;
    }
    ScratchDir dir;
    Project project = project_in(dir);
    const std::string out = dir / c.at;
    project.output.path = dir / "out.pdf";
    const testing::ScopedEnv installed = installed_fonts_in(dir);
    if (c.arrange) c.arrange(dir, project);
    RenderOptions options;
    options.project_file = saved_project_file(project, dir / "job.corv.json");
    bool put = false;
    bool drawn = false;
    std::map<std::string, std::string> as_put;  // the folder as the row left it
    options.progress = [&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
      drawn = drawn || (put && stage == "drawing");
      if (!put && stage == c.stage && (!c.once_done || (done == total && done > 0))) {
        put = true;
        c.put(dir);
        as_put = contents(dir);
      }
      return true;
    };
    const Result<RenderReport> result = job::render(project, options);
    ASSERT_TRUE(put);
    if (c.at_opening) {
      EXPECT_FALSE(drawn) << "refused only after drawing";
    }
    struct stat after {};
    ASSERT_EQ(::lstat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.kind) << "what was put there stays";
    for (const auto& [name, found] : contents(dir)) {
      EXPECT_THAT(name, Not(StartsWith(".corvane-"))) << "a temporary";
    }
    if (c.message.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().text();
      EXPECT_TRUE(is_pdf(dir / c.file));
      continue;
    }
    std::string message = c.message;
    for (auto at = message.find("{dir}"); at != std::string::npos; at = message.find("{dir}")) {
      message.replace(at, 5, dir.path().string());
    }
    EXPECT_EQ(testing::error_text(result), message);
    if (!c.file.empty()) {
      ASSERT_TRUE(as_put.count(c.file));
      EXPECT_EQ(contents(dir)[c.file], as_put[c.file]) << "written through";
    }
    if (c.kind == S_IFLNK) {
      std::error_code not_a_link;
      EXPECT_FALSE(fs::read_symlink(out, not_a_link).empty()) << "the link stays";
    }
  }
}

// The output is written through a folder link, outdir, which leads to an
// empty folder, real, when the job begins and is re-pointed from the
// progress callback: at the job's own folder, whose data.csv is the output's
// name, at another folder whose data.csv is no input, and back. Whatever
// the link leads to meanwhile, no input changes, the file goes where the
// path leads once it is complete only when that is a new name there, and no
// temporary is left in any of the folders.
TEST(JobHostileOutputs, AFolderLinkOnTheOutputPathRePointedWhileTheJobRuns) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string_view, std::string>> moves;  // at the first report of a stage, to a folder
    std::string message;  // empty: written to `written`; "{dir}" stands for the job's folder
    std::string written = "";
  };
  const std::string overwrite =
      "the output {dir}/outdir/data.csv would overwrite the job's data file {dir}/data.csv; choose another output path";
  const Case cases[] = {
      {"to the job's folder before the file is opened", {{"measuring", "."}}, overwrite},
      {"to the job's folder once the file is open", {{"drawing", "."}}, overwrite},
      {"to the job's folder as the file is written", {{"writing", "."}}, overwrite},
      {"to the job's folder and back", {{"drawing", "."}, {"writing", "real"}}, "", "real/data.csv"},
      {"to the job's folder, back, and there again", {{"drawing", "."}, {"assembling", "real"}, {"writing", "."}},
       overwrite},
      {"to another folder, then to the job's folder", {{"drawing", "other"}, {"writing", "."}}, overwrite},
      {"to an empty folder before the file is opened, then back", {{"measuring", "empty"}, {"drawing", "real"}}, "",
       "real/data.csv"},
      {"to an empty folder once the file is open", {{"drawing", "empty"}}, "", "empty/data.csv"},
      {"to a folder whose file of that name is no input", {{"drawing", "other"}},
       "i/o error on {dir}/outdir/data.csv: it leads to {dir}/other/data.csv now, where it did not lead when the job "
       "began"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Project project = project_in(dir);
    for (const char* folder : {"real", "other", "empty"}) fs::create_directory(dir / folder);
    testing::write_bytes(dir / "other/data.csv", "not an input");
    fs::create_symlink(dir / "real", dir / "outdir");
    project.output.path = dir / "outdir/data.csv";
    RenderOptions options;
    options.project_file = saved_project_file(project, dir / "job.corv.json");
    const auto before = contents(dir);
    std::size_t moved = 0;
    options.progress = [&](std::string_view stage, std::uint64_t, std::uint64_t) {
      if (moved < c.moves.size() && stage == c.moves[moved].first) {
        re_point(dir / "outdir", dir / c.moves[moved].second);
        ++moved;
      }
      return true;
    };
    const Result<RenderReport> result = job::render(project, options);
    EXPECT_EQ(moved, c.moves.size()) << "every move was made";
    const auto after = contents(dir);
    for (const auto& [name, found] : after) {
      EXPECT_THAT(name, Not(HasSubstr(".corvane-"))) << "a temporary";
      if (name != c.written && name != "outdir") {
        EXPECT_EQ(found, before.count(name) ? before.at(name) : "") << name;
      }
    }
    if (c.message.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().text();
      EXPECT_TRUE(is_pdf(dir / c.written));
      continue;
    }
    std::string message = c.message;
    for (auto at = message.find("{dir}"); at != std::string::npos; at = message.find("{dir}")) {
      message.replace(at, 5, dir.path().string());
    }
    EXPECT_EQ(testing::error_text(result), message);
  }
}

// The output path of a job that names no file, or names a folder, is
// refused before anything is written or made, for one file as for a batch,
// whose files would be named after the folder beside it, or made up inside
// it: a folder "new" is missing, "sub" is one, and "link" leads to it. The
// job works in the folder, where the relative paths lead.
TEST(JobHostileOutputs, AnOutputPathThatNamesNoFile) {
  struct Case {
    std::string path;     // "{dir}" stands for the folder
    std::string message;  // empty: the output path names a folder
  };
  const Case cases[] = {
      {"", "no output file is named: the output path is empty"},
      {"{dir}/new/", ""},
      {"{dir}/new/.", ""},
      {"{dir}/new/..", ""},
      {"{dir}/new/./", ""},
      {"{dir}/sub", ""},
      {"{dir}/sub/", ""},
      {"{dir}/link", ""},
      {"{dir}/to-new", ""},
      {".", ""},
      {"sub/", ""},
      {"new/", ""},
  };
  for (const Case& c : cases) {
    for (const bool batch : {false, true}) {
      SCOPED_TRACE("\"" + c.path + (batch ? "\" with a batch" : "\""));
      ScratchDir dir;
      Project project = project_in(dir);
      if (batch) two_files(dir, project);
      fs::create_directory(dir / "sub");
      fs::create_symlink("sub", dir / "link");
      fs::create_symlink("new/", dir / "to-new");
      project.output.path = with_folder(c.path, dir);
      const auto before = contents(dir);
      const std::string message =
          c.message.empty() ? "the output path " + project.output.path + " names a folder; it needs a file name"
                            : c.message;
      const fs::path own = fs::current_path();
      fs::current_path(dir.path());
      const Result<RenderReport> result = job::render(project, {});
      fs::current_path(own);
      EXPECT_EQ(testing::error_text(result), message);
      EXPECT_EQ(contents(dir), before);
    }
  }
}

// The export of the project args[0] under a file-size limit, which kills
// it part-way through writing its output.
const testing::ChildTask export_past_the_size_limit(
    "JobHostileOutputs.export_past_the_size_limit", [](const testing::ChildArgs& args) {
      const Result<Project> project = Project::deserialize(args[0]);
      if (!project) return 1;
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      RenderOptions one_thread;
      one_thread.threads = 1;
      (void)job::render(*project, one_thread);
      return 0;
    });

// Runs the project's export in a child process that the file-size limit
// kills part-way through writing its output.
testing::ChildEnd export_killed_part_way(const Project& project, const testing::ChildOptions& options = {}) {
  return testing::run_child(export_past_the_size_limit, {text_of(project)}, options);
}

// An export killed part-way (here by the file-size limit) leaves its
// temporary beside the output; the next export into that folder removes it
// and every other temporary of an export that no writer holds, whatever
// process id its name gives, and leaves the rest alone: a temporary a writer
// holds, also when no process of its id runs here (its export may run on
// another machine sharing the folder, or in another process namespace).
TEST(JobHostileOutputs, TemporariesOfEndedExportsAreSweptByTheNextExport) {
  ScratchDir dir;
  Project project = project_in(dir);
  fs::create_directory(dir / "out");
  project.output.path = dir / "out/cards.pdf";
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir / "out")) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };

  const testing::ChildEnd killed = export_killed_part_way(project);
  ASSERT_TRUE(killed.killed_by(SIGXFSZ)) << killed.status;
  const std::vector<std::string> left = names();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_THAT(left[0], StartsWith(".corvane-" + std::to_string(killed.process) + "-"));

  const std::string ended = std::to_string(testing::ended_process());
  const testing::HeldFile held(dir / ("out/.corvane-" + ended + "-9.tmp"));
  ASSERT_TRUE(held.held());
  struct Case {
    std::string name;
    bool swept;
  };
  const Case cases[] = {
      {left[0], true},
      {".corvane-" + ended + "-17.tmp", true},
      {".corvane-1-3.tmp", true},  // process 1 runs, but holds no such file
      {".corvane-" + ended + "-9.tmp", false},  // held
      {".corvane-" + ended + "-x.tmp", false},
      {".corvane-" + ended + "-4.part", false},
      {".corvane-save-0badf00d-" + ended + "-1.tmp", false},  // a project save's, which its next save sweeps
      {"notes.tmp", false},
  };
  for (const Case& c : cases) {
    if (!fs::exists(dir / ("out/" + c.name))) testing::write_bytes(dir / ("out/" + c.name), "left");
  }
  fs::create_directory(dir / ("out/.corvane-" + ended + "-5.tmp"));

  ASSERT_TRUE(job::render(project, {}).ok());
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir / ("out/" + c.name)), c.swept) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ("out/.corvane-" + ended + "-5.tmp"))) << "only files are swept";
  EXPECT_TRUE(is_pdf(dir / "out/cards.pdf"));
}

// The names of the temporaries of exports in `folder`.
std::vector<std::string> export_temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".corvane-")) found.push_back(entry.path().filename());
  }
  return found;
}

// The mode of the file at `path`, as octal digits; "none" when nothing is there.
std::string mode_at(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "none";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03o", unsigned(info.st_mode & 07777));
  return digits;
}

// An export killed part-way over an output its user may not read (0000,
// 0200) leaves its temporary of the mode it was made with, its owner's to
// read and write, and the user's next export sweeps it. One that was killed
// after its temporary took the output's mode and before its rename leaves a
// temporary of that mode: the sweep lends its owner the permission to read
// it while it tests its lock, and gives a temporary a writer holds its mode
// back. Root may read any file: run as root, the exports run as nobody.
TEST(JobHostileOutputs, TemporariesOfExportsOverAnOutputItsUserMayNotReadAreSwept) {
  struct Case {
    const char* what;
    mode_t mode;  // of the output replaced
  };
  const Case cases[] = {
      {"an output its user may read and write", 0600},
      {"an output its user may write but not read", 0200},
      {"an output no one may read or write", 0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Project project = project_in(dir);
    fs::create_directory(dir / "out");
    project.output.path = dir / "out/cards.pdf";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "out").c_str(), 0777), 0);
    for (const std::string& path : {dir / "data.csv", dir / "font.ttf"}) ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string output = dir / "out/cards.pdf";
    // The output of the user's, and the temporary a kill of the user's
    // export over it leaves, with the mode it is left with.
    const uid_t user = ::geteuid() == 0 ? nobody : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? nobody : ::getegid();
    testing::write_bytes(output, "old");
    ASSERT_EQ(::chown(output.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(output.c_str(), c.mode), 0);
    const testing::ChildEnd killed = export_killed_part_way(project, unprivileged);
    if (killed.exited_with(testing::could_not_become_user)) {
      GTEST_SKIP() << "root's permissions do not hold, and root may not become another user here";
    }
    ASSERT_TRUE(killed.killed_by(SIGXFSZ)) << killed.status;
    const std::vector<std::string> temporaries = export_temporaries(dir / "out");
    ASSERT_EQ(temporaries.size(), 1u);
    const std::string left = temporaries[0];
    EXPECT_EQ(mode_at(dir / ("out/" + left)), "600") << "the killed export's temporary";

    // Temporaries of the output's mode, as a kill between the mode and the
    // rename leaves one, and as a writer at that step holds one; the user's.
    const std::string ended = std::to_string(testing::ended_process());
    const std::string unheld = dir / ("out/.corvane-" + ended + "-3.tmp");
    const std::string held_name = dir / ("out/.corvane-" + ended + "-9.tmp");
    testing::write_bytes(unheld, "left");
    const testing::HeldFile held(held_name);
    ASSERT_TRUE(held.held());
    for (const std::string& path : {unheld, held_name}) {
      ASSERT_EQ(::chown(path.c_str(), user, gid_t(-1)), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }

    const std::optional<std::string> error = error_as_unprivileged(project);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "(no error)");
    EXPECT_FALSE(fs::exists(dir / ("out/" + left))) << "the killed export's temporary was left";
    EXPECT_FALSE(fs::exists(unheld)) << "a temporary of the output's mode was left";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", unsigned(c.mode));
    EXPECT_EQ(mode_at(held_name), mode) << "the held temporary's mode";
    EXPECT_EQ(mode_at(output), mode) << "the output's mode";
    EXPECT_GT(fs::file_size(output), 3u) << "the output was not written";
  }
}

// Like fork(2), by clone3(2) with the clone flags `flags`; where `pid` is
// given, the child gets that process id in the caller's process namespace
// (a set_tid of one): 0 in the child, its id in the parent, -1 with errno
// set.
pid_t clone_process(std::uint64_t flags, std::optional<pid_t> pid) {
  struct {
    std::uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls, set_tid, set_tid_size;
  } args{};
  pid_t ids[] = {pid.value_or(0)};
  args.flags = flags;
  args.exit_signal = SIGCHLD;
  if (pid) {
    args.set_tid = reinterpret_cast<std::uintptr_t>(ids);
    args.set_tid_size = 1;
  }
  return pid_t(::syscall(SYS_clone3, &args, sizeof args));
}

// The exit statuses of a child that could not make what the test needs.
constexpr int no_namespace = 77;
constexpr int no_chosen_id = 78;

// Runs `work` in a new process namespace, as a process whose id there is
// `pid`: the status it ends with. Only in a child task's process, whose
// forks copy no thread but the caller's.
int in_new_namespace(pid_t pid, const std::function<int()>& work) {
  const auto status_of = [](pid_t child) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  };
  // The namespace's first process, 1 there, makes the one that works.
  const pid_t first = clone_process(CLONE_NEWPID, std::nullopt);
  if (first < 0) return no_namespace;
  if (first == 0) {
    const pid_t worker = clone_process(0, pid);
    if (worker == 0) ::_exit(work());
    ::_exit(worker < 0 ? no_chosen_id : status_of(worker));
  }
  return status_of(first);
}

// The export of the project args[0] in a new process namespace, by a
// process whose id there is args[1]. Once its file is open it writes to the
// descriptor args[2], and waits until the descriptor args[3] reads its end.
const testing::ChildTask export_paused_in_a_new_namespace(
    "JobHostileOutputs.export_paused_in_a_new_namespace", [](const testing::ChildArgs& args) {
      const Result<Project> project = Project::deserialize(args[0]);
      if (!project) return 1;
      const int paused = std::stoi(args[2]);
      const int resume = std::stoi(args[3]);
      return in_new_namespace(pid_t(std::stoi(args[1])), [&] {
        RenderOptions options;
        options.threads = 1;
        options.progress = [&, told = false](std::string_view stage, std::uint64_t, std::uint64_t) mutable {
          if (told || stage != "drawing") return true;
          told = true;
          // Its file is open: it waits until the test lets it go on (or ends).
          char ignored;
          return ::write(paused, "p", 1) == 1 && ::read(resume, &ignored, 1) == 0;
        };
        return job::render(*project, options).ok() ? 0 : 1;
      });
    });

// An export in another process namespace (a sandboxed instance), whose
// process id, given in its temporary's name, is that of no process here,
// writes into the folder another export writes into meanwhile. That export's
// sweep leaves its temporary, which it holds, and both files are written.
TEST(JobHostileOutputs, AnExportInAnotherProcessNamespaceKeepsItsTemporary) {
  ScratchDir dir;
  Project here = project_in(dir);
  fs::create_directory(dir / "out");
  here.output.path = dir / "out/a.pdf";
  Project there = here;
  there.output.path = dir / "out/b.pdf";
  const pid_t unused = testing::ended_process();
  int paused[2];
  int resume[2];
  ASSERT_EQ(::pipe2(paused, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(resume, O_CLOEXEC), 0);
  // Lets the other export go on and waits for its end: when told, and when a
  // check below fails. The child keeps only its own ends of the pipes, so
  // that the test's closing its end of `resume`, or ending, lets it go on.
  struct Other {
    testing::Child child;
    int resume;
    const testing::ChildEnd& finish() {
      if (resume >= 0) ::close(std::exchange(resume, -1));
      return child.finish();
    }
    ~Other() { finish(); }
  } other{testing::Child(export_paused_in_a_new_namespace,
                         {text_of(there), std::to_string(unused), std::to_string(paused[1]), std::to_string(resume[0])},
                         {.kept = {paused[1], resume[0]}}),
          resume[1]};
  ::close(paused[1]);
  ::close(resume[0]);
  char ignored;
  // Ends at once when the child ends without pausing.
  const bool at_work = ::read(paused[0], &ignored, 1) == 1;
  ::close(paused[0]);
  if (!at_work) {
    const testing::ChildEnd& ended = other.finish();
    if (ended.exited_with(no_namespace)) {
      GTEST_SKIP() << "making a process namespace takes privileges this run lacks (CAP_SYS_ADMIN); "
                      "TemporariesOfEndedExportsAreSweptByTheNextExport keeps a held temporary without one";
    }
    if (ended.exited_with(no_chosen_id)) {
      GTEST_SKIP() << "choosing a process id (clone3 with set_tid) is not allowed here; "
                      "TemporariesOfEndedExportsAreSweptByTheNextExport keeps a held temporary without one";
    }
    FAIL() << "the other export ended before it wrote, with status " << ended.status;
  }
  const std::vector<std::string> theirs = export_temporaries(dir / "out");
  ASSERT_EQ(theirs.size(), 1u);
  ASSERT_THAT(theirs[0], StartsWith(".corvane-" + std::to_string(unused) + "-"));

  const Result<RenderReport> written = job::render(here, {});
  ASSERT_TRUE(written.ok()) << written.error().text();
  EXPECT_EQ(export_temporaries(dir / "out"), theirs) << "the other export's temporary was swept";
  const testing::ChildEnd& ended = other.finish();
  EXPECT_TRUE(ended.exited_with(0)) << "the other export failed: " << ended.status;
  EXPECT_TRUE(is_pdf(dir / "out/a.pdf"));
  EXPECT_TRUE(is_pdf(dir / "out/b.pdf"));
  EXPECT_EQ(export_temporaries(dir / "out"), std::vector<std::string>{});
}

bool shows_controls(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }) ||
         text.find("\u202e") != std::string_view::npos || text.find("\u2066") != std::string_view::npos ||
         text.find("\u0085") != std::string_view::npos || text.find("\u009b") != std::string_view::npos;
}

// The error's text, or the warnings and outputs of the report.
std::string shown(const Result<RenderReport>& result) {
  if (!result) return result.error().text();
  std::string text;
  for (const std::string& line : result->warnings) text += line + "|";
  for (const std::string& line : result->outputs) text += line + "|";
  return text;
}

TEST(JobHostileOutputs, MessagesEscapeTheControlCharactersOfProjectTexts) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&, Project&)> change;
    std::string message;  // {dir} stands for the job's folder
  };
  const Case cases[] = {
      {"a data file's path",
       [](const ScratchDir& dir, Project& p) { p.data.csv_path = dir / "da\nta\r\x1b[31m\u202e.csv"; },
       "i/o error on {dir}/da\\nta\\r\\u{1b}[31m\\u{202e}.csv: No such file or directory (os error 2)"},
      {"a block id in a check's message",
       [](const ScratchDir&, Project& p) {
         p.blocks[0].id = "a\x1b]0;title\x07z\t";
         p.blocks[0].size_pt = 0;
       },
       "block a\\u{1b}]0;title\\u{7}z\\t: font size must be positive"},
      {"C1 controls and a bidirectional isolate",
       [](const ScratchDir&, Project& p) {
         p.blocks[0].id = "x\u009b2J\u0085y\u2066z";
         p.blocks[0].size_pt = 0;
       },
       "block x\\u{9b}2J\\u{85}y\\u{2066}z: font size must be positive"},
      {"a block id in a warning",
       [](const ScratchDir&, Project& p) {
         p.blocks[0].id = "one\ntwo";
         p.blocks[0].text = "{{nothing}}";
       },
       "block one\\ntwo: placeholder {{nothing}} names a column the CSV does not have; it renders as empty|"},
      {"the output's path in the report", [](const ScratchDir& dir, Project& p) { p.output.path = dir / "out\r.pdf"; },
       "{dir}/out\\r.pdf|"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Project project = project_in(dir);
    c.change(dir, project);
    RenderOptions options;
    options.allow_missing_columns = true;
    const std::string text = shown(job::render(project, options));
    std::string message = c.message;
    if (const auto at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, dir.path().string());
    EXPECT_THAT(text, HasSubstr(message)) << c.what;
    EXPECT_FALSE(shows_controls(text)) << c.what << ": " << text;
  }
}

}  // namespace
}  // namespace corvane
