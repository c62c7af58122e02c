#include "core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

TEST(Files, WritesWholeOrKeepsTheOldFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-write-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "a.bin").string();
  const std::string bytes("\0\xff\r\n", 4);

  ASSERT_TRUE(files::write_whole(target, "old").ok());
  ASSERT_TRUE(files::write_whole(target, bytes).ok());
  EXPECT_EQ(*files::read_text(target), bytes);

  // Renaming over a folder fails after the temporary was written.
  std::filesystem::create_directory(dir / "folder");
  const Status refused = files::write_whole((dir / "folder").string(), bytes);
  EXPECT_EQ(refused.error().text(),
            "i/o error on " + (dir / "folder").string() + ": Is a directory (os error 21)");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"a.bin", "folder"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane
