// Every test program runs in folders of its own: one made for the process
// holds its temporary files (TMPDIR), its home and its XDG data,
// configuration, cache and state folders, and is its working directory.
// A test whose feature breaks, or that names a relative path, or that leaves
// the editor to find the user's folders, then writes, renames and removes in
// there only: not in the user's swatch library, not in the preview folder
// that a running editor of the user shares in the system's temporary folder,
// not beside the build. The folder goes when the tests end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

class OwnFolders : public ::testing::Environment {
public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-tests-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      // Without it no test could keep to folders of its own.
      std::perror("the tests' own folder cannot be made");
      std::abort();
    }
    root_ = pattern;
    const std::pair<const char*, const char*> folders[] = {
        {"TMPDIR", "tmp"},           {"HOME", "home"},
        {"XDG_DATA_HOME", "data"},   {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
    };
    for (const auto& [variable, name] : folders) {
      fs::create_directory(root_ / name);
      ::setenv(variable, (root_ / name).c_str(), 1);
    }
    // Others may pass through to the temporary folders, as through the
    // system's, though not list them: a test that runs a child as another
    // user gives it a folder of its own in there.
    const fs::perms pass_through = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(root_, pass_through);
    fs::permissions(root_ / "tmp", pass_through);
    started_in_ = fs::current_path();
    fs::current_path(root_);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::current_path(started_in_, ignored);
    fs::remove_all(root_, ignored);
  }

private:
  fs::path root_;
  fs::path started_in_;
};

[[maybe_unused]] ::testing::Environment* const own_folders = ::testing::AddGlobalTestEnvironment(new OwnFolders);

}  // namespace
}  // namespace corvane::testing
