// The editor where the system will start no thread for it (a limit of a
// user's tasks, a cgroup's pids.max, a container's task limit): each worker
// does its work another way or says, in its usual words, that it could not
// start, and the editor goes on.
#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "editor_support.hpp"
#include "gui/app/data_load.hpp"
#include "gui/app/font_list.hpp"
#include "gui/colour_management.hpp"
#include "gui/platform/dialogs.hpp"
#include "gui/raster.hpp"
#include "tests/pdf_builder.hpp"
#include "tests/scoped_env.hpp"

namespace corvane {
namespace {

using platform::ModCtrl;

// What each worker says when its thread cannot start.
constexpr std::string_view preview_refused = "could not start a preview worker: Resource temporarily unavailable";
constexpr std::string_view export_refused =
    "the render thread could not be started: Resource temporarily unavailable (os error 11)";

// Records enough to be read, and let go of, on a worker of their own, on a
// one-page template.
constexpr std::size_t records = 20'000;

Project limited_project(const TempDir& dir) {
  std::ofstream data(dir / "people.csv");
  data << "Name,Note\n";
  for (std::size_t i = 0; i < records; ++i) data << "Person " << i << "," << std::string(60, 'x') << "\n";
  std::ofstream(dir / "card.pdf", std::ios::binary) << testing::one_page_pdf();
  Project project = app::starter_project();
  project.data.csv_path = dir / "people.csv";
  project.blocks[0].text = "{{Name}}";
  project.blocks[0].font = FontRef{FontRef::File{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}};
  project.template_ = TemplateRef{};
  project.template_->path = dir / "card.pdf";
  project.output.path = dir / "document.pdf";
  return project;
}

// While one lives, the user this process runs as may have no more tasks than
// the process has now, and `more`: RLIMIT_NPROC limits the tasks, threads
// among them, of a user, but never root's. The limit before comes back with
// it, so that the leak checker may start its tracer at the end.
class TaskLimit {
public:
  explicit TaskLimit(rlim_t more) {
    ::getrlimit(RLIMIT_NPROC, &before_);
    rlimit limited = before_;
    limited.rlim_cur = tasks() + more;
    EXPECT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
  }
  ~TaskLimit() { ::setrlimit(RLIMIT_NPROC, &before_); }
  TaskLimit(const TaskLimit&) = delete;
  TaskLimit& operator=(const TaskLimit&) = delete;

private:
  static rlim_t tasks() {
    const auto listed = std::filesystem::directory_iterator("/proc/self/task");
    return rlim_t(std::distance(begin(listed), end(listed)));
  }
  rlimit before_{};
};

// The tests named DISABLED_ are run only by the last test of this file, as a
// user whose only process they run in: run otherwise they fail.

// No thread at all.
TEST(ThreadLimit, DISABLED_EveryWorkerGoesOnWithoutAThreadOrSaysSo) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(limited_project(dir), dir / "job.corv.json"));
  const TaskLimit limit(0);
  Editor editor(dir / "job.corv.json");

  // Read on the editor's own thread instead, as the face atlases are built;
  // read again, the data read before is let go of here.
  ASSERT_GT(std::filesystem::file_size(dir / "people.csv"), app::data_read_at_once);
  for (int read = 1; read <= 2; ++read) {
    editor.app.load_data();
    EXPECT_FALSE(editor.app.data_reading) << "read " << read;
    ASSERT_TRUE(editor.app.dataset) << "read " << read;
    EXPECT_EQ(editor.app.dataset->records.size(), records) << "read " << read;
  }
  EXPECT_TRUE(editor.settle());

  // The previews fail as a worker's failure shows.
  EXPECT_TRUE(editor.proof_settled());
  EXPECT_EQ(editor.app.proof.error, std::string(preview_refused));
  editor.frames();
  EXPECT_TRUE(editor.drew(preview_refused));
  editor.app.view = ViewMode::Sheet;
  editor.frames();
  EXPECT_EQ(editor.app.sheet_preview.error, std::string(preview_refused));
  EXPECT_TRUE(editor.drew(preview_refused));
  editor.app.view = ViewMode::Instance;
  editor.frames();
  // The template's picture, as a picture that could not be made.
  EXPECT_TRUE(editor.app.template_raster.failed);

  // The installed families, listed here.
  app::spawn_font_list(editor.app);
  ASSERT_TRUE(editor.app.font_families);
  EXPECT_FALSE(editor.app.font_families->empty());
  EXPECT_FALSE(editor.app.font_list_rx);

  // Made by the first pick instead, and memory given back by a later call.
  colour_management::prepare_srgb8_to_cmyk();
  EXPECT_GT(colour_management::srgb8_to_cmyk({255, 0, 0}).m, 0.5);
  raster::return_freed_memory();

  // In the Export window.
  editor.key(GLFW_KEY_E, ModCtrl);
  ASSERT_TRUE(editor.app.typed_path);
  editor.key(GLFW_KEY_ENTER);
  ASSERT_TRUE(editor.app.export_state.is<ExportState::Failed>());
  EXPECT_EQ(std::get<ExportState::Failed>(editor.app.export_state.kind).message, export_refused);
  EXPECT_TRUE(editor.drew(export_refused));
  EXPECT_FALSE(std::filesystem::exists(dir / "document.pdf"));
}

// Room for the file dialog's program and no thread more: the dialog, which
// nobody could await, is taken down, and the failure said, which the editor
// takes as no dialog to be had, as when no dialog program is found.
TEST(ThreadLimit, DISABLED_ADialogWhoseThreadCannotStartIsTakenDownAndSaysSo) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "bin");
  // Waits to be taken down.
  std::ofstream(dir / "bin/zenity") << "#!/bin/sh\nexec /bin/sleep 3600\n";
  std::filesystem::permissions(dir / "bin/zenity", std::filesystem::perms::owner_all);
  const testing::ScopedEnv path("PATH", dir / "bin");
  const testing::ScopedEnv display("DISPLAY", ":99");
  const TaskLimit limit(1);
  const auto started = platform::start_dialog({}, platform::Waker());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text(), "could not start the file dialog thread: Resource temporarily unavailable");
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the dialog's program was left running, or not reaped";
  EXPECT_EQ(errno, ECHILD);
}

// A user of the test's own, whose tasks no other process counts.
uid_t user_of_its_own() { return uid_t(2'000'000'000u + unsigned(::getpid())); }

// The tests above, run by this program as that user, in a folder of that
// user's own for their temporary files.
TEST(ThreadLimit, TheEditorGoesOnWhereTheSystemStartsNoThread) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may run the editor as a user whose tasks it alone counts";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not here";
  TempDir dir;
  const std::string user = std::to_string(user_of_its_own());
  ASSERT_EQ(::chown(dir.path.c_str(), user_of_its_own(), user_of_its_own()), 0);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // The leak checker of a sanitizer build finds two blocks of fontconfig's
  // reading of its configuration lost when the editor starts with no other
  // thread, which Valgrind does not find lost in a release build.
  std::ofstream(dir / "leaks.supp") << "leak:libfontconfig.so\n";
  const char* lsan_options = std::getenv("LSAN_OPTIONS");
  const std::string command = "timeout " + std::to_string(paced(std::chrono::seconds(60)).count()) +
                              " setpriv --reuid=" + user + " --regid=" + user + " --clear-groups env TMPDIR='" +
                              dir.path.string() + "' LSAN_OPTIONS='" + (lsan_options ? lsan_options : "") +
                              ":suppressions=" + (dir / "leaks.supp") + "' '" + self +
                              "' --gtest_also_run_disabled_tests --gtest_filter=ThreadLimit.DISABLED_* 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
  EXPECT_THAT(output, ::testing::HasSubstr("[  PASSED  ] 2 tests.")) << output;
}

}  // namespace
}  // namespace corvane
