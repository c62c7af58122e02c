#include "core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace corvane
