#include "gui/startup.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/files.hpp"
#include "editor_support.hpp"
#include "tests/child_process.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Startup, SweepDeletesOnlyStalePreviewFiles) {
  const fs::path folder = fs::temp_directory_path() / ("corvane-sweep-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"proof-1-2.pdf", "tokens-x.csv", "sheet-.pdf", "proofs.pdf", "notes.txt",
                           ".corvane-12-3.tmp", ".corvane-12-3.pdf", "corvane-1.tmp"})
    std::ofstream(folder / name) << "x";
  main::sweep_preview_folder(folder);
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"notes.txt", "proofs.pdf", ".corvane-12-3.pdf", "corvane-1.tmp"}));
  fs::remove_all(folder);
  main::sweep_preview_folder(folder);  // a missing folder is no error
}

// The project named on the command line is the file the shell meant: a
// relative path is taken whole in the working directory, where the shell
// that started the editor stood; without a working directory it stays as given.
TEST(Startup, TheProjectArgumentIsTakenInTheWorkingDirectory) {
  TempDir dir;
  fs::create_directories(dir.path / "gone");
  {
    const WorkingDirectory here(dir.path);
    const fs::path cwd = fs::current_path();
    const struct {
      std::string_view argument;
      Path expected;
    } cases[] = {
        {"proj/job.corv.json", (cwd / "proj/job.corv.json").string()},
        {"job.corv.json", (cwd / "job.corv.json").string()},
        {"../job.corv.json", (cwd / "../job.corv.json").string()},
        {"~/job.corv.json", (cwd / "~/job.corv.json").string()},  // a shell hands a quoted "~" on as a name
        {"/srv/job.corv.json", "/srv/job.corv.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(main::project_argument(c.argument), c.expected) << c.argument;
  }
  const WorkingDirectory gone(dir.path / "gone");
  fs::remove(dir.path / "gone");
  EXPECT_EQ(main::project_argument("proj/job.corv.json"), "proj/job.corv.json");
}

// A write past the file-size limit in an editor's process, of the file
// args[0]: ends with 0 when it fails as too large.
const testing::ChildTask write_past_the_size_limit(
    "Startup.write_past_the_size_limit", [](const testing::ChildArgs& args) {
      main::ignore_file_size_signal();
      const rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const Status written = files::write_whole(args[0], std::string(100'000, 'x'));
      return !written && written.error().text().find("File too large") != std::string::npos ? 0 : 1;
    });

// Under a file-size limit a write fails with its error and leaves nothing
// behind, in a process that goes on.
TEST(Startup, FileSizeLimitFailsTheWriteNotTheProcess) {
  const fs::path folder = fs::temp_directory_path() / ("corvane-fsize-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const testing::ChildEnd ended = testing::run_child(write_past_the_size_limit, {(folder / "big").string()});
  EXPECT_TRUE(ended.exited_with(0)) << ended.status;
  EXPECT_TRUE(names_in(folder).empty());
  fs::remove_all(folder);
}

struct Pixel {
  int x, y;
  std::uint8_t r, g, b, a;
};

TEST(Startup, IconPixels) {
  const auto icon = main::window_icon();
  ASSERT_EQ(icon.size(), std::size_t{256 * 256 * 4});
  auto at = [&](int x, int y) { return &icon[(std::size_t(y) * 256 + x) * 4]; };
  EXPECT_EQ(at(0, 0)[3], 0) << "corner outside the rounded tile";
  const Pixel opaque[] = {
      {128, 128, 255, 255, 255, 255},  // the white page between the cells
  };
  for (const auto& p : opaque) {
    const auto* px = at(p.x, p.y);
    EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), (std::array<int, 4>{p.r, p.g, p.b, p.a}))
        << p.x << "," << p.y;
  }
  // Near the top the background gradient is still mostly its starting blue.
  const auto* top = at(128, 20);
  EXPECT_EQ(top[3], 255);
  EXPECT_GT(top[2], 200);
  EXPECT_GT(top[2], top[0] + 100);
  // A pixel inside the first cell is the accent blue of the text cell.
  const auto* cell = at(int(0.3 * 256), int(0.21 * 256));
  EXPECT_EQ((std::array<int, 4>{cell[0], cell[1], cell[2], cell[3]}), (std::array<int, 4>{29, 99, 255, 255}));
}

}  // namespace
}  // namespace corvane
