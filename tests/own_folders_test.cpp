// The folders a program writes in unless told otherwise are those of the
// test program's own folder, which is where it works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(OwnFolders, WhereProgramsWriteByDefaultIsTheTestsOwnFolder) {
  const fs::path own = fs::current_path();
  EXPECT_TRUE(own.filename().string().starts_with("corvane-tests-")) << own;
  for (const char* variable :
       {"TMPDIR", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const char* folder = std::getenv(variable);
    ASSERT_NE(folder, nullptr) << variable;
    EXPECT_EQ(fs::path(folder).parent_path(), own) << variable;
    EXPECT_TRUE(fs::is_directory(folder)) << variable;
  }
  EXPECT_EQ(fs::temp_directory_path().parent_path(), own);
}

}  // namespace
}  // namespace corvane
