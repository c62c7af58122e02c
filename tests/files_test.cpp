#include "core/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/child_process.hpp"
#include "tests/held_file.hpp"

namespace corvane {
namespace {

TEST(Files, ReadsRegularFilesWholeAndRefusesWhatMayNeverEnd) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text(100'000, 'x');
  std::ofstream(dir / "a.csv", std::ios::binary) << text;
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);

  EXPECT_EQ(*files::read_text((dir / "a.csv").string()), text);
  EXPECT_EQ(files::read_whole((dir / "a.csv").string())->size(), text.size());
  EXPECT_EQ(files::read_text((dir / "pipe.csv").string()).error().text(),
            "i/o error on " + (dir / "pipe.csv").string() + ": Invalid argument (os error 22)");
  EXPECT_EQ(files::read_text(dir.string()).error().text(),
            "i/o error on " + dir.string() + ": Is a directory (os error 21)");
  EXPECT_EQ(files::read_text((dir / "missing").string()).error().text(),
            "i/o error on " + (dir / "missing").string() + ": No such file or directory (os error 2)");
  std::filesystem::remove_all(dir);
}

// A file is known by its device and inode and, where the file system tells
// it, by when it was made: an inode number that a removed file freed may be
// given to a new file, which is another file.
TEST(Files, AFileIsKnownByItsInodeAndWhenItWasMade) {
  using Time = files::FileId::Time;
  const files::FileId file{7, 42, Time{1000, 5}};
  struct Case {
    const char* what;
    files::FileId other;
    bool same;
  };
  const Case cases[] = {
      {"the same file", {7, 42, Time{1000, 5}}, true},
      {"the same file where its birth time is not told", {7, 42, std::nullopt}, true},
      {"another inode", {7, 43, Time{1000, 5}}, false},
      {"another device", {8, 42, Time{1000, 5}}, false},
      {"the inode of a removed file, given to a file made a nanosecond later", {7, 42, Time{1000, 6}}, false},
      {"the inode of a removed file, given to a file made a second later", {7, 42, Time{1001, 5}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file == c.other, c.same) << c.what;
    EXPECT_EQ(c.other == file, c.same) << c.what;
  }

  // One file, however it is reached, and another.
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-ids-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.csv") << "a";
  std::ofstream(dir / "b.csv") << "b";
  std::filesystem::create_hard_link(dir / "a.csv", dir / "hard.csv");
  std::filesystem::create_symlink("a.csv", dir / "link.csv");
  const Result<files::ReadFile> opened = files::open_regular((dir / "a.csv").string());
  ASSERT_TRUE(opened.ok());
  for (const char* name : {"a.csv", "hard.csv", "link.csv"}) {
    EXPECT_EQ(files::file_id((dir / name).string()), opened->id()) << name;
  }
  EXPECT_NE(files::file_id((dir / "b.csv").string()), opened->id());
  files::ReadFile moved = files::open_regular((dir / "b.csv").string()).value();
  moved = files::open_regular((dir / "a.csv").string()).value();
  EXPECT_EQ(moved.id(), opened->id()) << "moved, an open file keeps which file it is";
  // Removed, the file is still the one open.
  std::filesystem::remove(dir / "a.csv");
  EXPECT_EQ(files::file_id((dir / "hard.csv").string()), opened->id());
  std::filesystem::remove_all(dir);
}

// A real file's identity, read from the open file or by its path, carries
// its birth time where the file system tells it: a file made later in a
// removed file's inode is told apart by it alone.
TEST(Files, ARealFileIsKnownByItsBirthTime) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-born-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.csv").string();
  std::ofstream(path) << "a";
  struct statx info {};
  const bool told = ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME);
  const Result<files::ReadFile> opened = files::open_regular(path);
  const std::optional<files::FileId> named = files::file_id(path);
  std::filesystem::remove_all(dir);
  if (!told) GTEST_SKIP() << "the file system of the temporary folder does not tell when a file was made";
  const files::FileId::Time born{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->id().born, born) << "read from the open file";
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->born, born) << "by its path";
}

// A file written to since it was opened is changed, whatever it was
// written with, and however soon after it was opened: its change time moves,
// which no one may set, also where its size stays and its modification time
// is set back. Where the system stamps changes with a clock that moves a
// tick at a time, a change in the tick of the last one would keep the
// times: the stamp is taken once the clock has left that tick behind.
TEST(Files, AFileWrittenToSinceItWasOpenedIsChanged) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-stamp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "photo.jpg").string();
  struct Case {
    const char* what;
    std::optional<std::string> then;  // none: not written to
    bool modified_kept;                // its modification time set back once written
    bool changed;
  };
  const Case cases[] = {
      {"not written to", std::nullopt, false, false},
      {"the same bytes again", "abcd", false, true},
      {"other bytes at its size", "abcD", false, true},
      {"other bytes at its size, its modification time set back", "abcD", true, true},
      {"cut short", "ab", false, true},
      {"grown", "abcdef", false, true},
  };
  for (const Case& c : cases) {
    std::ofstream(path) << "abcd";
    const Result<files::ReadFile> opened = files::open_settled(path);
    ASSERT_TRUE(opened.ok()) << c.what;
    timespec tick{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &tick);
    const files::FileId::Time changed = opened->stamp().changed;
    const bool left_behind =
        changed.seconds < tick.tv_sec || (changed.seconds == tick.tv_sec && changed.nanoseconds < tick.tv_nsec);
    EXPECT_TRUE(left_behind) << c.what << ": the stamp was taken in the tick of the file's last change";
    struct stat before {};
    ASSERT_EQ(::fstat(opened->fd(), &before), 0);
    if (c.then) std::ofstream(path) << *c.then;
    const timespec times[] = {{0, UTIME_OMIT}, before.st_mtim};
    if (c.modified_kept) {
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.what;
    }
    EXPECT_EQ(!files::unchanged(*opened), c.changed) << c.what;
  }
  std::filesystem::remove_all(dir);
}

TEST(Files, WritesWholeOrKeepsTheOldFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-write-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "a.bin").string();
  const std::string bytes("\0\xff\r\n", 4);

  ASSERT_TRUE(files::write_whole(target, "old").ok());
  ASSERT_TRUE(files::write_whole(target, bytes).ok());
  EXPECT_EQ(*files::read_text(target), bytes);

  // A folder is refused, and nothing is left beside it.
  std::filesystem::create_directory(dir / "folder");
  const Status refused = files::write_whole((dir / "folder").string(), bytes);
  EXPECT_EQ(refused.error().text(),
            "i/o error on " + (dir / "folder").string() + ": Is a directory (os error 21)");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"a.bin", "folder"}));

  // A file where a folder is needed is told in the system's words, which a
  // save's message gives.
  EXPECT_EQ(files::write_whole(target + "/b.bin", bytes).error().text(),
            "i/o error on " + target + "/b.bin: Not a directory (os error 20)");
  std::filesystem::remove_all(dir);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A write of the file args[0] past the file-size limit, which ends the
// process.
const testing::ChildTask write_past_the_size_limit(
    "Files.write_past_the_size_limit", [](const testing::ChildArgs& args) {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{1024, 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      (void)files::write_whole(args[0], std::string(100'000, 'x'));
      return 0;
    });

// A process killed part-way through a write (here by the file-size limit)
// leaves its temporary; the next write of the same file removes it, and every
// other temporary of that file that no writer holds, whatever process id its
// name gives. A write of another file leaves them, and the next write of the
// same file leaves a temporary a writer holds, also when no process of its
// id runs here (its writer may run on another machine sharing the folder, or
// in another process namespace).
TEST(Files, NextWriteOfTheSameFileRemovesWhatAKilledWriteLeft) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("corvane-killed-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "job.corv.json").string();
  ASSERT_TRUE(files::write_whole(target, "old").ok());

  const testing::ChildEnd killed = testing::run_child(write_past_the_size_limit, {target});
  ASSERT_TRUE(killed.killed_by(SIGXFSZ)) << killed.status;
  auto names = names_in(dir);
  ASSERT_EQ(names.size(), 2u);
  const std::string left = names[0];
  ASSERT_TRUE(left.starts_with(".corvane-save-") && left.ends_with(".tmp")) << left;
  const std::string prefix = left.substr(0, left.find('-', std::string_view(".corvane-save-").size()) + 1);
  const std::string running = prefix + std::to_string(testing::ended_process()) + "-7.tmp";
  const testing::HeldFile held((dir / running).string());
  ASSERT_TRUE(held.held());
  // Named for a process that runs here (pid 1), but held by none.
  const std::string unheld = prefix + "1-8.tmp";
  std::ofstream(dir / unheld) << "x";

  ASSERT_TRUE(files::write_whole((dir / "other.json").string(), "x").ok());
  EXPECT_TRUE(fs::exists(dir / left));
  EXPECT_TRUE(fs::exists(dir / unheld));
  ASSERT_TRUE(files::write_whole(target, "new").ok());
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{running, "job.corv.json", "other.json"}));
  EXPECT_EQ(*files::read_text(target), "new");
  fs::remove_all(dir);
}

TEST(Files, WritingThroughALinkReplacesTheFileItLeadsTo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("corvane-links-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links");
  ASSERT_TRUE(files::write_whole((dir / "real/job.json").string(), "old").ok());
  fs::create_symlink("../real/job.json", dir / "links/relative.json");
  fs::create_symlink(dir / "links/relative.json", dir / "chained.json");
  fs::create_symlink("../real/new.json", dir / "links/dangling.json");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");

  struct Case {
    const char* written;
    const char* file;
  };
  const Case cases[] = {
      {"links/relative.json", "real/job.json"},
      {"chained.json", "real/job.json"},
      {"links/dangling.json", "real/new.json"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(files::write_whole((dir / c.written).string(), c.written).ok()) << c.written;
    EXPECT_TRUE(fs::is_symlink(dir / c.written)) << c.written;
    EXPECT_EQ(*files::read_text((dir / c.file).string()), c.written);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "links/relative.json"));
  std::vector<std::string> real;
  for (const auto& entry : fs::directory_iterator(dir / "real")) real.push_back(entry.path().filename());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"job.json", "new.json"})) << "no temporary left behind";

  EXPECT_EQ(files::write_whole((dir / "loop-a").string(), "x").error().text(),
            "i/o error on " + (dir / "loop-a").string() + ": Too many levels of symbolic links (os error 40)");
  fs::remove_all(dir);
}

// A temporary made in args[0]/outdir, a link to args[0]/real, which is then
// re-pointed to args[0]/other before the temporaries are removed. Ends with 0
// when nothing is left in real, 2 when something is.
const testing::ChildTask remove_temporaries_after_a_link_moved(
    "Files.remove_temporaries_after_a_link_moved", [](const testing::ChildArgs& args) {
      namespace fs = std::filesystem;
      const fs::path dir = args[0];
      Result<files::Place> place = files::place_of((dir / "outdir/out.pdf").string(), files::Naming::system, false);
      files::Temporary temporary;
      if (!place || temporary.create(place->folder, ".corvane-", place->name) != 0) return 1;
      fs::create_symlink(dir / "other", dir / "outdir.next");
      fs::rename(dir / "outdir.next", dir / "outdir");
      files::remove_temporaries();
      return names_in(dir / "real").empty() ? 0 : 2;
    });

// The temporaries of writes under way are removed, when the process ends
// without waiting for its writers, from the folders they were made in, also
// when a folder link that led there has been re-pointed since. In a child
// process, since the removal refuses every later temporary.
TEST(Files, TemporariesAreRemovedFromTheFolderTheyWereMadeIn) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("corvane-noted-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "other");
  fs::create_symlink(dir / "real", dir / "outdir");

  const testing::ChildEnd removed = testing::run_child(remove_temporaries_after_a_link_moved, {dir.string()});
  EXPECT_TRUE(removed.exited_with(0)) << removed.status;
  EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{});
  EXPECT_EQ(names_in(dir / "other"), std::vector<std::string>{});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace corvane
