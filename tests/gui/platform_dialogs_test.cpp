/*
 * Checks that dialog_command turns a DialogRequest into the argument list of zenity or kdialog,
 * and that start_dialog runs the first of these it finds on PATH and hands its answer back through
 * a Receiver. The FakeDialogs fixture points PATH at a temporary folder of shell scripts, sets
 * DISPLAY and unsets WAYLAND_DISPLAY, so each test decides which program exists and what it
 * prints. Each script writes its arguments to a file. The tests compare that file with
 * dialog_command's list minus the program name. A started dialog must send exactly one
 * DialogChoice and then close.
 */
#include "gui/platform/dialogs.hpp"

#include "editor_support.hpp"
#include "gui/platform/waker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Mode = DialogRequest::Mode;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Fields in order: the mode, the filter's name, its extensions, the proposed file name and, for
// saves, whether the dialog itself confirms an overwrite, as the command cases below show.
const DialogRequest kOpenPdf{Mode::OpenFile, "PDF", {"pdf"}, ""};
const DialogRequest kSaveProject{Mode::SaveFile, "corvane project", {"json"}, "job.corv.json", true};
const DialogRequest kOpenData{Mode::OpenFile, "CSV", {"csv", "tsv", "txt"}, ""};
const DialogRequest kChooseFolder{Mode::ChooseFolder, "", {}, ""};

TEST(DialogCommand, AsksEachProgramForTheModeItsFilterAndTheProposedName) {
  struct Case {
    DialogProgram program;
    DialogRequest request;
    std::vector<std::string> command;
  };
  // zenity joins every extension into one filter as "Name | *.a *.b" and adds --filename only for
  // a non-empty proposed name. kdialog takes the start path as its own argument, empty when
  // opening, then "Name (*.a *.b)", and its save command carries no overwrite flag.
  const Case cases[] = {
      {DialogProgram::Zenity, kOpenPdf, {"zenity", "--file-selection", "--file-filter=PDF | *.pdf"}},
      {DialogProgram::Zenity, kOpenData, {"zenity", "--file-selection", "--file-filter=CSV | *.csv *.tsv *.txt"}},
      {DialogProgram::Zenity,
       kSaveProject,
       {"zenity", "--file-selection", "--save", "--confirm-overwrite",
        "--file-filter=corvane project | *.json", "--filename=job.corv.json"}},
      {DialogProgram::Zenity,
       {Mode::SaveFile, "PDF", {"pdf"}, "", true},
       {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--file-filter=PDF | *.pdf"}},
      // A save that writes other files than the one chosen, or none, is asked about by the editor.
      {DialogProgram::Zenity,
       {Mode::SaveFile, "PDF", {"pdf"}, "out.pdf", false},
       {"zenity", "--file-selection", "--save", "--file-filter=PDF | *.pdf", "--filename=out.pdf"}},
      {DialogProgram::Zenity, kChooseFolder, {"zenity", "--file-selection", "--directory"}},
      {DialogProgram::KDialog, kOpenPdf, {"kdialog", "--getopenfilename", "", "PDF (*.pdf)"}},
      {DialogProgram::KDialog, kOpenData, {"kdialog", "--getopenfilename", "", "CSV (*.csv *.tsv *.txt)"}},
      {DialogProgram::KDialog,
       kSaveProject,
       {"kdialog", "--getsavefilename", "job.corv.json", "corvane project (*.json)"}},
      {DialogProgram::KDialog, kChooseFolder, {"kdialog", "--getexistingdirectory"}},
  };
  for (const auto& c : cases)
    EXPECT_THAT(dialog_command(c.program, c.request), ElementsAreArray(c.command)) << c.command[1];
}

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
  // A null value unsets the variable for the test; any previous value is copied into old_ before
  // the change.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    // A variable that was unset before goes back to unset, not to an empty string.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // A copy would restore the old value a second time when it is destroyed.
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

// A PATH holding only fake dialog programs: shell scripts that note their
// arguments, one a line, and answer as the test tells them.
class FakeDialogs : public testing::Test {
protected:
  // The pid and the test's name keep parallel processes, and the tests of one run, from sharing
  // scripts or the arguments file. PATH holds only the bin folder. WAYLAND_DISPLAY is unset so
  // that DISPLAY alone decides whether a display exists.
  FakeDialogs()
      : folder_(fs::temp_directory_path() / ("corvane-dialogs-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name())),
        path_("PATH", (folder_ / "bin").c_str()),
        display_("DISPLAY", ":99"),
        wayland_("WAYLAND_DISPLAY", nullptr) {
    fs::create_directories(folder_ / "bin");
  }
  // Runs before the members are destroyed, so the folder is gone before PATH and the display
  // variables are put back.
  ~FakeDialogs() override { fs::remove_all(folder_); }

  // Only shell built-ins: the fake's PATH holds nothing else.
  void install(const std::string& program, const std::string& answer) {
    const fs::path script = folder_ / "bin" / program;
    // The '>' redirect truncates, so arguments() shows only the latest run. The line on standard
    // error is the one start_dialog must keep off our own, as
    // TheDialogProgramWritesNothingOnOurStandardError checks.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '"
                          << arguments_file().string() << "'\n"
                          << "echo 'a note nobody should see' >&2\n"
                          << answer << "\n";
    // Replaces the permissions with read, write and execute for the owner;
    // FailsWhenAProgramOnThePathCannotBeRun takes execute away afterwards.
    fs::permissions(script, fs::perms::owner_all);
  }

  fs::path arguments_file() const { return folder_ / "arguments"; }

  std::vector<std::string> arguments() const {
    std::vector<std::string> lines;
    // A program that never ran leaves no file, and the failed stream then gives an empty list.
    std::ifstream in(arguments_file());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The one answer of a started dialog.
  static Polled<DialogChoice> answer(Receiver<DialogChoice>& receiver) {
    // patience bounds the wait, so a dialog that never answers fails the test instead of hanging
    // it.
    auto polled = receiver.receive_for(patience);
    // The thread hangs up once it has sent: nothing else may follow.
    if (std::holds_alternative<DialogChoice>(polled)) {
      EXPECT_TRUE(std::holds_alternative<Closed>(receiver.receive_for(patience)));
    }
    return polled;
  }

  // Declared before the EnvVars because path_ is built from it, and members are initialised in
  // declaration order.
  fs::path folder_;
  EnvVar path_;
  EnvVar display_;
  EnvVar wayland_;
};

TEST_F(FakeDialogs, PassesEachModeToZenity) {
  // exit 1 answers as a cancel, which is still a DialogChoice; only the arguments matter here.
  install("zenity", "exit 1");
  for (const auto& request : {kOpenPdf, kSaveProject, kChooseFolder}) {
    auto started = start_dialog(request, Waker());
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(std::holds_alternative<DialogChoice>(answer(*started)));
    auto expected = dialog_command(DialogProgram::Zenity, request);
    // "$@" in the script holds no program name, so the name is dropped from the expected list.
    expected.erase(expected.begin());
    EXPECT_EQ(arguments(), expected);
  }
}

TEST_F(FakeDialogs, GivesTheChosenPathOrNoneWhenCancelled) {
  struct Case {
    std::string answer;
    DialogChoice choice;
  };
  // The printed line loses its trailing newline and keeps spaces and non-UTF-8 bytes as they are;
  // a missing newline is fine. A non-zero exit gives no path even after one was printed. Empty
  // output and a script that kills itself with SIGTERM also give no path.
  const Case cases[] = {
      {"printf '/home/me/out.pdf\\n'", "/home/me/out.pdf"},
      {"printf '/home/me/two words.pdf\\n'", "/home/me/two words.pdf"},
      {"printf '/home/me/\\351t\\351.pdf\\n'", "/home/me/\xe9t\xe9.pdf"},  // not UTF-8: bytes kept
      {"printf '/home/me/no-newline.pdf'", "/home/me/no-newline.pdf"},
      {"exit 1", std::nullopt},
      {"printf '/home/me/out.pdf\\n'; exit 1", std::nullopt},
      {"printf ''", std::nullopt},
      {"kill -TERM $$", std::nullopt},
  };
  for (const auto& c : cases) {
    install("zenity", c.answer);
    auto started = start_dialog(kSaveProject, Waker());
    ASSERT_TRUE(started) << started.error().text();
    auto polled = answer(*started);
    ASSERT_TRUE(std::holds_alternative<DialogChoice>(polled)) << c.answer;
    EXPECT_EQ(std::get<DialogChoice>(polled), c.choice) << c.answer;
  }
}

TEST_F(FakeDialogs, WakesTheLoopAfterSendingTheAnswer) {
  install("zenity", "printf '/tmp/x.pdf\\n'");
  auto target = std::make_shared<Waker::Target>();
  auto started = start_dialog(kOpenPdf, Waker(target));
  ASSERT_TRUE(started) << started.error().text();
  ASSERT_TRUE(std::holds_alternative<DialogChoice>(answer(*started)));
  (void)eventually("the dialog's repaint request", [&] { return target->requests() != 0; });
  EXPECT_EQ(target->requests(), 1);
}

TEST_F(FakeDialogs, TheDialogProgramWritesNothingOnOurStandardError) {
  install("zenity", "printf '/tmp/x.pdf\\n'");
  // Capturing starts before the program runs, and answer() waits for its end, so anything the
  // script's stderr line reached would be in printed.
  testing::internal::CaptureStderr();
  auto started = start_dialog(kOpenPdf, Waker());
  const bool answered = started && std::holds_alternative<DialogChoice>(answer(*started));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answered);
  EXPECT_EQ(printed, "");
}

TEST_F(FakeDialogs, FallsBackToKDialogWhenZenityIsMissing) {
  // Only kdialog exists on the fake PATH, so start_dialog has to pass over zenity.
  install("kdialog", "printf '/home/me/photos\\n'");
  auto started = start_dialog(kChooseFolder, Waker());
  ASSERT_TRUE(started) << started.error().text();
  auto polled = answer(*started);
  ASSERT_TRUE(std::holds_alternative<DialogChoice>(polled));
  EXPECT_EQ(std::get<DialogChoice>(polled), "/home/me/photos");
  EXPECT_THAT(arguments(), ElementsAre("--getexistingdirectory"));
}

TEST_F(FakeDialogs, FailsWhenNoDialogProgramIsOnThePath) {
  // The bin folder is empty here; the error names both programs looked for.
  auto started = start_dialog(kOpenPdf, Waker());
  ASSERT_FALSE(started);
  EXPECT_THAT(started.error().text(), HasSubstr("zenity"));
  EXPECT_THAT(started.error().text(), HasSubstr("kdialog"));
}

TEST_F(FakeDialogs, FailsWhenAProgramOnThePathCannotBeRun) {
  install("zenity", "exit 1");
  // The file stays on PATH without its execute permission, so it is found but cannot be run.
  fs::permissions(folder_ / "bin" / "zenity", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(start_dialog(kOpenPdf, Waker()));
}

TEST_F(FakeDialogs, NeedsADisplayAndStartsNothingWithout) {
  install("zenity", "printf '/tmp/x.pdf\\n'");
  {
    // An unset DISPLAY and an empty one both count as no display, and nothing is started: the
    // script never writes its arguments file.
    EnvVar no_display("DISPLAY", nullptr);
    EXPECT_FALSE(start_dialog(kOpenPdf, Waker()));
    EnvVar empty_display("DISPLAY", "");
    EXPECT_FALSE(start_dialog(kOpenPdf, Waker()));
    EXPECT_FALSE(fs::exists(arguments_file()));

    // With DISPLAY still empty, a Wayland display alone is enough. The EnvVars are restored in
    // reverse order when the block ends.
    EnvVar wayland("WAYLAND_DISPLAY", "wayland-0");
    auto started = start_dialog(kOpenPdf, Waker());
    ASSERT_TRUE(started) << started.error().text();
    EXPECT_TRUE(std::holds_alternative<DialogChoice>(answer(*started)));
  }
}

}  // namespace
}  // namespace corvane::platform
