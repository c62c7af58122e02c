// The file actions: one dialog at a time, what New and Open forget, a held
// action that a Save As which cannot start must not keep, and the files a
// typed, saved or started-with relative path comes to name.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "editor_support.hpp"
#include "gui/app/dialogs.hpp"
#include "gui/app/images_model.hpp"
#include "gui/startup.hpp"
#include "gui/swatches.hpp"
#include "tests/pdf_builder.hpp"
#include "tests/scoped_env.hpp"

namespace corvane {
namespace {

using platform::ModCtrl;

// Whether both paths lead to one file or folder; false where either leads nowhere.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code nowhere;
  return fs::equivalent(a, b, nowhere);
}

// A user whom the machine's user database gives a home folder: its name and
// that folder.
struct UserWithAHome {
  std::string name;
  Path home;
};
std::optional<UserWithAHome> user_with_a_home() {
  for (const char* name : {"root", "nobody"}) {
    const passwd* user = ::getpwnam(name);
    if (user && user->pw_dir && user->pw_dir[0] == '/') return UserWithAHome{name, user->pw_dir};
  }
  return std::nullopt;
}

// Every byte of a file, or none when it cannot be read.
std::optional<std::string> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each file under `folder` with its bytes, so that a test can see that
// nothing was written, replaced or added.
std::map<std::string, std::optional<std::string>> files_under(const fs::path& folder) {
  std::map<std::string, std::optional<std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[entry.path().lexically_relative(folder).string()] = bytes_of(entry.path());
  }
  return files;
}

// Opens the typed-path window of `kind` and types `typed` over its prefill.
void type_path(Editor& editor, DialogKind kind, std::string_view typed, std::size_t argument = 0) {
  ASSERT_TRUE(editor.app.open_file_dialog(editor.host, kind, argument));
  editor.frames();
  editor.host.type(std::u32string(typed.begin(), typed.end()));
  editor.frames();
}

TEST(FileDialog, OneAtATimeAndSaysWhetherItStarted) {
  Editor editor;
  EXPECT_TRUE(editor.app.open_file_dialog(editor.host, DialogKind::DataFile));
  EXPECT_FALSE(editor.app.open_file_dialog(editor.host, DialogKind::OpenProject));
  ASSERT_TRUE(editor.app.typed_path);
  EXPECT_EQ(editor.app.typed_path->kind, DialogKind::DataFile);
}

// A project whose output is cut into a file per record, with three records.
void batch_of_three(Editor& editor, const fs::path& folder) {
  std::ofstream(folder / "three.csv") << "Name\nAda\nAlan\nGrace\n";
  editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, (folder / "three.csv").string());
  ASSERT_TRUE(editor.data_read());
  editor.app.commit([](Project& p) { p.output.batch = Batch{1, BatchBy::Records}; });
  editor.frames();
  ASSERT_TRUE(editor.app.dataset && editor.app.dataset->records.size() == 3) << editor.app.status;
}

// The system's save panels ask before they replace a file, as "Choose a
// file" does: zenity is asked to for every save that writes the file chosen
// (kdialog's asks of itself). Choosing the output in the Layout tab writes
// nothing, and an export cut into batches writes other files than the one
// chosen: the editor asks about those itself.
TEST(FileDialog, TheSystemsSavePanelsAskBeforeReplacing) {
  TempDir dir;
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "batches" : "one file");
    std::vector<DialogKind> saves = {DialogKind::SaveProjectAs, DialogKind::ExportSwatches};
    if (!batched) saves.push_back(DialogKind::ExportPdf);
    Editor editor;
    if (batched) batch_of_three(editor, dir.path);
    for (int kind = 0; kind <= int(DialogKind::ExportSwatches); ++kind) {
      const auto command = platform::dialog_command(platform::DialogProgram::Zenity,
                                                    app::dialog_request(editor.app, DialogKind(kind)));
      const bool asks = std::find(command.begin(), command.end(), "--confirm-overwrite") != command.end();
      EXPECT_EQ(asks, std::find(saves.begin(), saves.end(), DialogKind(kind)) != saves.end()) << kind;
    }
  }
}

// A path the system's panel chose for an export is asked about where the
// export would replace files the panel did not ask about: a batch's numbered
// files (asked about whether or not the panel asked about the path, which it
// does not write). Escape and Cancel change nothing and close the question;
// Replace exports. A path the panel asked about is not asked about again,
// and an export that replaces nothing is not asked about.
TEST(FileDialog, ABatchExportChosenInThePanelAsksAboutItsFiles) {
  TempDir dir;
  const WorkingDirectory here(dir.path);
  const fs::path cwd = fs::current_path();
  struct Case {
    std::string_view name;
    bool batched;
    bool panel_asks;
    std::vector<std::string> there;
    std::string question;  // empty: not asked
  };
  const Case cases[] = {
      {"batch, all there", true, false, {"out_001.pdf", "out_002.pdf", "out_003.pdf"},
       "out_001.pdf and 2 other files already exist. Do you want to replace them?"},
      {"batch, one there", true, false, {"out_003.pdf"}, "out_003.pdf already exists. Do you want to replace it?"},
      {"batch, the path there", true, false, {"out.pdf"}, ""},
      {"batch, the panel asked", true, true, {"out_002.pdf"}, "out_002.pdf already exists. Do you want to replace it?"},
      {"one file the panel asked about", false, true, {"out.pdf"}, ""},
      {"one file the panel did not ask about", false, false, {"out.pdf"},
       "out.pdf already exists. Do you want to replace it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(cwd)) fs::remove_all(entry.path());
    Editor editor;
    App& app = editor.app;
    if (c.batched) batch_of_three(editor, cwd);
    for (const auto& name : c.there) std::ofstream(cwd / name) << "the file that was there";
    const auto before = files_under(cwd);
    const auto choose_in_panel = [&] {
      auto [panel, answer] = platform::make_channel<std::optional<Path>>();
      app.dialog = PendingDialog{std::move(answer), DialogKind::ExportPdf, 0, c.panel_asks};
      panel.send((cwd / "out.pdf").string());
      editor.frames();
    };
    choose_in_panel();
    if (c.question.empty()) {
      EXPECT_FALSE(app.typed_path) << "not asked";
      EXPECT_FALSE(app.export_state.is<ExportState::Idle>()) << "exported";
      continue;
    }
    for (const auto answer : {+[](Editor& e) { e.key(GLFW_KEY_ESCAPE); }, +[](Editor& e) {
                                ASSERT_TRUE(e.click("Cancel"));
                              }}) {
      ASSERT_TRUE(editor.drew(c.question)) << c.question;
      editor.key(GLFW_KEY_ENTER);
      ASSERT_TRUE(editor.drew(c.question)) << "Enter answers nothing";
      answer(editor);
      EXPECT_FALSE(app.typed_path) << "no text to go back to";
      EXPECT_TRUE(app.export_state.is<ExportState::Idle>()) << "not exported";
      EXPECT_EQ(files_under(cwd), before);
      choose_in_panel();
    }
    ASSERT_TRUE(editor.click("Replace"));
    EXPECT_FALSE(app.typed_path);
    EXPECT_FALSE(app.export_state.is<ExportState::Idle>()) << "exported";
  }
}

TEST(NewAndOpen, ForgetTheSelectionAndAllTextEditing) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "other.corv.json"));
  struct Case {
    const char* name;
    void (*act)(Editor&, const std::string& path);
  };
  const Case cases[] = {
      {"new", [](Editor& e, const std::string&) { e.app.run_pending_action(e.host, PendingAction::New); }},
      {"open",
       [](Editor& e, const std::string& path) {
         e.app.apply_dialog_result(e.host, DialogKind::OpenProject, 0, path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor;
    App& app = editor.app;
    app.selection = 0;
    app.inline_edit = InlineSession{0};
    app.text_cursor = 4;
    app.text_selection = std::pair<std::size_t, std::size_t>{1, 3};
    c.act(editor, dir / "other.corv.json");
    EXPECT_FALSE(app.selection);
    EXPECT_FALSE(app.inline_edit);
    EXPECT_FALSE(app.text_cursor);
    EXPECT_FALSE(app.text_selection);
  }
}

TEST(HeldAction, KeptInThePromptWhileTheSaveAsCannotStart) {
  TempDir dir;
  Editor editor;
  App& app = editor.app;
  editor.edit_project();
  // A system file panel for a data file is showing.
  auto [panel, answer] = platform::make_channel<std::optional<Path>>();
  app.dialog = PendingDialog{std::move(answer), DialogKind::DataFile, 0};
  editor.host.request_close();
  editor.frames();
  ASSERT_EQ(app.prompt, PendingAction::Close);

  ASSERT_TRUE(editor.click("Save"));
  EXPECT_EQ(app.prompt, PendingAction::Close);
  EXPECT_EQ(app.status, dialog_busy_status);
  EXPECT_FALSE(app.resume_after_save_as);
  EXPECT_FALSE(editor.host.closed());
  EXPECT_EQ(app.save(editor.host), SaveOutcome::DialogBusy);
  ASSERT_TRUE(editor.click("Cancel"));

  // The panel answers, then a Save As of its own saves and leaves the window open.
  panel.send(Path(dir / "people.csv"));
  editor.frames();
  EXPECT_FALSE(app.dialog);
  editor.key(GLFW_KEY_S, ModCtrl);
  ASSERT_TRUE(app.typed_path);
  ASSERT_EQ(app.typed_path->kind, DialogKind::SaveProjectAs);
  editor.host.type(std::u32string(dir.path.u32string()) + U"/job.corv.json");
  editor.key(GLFW_KEY_ENTER);
  EXPECT_EQ(app.status, "saved " + (dir / "job.corv.json"));
  EXPECT_FALSE(editor.host.closed());
}

// Every way the prompt's Save As ends without saving drops the held action,
// so a later, unrelated Save As neither closes the window nor replaces the
// document.
TEST(HeldAction, DroppedWhenTheSaveAsEndsWithoutSaving) {
  struct Ending {
    const char* name;
    void (*end)(Editor&);
  };
  const Ending endings[] = {
      {"blank path confirmed",
       [](Editor& e) {
         e.host.type(U"   ");  // replaces the selected prefill
         e.key(GLFW_KEY_ENTER);
       }},
      {"typed path cancelled", [](Editor& e) { ASSERT_TRUE(e.click("Cancel")); }},
  };
  for (const PendingAction held : {PendingAction::Close, PendingAction::New}) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(ending.name) + " " + std::to_string(int(held)));
      TempDir dir;
      Editor editor;
      App& app = editor.app;
      editor.edit_project();
      const Project edited = app.doc.project;
      app.prompt = held;
      ASSERT_TRUE(editor.click("Save"));
      ASSERT_TRUE(app.typed_path);
      ASSERT_EQ(app.resume_after_save_as, held);
      ending.end(editor);
      EXPECT_FALSE(app.typed_path);
      EXPECT_FALSE(app.resume_after_save_as);

      editor.key(GLFW_KEY_S, ModCtrl);
      ASSERT_TRUE(app.typed_path);
      editor.host.type(std::u32string(dir.path.u32string()) + U"/later.corv.json");
      editor.key(GLFW_KEY_ENTER);
      EXPECT_EQ(app.status, "saved " + (dir / "later.corv.json"));
      EXPECT_FALSE(editor.host.closed());
      EXPECT_EQ(app.doc.project, model::reopened_paths(edited, dir / "later.corv.json"));
    }
  }
}

// Discard gives the changes up only to what replaces them: an Open whose
// dialog is cancelled keeps the document as it was, edited, and a later close
// still asks.
TEST(HeldAction, DiscardThenACancelledOpenKeepsTheEdits) {
  Editor editor;
  App& app = editor.app;
  editor.edit_project();
  const Project edited = app.doc.project;
  app.prompt = PendingAction::Open;
  ASSERT_TRUE(editor.click("Discard"));
  ASSERT_TRUE(app.typed_path);
  EXPECT_EQ(app.typed_path->kind, DialogKind::OpenProject);
  ASSERT_TRUE(editor.click("Cancel"));
  EXPECT_TRUE(app.doc.modified());
  EXPECT_EQ(app.doc.project, edited);

  editor.host.request_close();
  editor.frames();
  EXPECT_FALSE(editor.host.closed());
  EXPECT_EQ(app.prompt, PendingAction::Close);
}

TEST(HeldAction, DiscardOfAnOpenWaitsForTheDialogStillOpen) {
  Editor editor;
  App& app = editor.app;
  editor.edit_project();
  // A system file panel for a data file is showing.
  auto [panel, answer] = platform::make_channel<std::optional<Path>>();
  app.dialog = PendingDialog{std::move(answer), DialogKind::DataFile, 0};
  app.prompt = PendingAction::Open;
  ASSERT_TRUE(editor.click("Discard"));
  EXPECT_EQ(app.prompt, PendingAction::Open);
  EXPECT_EQ(app.status, dialog_busy_status);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(app.dialog->kind, DialogKind::DataFile);
  EXPECT_FALSE(app.typed_path);
  EXPECT_TRUE(app.doc.modified());
}

TEST(ChosenPath, BlockFilesAndTheOutputAreOneUndoStepEach) {
  TempDir dir;
  std::ofstream(dir / "a.ttf") << "a font file";
  Editor editor;
  App& app = editor.app;
  const auto choose = [&](DialogKind kind, std::size_t argument, const Path& path) {
    app.apply_dialog_result(editor.host, kind, argument, path);
  };
  choose(DialogKind::FontFile, 0, dir / "a.ttf");
  EXPECT_EQ(app.doc.project.blocks[0].font, (FontRef{FontRef::File{dir / "a.ttf", 0}}));
  choose(DialogKind::ImageFolder, 0, "/pictures");
  ImageRef expected;
  expected.folder = "/pictures";
  expected.align_h = HAlign::Center;
  expected.align_v = VAlign::Middle;
  EXPECT_EQ(app.doc.project.blocks[0].image, expected);
  choose(DialogKind::OutputFile, 0, "/out/merged.pdf");
  EXPECT_EQ(app.doc.project.output.path, "/out/merged.pdf");
  EXPECT_EQ(app.doc.undo_stack.size(), 3u);

  // A block that is gone by the time its file is chosen.
  const Project before = app.doc.project;
  choose(DialogKind::FontFile, 1, dir / "a.ttf");
  choose(DialogKind::ImageFolder, 5, "/elsewhere");
  EXPECT_EQ(app.doc.project, before);
  EXPECT_EQ(app.doc.undo_stack.size(), 3u);
}

// A typed path as a file chooser takes it: "~" alone or before a "/" is the
// home folder, a relative path is taken in the folder given, and what is held
// is whole.
TEST(TypedPath, TakenAsAFileChooserTakesIt) {
  struct Case {
    std::string_view typed;
    std::optional<Path> folder;
    std::optional<Path> home;
    std::string_view expected;  // the path, or the start of the error's text
  };
  const Case cases[] = {
      {"data.csv", "/jobs", "/home/ann", "/jobs/data.csv"},
      {"pics/cards", "/jobs/", "/home/ann", "/jobs/pics/cards"},
      {"../shared/data.csv", "/jobs", "/home/ann", "/jobs/../shared/data.csv"},
      {"data.csv", "/", "/home/ann", "/data.csv"},
      {"/srv/data.csv", "/jobs", "/home/ann", "/srv/data.csv"},
      {"~/f.corv.json", "/jobs", "/home/ann", "/home/ann/f.corv.json"},
      {"~/f.corv.json", "/jobs", "/home/ann/", "/home/ann/f.corv.json"},
      {"~/f.corv.json", "/jobs", "/", "/f.corv.json"},
      {"~", "/jobs", "/home/ann", "/home/ann"},
      {"~/", "/jobs", "/home/ann", "/home/ann/"},
      {"~corvane-no-such-user/f.csv", "/jobs", "/home/ann",
       "there is no home folder for ~corvane-no-such-user: the user database knows no user corvane-no-such-user"},
      {"~corvane-no-such-user", "/jobs", "/home/ann", "there is no home folder for ~corvane-no-such-user"},
      {"~\x1b[2J/f.csv", "/jobs", "/home/ann", "there is no home folder for ~\\u{1b}[2J"},
      {"./~/f.csv", "/jobs", "/home/ann", "/jobs/./~/f.csv"},    // a folder named "~" is still reached
      {"/~/f.csv", "/jobs", "/home/ann", "/~/f.csv"},
      {"data.csv", std::nullopt, "/home/ann", "data.csv"},  // the working directory is gone
      {"~/f.csv", std::nullopt, "/home/ann", "/home/ann/f.csv"},
      {"~/f.csv", "/jobs", std::nullopt, "there is no home folder for ~"},
      {"~", "/jobs", std::nullopt, "there is no home folder for ~"},
      {"data.csv", "/jobs", std::nullopt, "/jobs/data.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto chosen = app::typed_path_as_chosen(c.typed, c.folder, c.home);
    const std::string got = chosen ? *chosen : chosen.error().text();
    if (chosen) EXPECT_EQ(got, c.expected);
    else EXPECT_TRUE(got.starts_with(c.expected)) << got;
  }
}

// "~name" is the home folder the user database names for that user, as a
// shell takes it, never a folder named "~name".
TEST(TypedPath, TildeAndANameIsThatUsersHome) {
  const auto user = user_with_a_home();
  if (!user) GTEST_SKIP() << "the user database names a home folder for neither root nor nobody";
  const Path slash = user->home.ends_with('/') ? user->home : user->home + "/";
  const struct {
    std::string typed;
    Path expected;
  } cases[] = {{"~" + user->name, user->home},
               {"~" + user->name + "/", slash},
               {"~" + user->name + "/x.pdf", slash + "x.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto chosen = app::typed_path_as_chosen(c.typed, "/jobs", "/home/ann");
    ASSERT_TRUE(chosen) << chosen.error().text();
    EXPECT_EQ(*chosen, c.expected);
  }
}

// Each file choice says what it asks for: a folder's window is titled,
// hinted and answered for a folder, a file's for a file, and Escape answers
// either.
TEST(TypedPath, AFolderIsAskedForAsAFolder) {
  const DialogKind kinds[] = {DialogKind::OpenProject, DialogKind::SaveProjectAs, DialogKind::ExportPdf,
                              DialogKind::TemplatePdf, DialogKind::DataFile,      DialogKind::FontFile,
                              DialogKind::ImageFolder, DialogKind::OutputFile,    DialogKind::ImportSwatches,
                              DialogKind::ExportSwatches};
  TempDir dir;
  const WorkingDirectory here(dir.path);
  const std::string typed = (fs::current_path() / "x").string();
  for (const DialogKind kind : kinds) {
    SCOPED_TRACE(int(kind));
    const bool folder = kind == DialogKind::ImageFolder;
    // A file is there for the choosers of a file, which take no other.
    fs::remove(typed);
    if (!folder) std::ofstream(typed) << "x";
    Editor editor;
    ASSERT_TRUE(editor.app.open_file_dialog(editor.host, kind));
    editor.frames();
    const std::string prefill = editor.app.typed_path->path;
    editor.key(GLFW_KEY_BACKSPACE);  // the prefill is selected: the field is left empty
    ASSERT_EQ(editor.app.typed_path->path, "");
    EXPECT_EQ(editor.drew("Choose a folder"), folder);
    EXPECT_EQ(editor.drew("Choose a file"), !folder);
    EXPECT_EQ(editor.drew("/path/to/folder"), folder);
    EXPECT_EQ(editor.drew("/path/to/file"), !folder);
    editor.host.type(U"x");
    editor.frames();
    EXPECT_EQ(editor.drew("The folder: " + typed), folder);
    EXPECT_EQ(editor.drew("The file: " + typed), !folder);
    editor.key(GLFW_KEY_ESCAPE);
    ASSERT_TRUE(editor.app.typed_path) << "the first Escape is the field's";
    EXPECT_EQ(editor.app.typed_path->path, prefill);
    editor.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(editor.app.typed_path) << "the next one cancels";
  }
}

// What a typed text chooses depends on what is asked for: a file to open is
// a regular file that is there, a folder never something else that stands
// there, and a save that would replace a file says so, to be asked about
// first.
TEST(TypedPath, TakesWhatTheChooserAsksFor) {
  TempDir dir;
  fs::create_directories(dir.path / "sub");
  std::ofstream(dir / "data.csv") << "Name\n";
  std::ofstream(dir / "sub/out.pdf") << "%PDF-1.7";
  fs::create_symlink(dir.path / "data.csv", dir.path / "file-link");
  fs::create_symlink(dir.path / "sub", dir.path / "folder-link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  using Mode = platform::DialogRequest::Mode;
  const platform::DialogRequest folder{Mode::ChooseFolder, "", {}, ""};
  const platform::DialogRequest file{Mode::OpenFile, "CSV", {"csv"}, ""};
  const platform::DialogRequest save{Mode::SaveFile, "PDF", {"pdf"}, "out.pdf"};
  struct Case {
    const platform::DialogRequest& asked;
    std::string_view typed;
    std::string line;  // "{}" stands for the folder
    bool replaces = false;
  };
  const Case cases[] = {
      {folder, "data.csv", "That names a file, not a folder: {}/data.csv"},
      {folder, "data.csv/", "That names a file, not a folder: {}/data.csv/"},
      {folder, "file-link", "That names a file, not a folder: {}/file-link"},
      {folder, "pipe", "That names a file, not a folder: {}/pipe"},
      {folder, "sub", "The folder: {}/sub"},
      {folder, "folder-link/", "The folder: {}/folder-link/"},
      {folder, "new", "The folder: {}/new"},
      {file, "sub", "That names a folder, not a file: {}/sub"},
      {file, "sub/", "That names a folder, not a file: {}/sub/"},
      {file, "folder-link", "That names a folder, not a file: {}/folder-link"},
      {file, "..", "That names a folder, not a file: {}/.."},
      {file, "new/", "That names a folder, not a file: {}/new/"},
      {file, "~", "That names a folder, not a file: /home/ann"},
      {file, "data.csv", "The file: {}/data.csv"},
      {file, "file-link", "The file: {}/file-link"},
      {file, "new.csv", "i/o error on {}/new.csv: No such file or directory (os error 2)"},
      {file, "pipe", "i/o error on {}/pipe: a named pipe is there, not a regular file"},
      {file, "/dev/null", "i/o error on /dev/null: a device is there, not a regular file"},
      {save, "data.csv", "The file: {}/data.csv", true},
      {save, "file-link", "The file: {}/file-link", true},
      {save, "sub", "That names a folder, so the file is {}/sub/out.pdf", true},
      {save, "folder-link/.", "That names a folder, so the file is {}/folder-link/out.pdf", true},
      {save, "new.pdf", "The file: {}/new.pdf"},
      {save, "new/", "That names a folder, so the file is {}/new/out.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto choice = app::typed_choice(c.typed, dir.path.string(), "/home/ann", c.asked);
    std::string line = c.line;
    if (const std::size_t at = line.find("{}"); at != std::string::npos) line.replace(at, 2, dir.path.string());
    EXPECT_EQ(app::typed_choice_line(choice, c.asked.mode == Mode::ChooseFolder), line);
    EXPECT_EQ(choice && choice->replaces, c.replaces);
  }
  const struct {
    std::vector<Path> files;
    std::string_view question;
    std::string_view line;
  } questions[] = {
      {{"/jobs/out.pdf"}, "out.pdf already exists. Do you want to replace it?", "The file: /jobs/out.pdf"},
      {{"/jobs/a\nb.pdf"}, "a\\nb.pdf already exists. Do you want to replace it?", "The file: /jobs/a\\nb.pdf"},
      {{"/jobs/out_002.pdf", "/jobs/out_003.pdf"},
       "out_002.pdf and 1 other file already exist. Do you want to replace them?",
       "The first file: /jobs/out_002.pdf"},
      {{"/jobs/out_001.pdf", "/jobs/out_002.pdf", "/jobs/out_003.pdf"},
       "out_001.pdf and 2 other files already exist. Do you want to replace them?",
       "The first file: /jobs/out_001.pdf"},
  };
  for (const auto& q : questions) {
    EXPECT_EQ(app::replace_question(q.files), q.question);
    EXPECT_EQ(app::replaced_files_line(q.files), q.line);
  }
}

// A relative path is taken in the saved project's folder, wherever the
// project's path was given from, and in the working directory for a project
// never saved; the window's line names that folder.
TEST(TypedPath, TheFolderIsTheSavedProjectsOrTheWorkingDirectory) {
  TempDir dir;
  const WorkingDirectory here(dir.path);
  const fs::path cwd = fs::current_path();
  struct Case {
    std::optional<Path> project;
    Path folder;
    std::string line;
  };
  const Case cases[] = {
      {std::nullopt, cwd.string(), "Relative paths start in the working directory, " + cwd.string() + "."},
      {"/jobs/x/job.corv.json", "/jobs/x", "Relative paths start in the project's folder, /jobs/x."},
      {"sub/job.corv.json", (cwd / "sub").string(),
       "Relative paths start in the project's folder, " + (cwd / "sub").string() + "."},
      {"job.corv.json", cwd.string(), "Relative paths start in the project's folder, " + cwd.string() + "."},
      {"/jobs/\nx/job.corv.json", "/jobs/\nx", "Relative paths start in the project's folder, /jobs/\\nx."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project.value_or("never saved"));
    const auto folder = app::typed_path_folder(c.project);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, c.folder);
    EXPECT_EQ(app::typed_path_folder_line(c.project, *folder), c.line);
  }
}

// HOME names the home folder when it names one whole; without it, the user
// database does, as for a shell.
TEST(TypedPath, TheHomeFolderIsHomeElseTheUserDatabases) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_TRUE(user && user->pw_dir);
  const Path database = user->pw_dir;
  {
    const testing::ScopedEnv home("HOME", "/srv/ann");
    EXPECT_EQ(app::home_folder(), "/srv/ann");
  }
  for (const char* unusable : {"", "relative/ann"}) {
    const testing::ScopedEnv home("HOME", unusable);
    EXPECT_EQ(app::home_folder(), database) << unusable;
  }
  const testing::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(app::home_folder(), database);
}

// A path typed into "Choose a file" is taken as a file chooser takes it: a
// relative one in the saved project's folder, where a user looking at the
// project expects it, or in the working directory for a project never saved,
// as the window says; "~" is the home folder, even where the working
// directory holds a folder of that name. It is held whole: a save, after
// which the project's relative paths mean its own folder, cannot turn it into
// another.
TEST(ChosenPath, ATypedPathIsTakenAsAFileChooserTakesIt) {
  TempDir dir;
  fs::create_directories(dir.path / "work/~");
  fs::create_directories(dir.path / "home");
  fs::create_directories(dir.path / "jobs");
  const Path saved_project = dir / "jobs/job.corv.json";
  ASSERT_TRUE(model::save_project(app::starter_project(), saved_project));
  const testing::ScopedEnv home("HOME", dir / "home");
  const WorkingDirectory here(dir.path / "work");
  const fs::path cwd = fs::current_path();
  const std::string in_cwd = "Relative paths start in the working directory, " + cwd.string() + ".";
  const std::string in_jobs = "Relative paths start in the project's folder, " + (dir / "jobs") + ".";
  std::ofstream(cwd / "people.csv") << "Name\n";
  std::ofstream(dir / "jobs/people.csv") << "Name\n";
  const auto data = [](const App& a) { return a.doc.project.data.csv_path.value_or(""); };
  const auto output = [](const App& a) { return a.doc.project.output.path; };
  const auto project = [](const App& a) { return a.doc.path.value_or(""); };
  const auto pictures = [](const App& a) { return a.doc.project.blocks[0].image ? a.doc.project.blocks[0].image->folder : ""; };
  struct Case {
    std::optional<Path> opened;
    DialogKind kind;
    std::string_view typed;
    Path expected;
    Path (*chosen)(const App&);
    const std::string& line;
  };
  const Case cases[] = {
      {std::nullopt, DialogKind::DataFile, "people.csv", (cwd / "people.csv").string(), data, in_cwd},
      {std::nullopt, DialogKind::OutputFile, "proofs/merged.pdf", (cwd / "proofs/merged.pdf").string(), output, in_cwd},
      {std::nullopt, DialogKind::SaveProjectAs, "job.corv.json", (cwd / "job.corv.json").string(), project, in_cwd},
      {std::nullopt, DialogKind::OutputFile, "/elsewhere/merged.pdf", "/elsewhere/merged.pdf", output, in_cwd},
      {std::nullopt, DialogKind::SaveProjectAs, "~/f.corv.json", dir / "home/f.corv.json", project, in_cwd},
      {saved_project, DialogKind::DataFile, "people.csv", dir / "jobs/people.csv", data, in_jobs},
      {saved_project, DialogKind::OutputFile, "../proofs/merged.pdf", dir / "jobs/../proofs/merged.pdf", output, in_jobs},
      {saved_project, DialogKind::SaveProjectAs, "copy.corv.json", dir / "jobs/copy.corv.json", project, in_jobs},
      {saved_project, DialogKind::ImageFolder, "~", dir / "home", pictures, in_jobs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Editor editor(c.opened);
    ASSERT_TRUE(editor.app.open_file_dialog(editor.host, c.kind));
    editor.frames();
    EXPECT_TRUE(editor.drew(c.line))
        << "the window's line: " << c.line;
    editor.host.type(std::u32string(c.typed.begin(), c.typed.end()));
    editor.key(GLFW_KEY_ENTER);
    EXPECT_FALSE(editor.app.typed_path);
    EXPECT_EQ(c.chosen(editor.app), c.expected);
  }
  EXPECT_TRUE(fs::exists(dir.path / "home/f.corv.json"));
  EXPECT_TRUE(fs::is_empty(dir.path / "work/~")) << "nothing goes into a folder named \"~\"";
}

// "~name" of a user the database does not know is refused in the window
// before anything is taken: the window says why and stays open on the text,
// the project is left as it was, and no folder named "~name" is made. A
// known user's "~name" is that user's home.
TEST(ChosenPath, TildeAndANameIsAUsersHomeOrRefusedInTheWindow) {
  TempDir dir;
  fs::create_directories(dir.path / "jobs");
  const Path saved_project = dir / "jobs/job.corv.json";
  ASSERT_TRUE(model::save_project(app::starter_project(), saved_project));
  const WorkingDirectory here(dir.path / "jobs");
  Editor editor(saved_project);
  App& app = editor.app;
  const Project before = app.doc.project;
  ASSERT_TRUE(app.open_file_dialog(editor.host, DialogKind::OutputFile));
  editor.frames();
  editor.host.type(U"~corvane-no-such-user/x.pdf");
  editor.frames();
  EXPECT_TRUE(editor.drew("there is no home folder for ~corvane-no-such-user: the user database knows no user "
                            "corvane-no-such-user"));
  editor.key(GLFW_KEY_ENTER);
  ASSERT_TRUE(app.typed_path) << "the window stays open on the refused text";
  EXPECT_EQ(app.typed_path->path, "~corvane-no-such-user/x.pdf");
  EXPECT_EQ(app.doc.project, before);
  EXPECT_FALSE(fs::exists(dir.path / "jobs/~corvane-no-such-user"));

  const auto user = user_with_a_home();
  if (!user) GTEST_SKIP() << "the user database names a home folder for neither root nor nobody";
  const Path file = (user->home.ends_with('/') ? user->home : user->home + "/") + "x.pdf";
  ASSERT_TRUE(editor.click("Cancel"));
  ASSERT_TRUE(app.open_file_dialog(editor.host, DialogKind::OutputFile));
  editor.frames();
  const std::string typed = "~" + user->name + "/x.pdf";
  editor.host.type(std::u32string(typed.begin(), typed.end()));
  editor.frames();
  EXPECT_TRUE(editor.drew("The file: " + file));
  editor.key(GLFW_KEY_ENTER);
  EXPECT_FALSE(app.typed_path);
  EXPECT_EQ(app.doc.project.output.path, file);
}

// A chooser that reads a file takes only a regular file that is there.
// Typed, a folder, nothing (also a link that leads to nothing), a named pipe
// or a device is refused in the window, before "OK", in the words a
// project's open gives: the window stays open on the text and the project
// stays as it was. The system panel's answer is refused in the same words on
// the status line (the swatches' in theirs). The picture folder's chooser,
// typed as a file that is there, is refused likewise.
TEST(ChosenPath, AChooserTakesOnlyWhatItAsksFor) {
  TempDir dir;
  fs::create_directories(dir.path / "sub");
  std::ofstream(dir / "data.csv") << "Name\nAda\n";
  std::ofstream(dir / "font.ttf") << "a font file";
  std::ofstream(dir / "template.pdf", std::ios::binary) << testing::one_page_pdf();
  ASSERT_TRUE(model::save_project(app::starter_project(), dir / "job.corv.json"));
  ASSERT_TRUE(swatches::write_ase(dir / "swatches.ase", {}));
  fs::create_symlink(dir.path / "gone", dir.path / "gone-link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const WorkingDirectory here(dir.path);
  const std::string cwd = fs::current_path().string();
  const std::string no_such = ": No such file or directory (os error 2)";
  struct Refusal {
    std::string typed;
    std::string path;  // as the words name it
    std::string source;  // after "i/o error on {path}: "
    bool folder = false;
  };
  const Refusal refusals[] = {
      {"nosuch.csv", cwd + "/nosuch.csv", "No such file or directory (os error 2)"},
      {"gone-link", cwd + "/gone-link", "No such file or directory (os error 2)"},
      {"pipe", cwd + "/pipe", "a named pipe is there, not a regular file"},
      {"/dev/null", "/dev/null", "a device is there, not a regular file"},
      {"/dev/zero", "/dev/zero", "a device is there, not a regular file"},
      {"sub", cwd + "/sub", "Is a directory (os error 21)", true},
  };
  const struct {
    DialogKind kind;
    std::string_view file;  // one it takes
  } kinds[] = {
      {DialogKind::DataFile, "data.csv"},     {DialogKind::FontFile, "font.ttf"},
      {DialogKind::TemplatePdf, "template.pdf"}, {DialogKind::OpenProject, "job.corv.json"},
      {DialogKind::ImportSwatches, "swatches.ase"},
  };
  for (const auto& k : kinds) {
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(std::to_string(int(k.kind)) + " " + r.typed);
      const std::string words = "i/o error on " + r.path + ": " + r.source;
      Editor editor;
      App& app = editor.app;
      const Project before = app.doc.project;
      const auto swatches = app.swatches;
      type_path(editor, k.kind, r.typed);
      const std::string status = app.status;
      const std::string line = r.folder ? "That names a folder, not a file: " + r.path : words;
      EXPECT_TRUE(editor.drew(line)) << line;
      editor.key(GLFW_KEY_ENTER);
      ASSERT_TRUE(app.typed_path) << "the window stays open";
      EXPECT_EQ(app.typed_path->path, r.typed);
      EXPECT_EQ(app.doc.project, before);
      EXPECT_EQ(app.status, status);
      ASSERT_TRUE(editor.click("Cancel"));

      auto [panel, answer] = platform::make_channel<std::optional<Path>>();
      app.dialog = PendingDialog{std::move(answer), k.kind, 0};
      panel.send(r.path);
      editor.frames();
      EXPECT_EQ(app.status, k.kind == DialogKind::ImportSwatches ? "could not read " + r.path + ": " + r.source
                                                                  : "error: " + words);
      EXPECT_EQ(app.doc.project, before);
      EXPECT_FALSE(app.doc.path);
      EXPECT_EQ(app.swatches, swatches);
    }
    SCOPED_TRACE(k.file);
    Editor editor;
    type_path(editor, k.kind, k.file);
    EXPECT_TRUE(editor.drew("The file: " + cwd + "/" + std::string(k.file)));
    editor.key(GLFW_KEY_ENTER);
    EXPECT_FALSE(editor.app.typed_path) << "a regular file is taken";
    EXPECT_FALSE(editor.app.status.starts_with("error: ")) << editor.app.status;
    EXPECT_FALSE(editor.app.status.starts_with("could not")) << editor.app.status;
  }

  Editor editor;
  type_path(editor, DialogKind::ImageFolder, "data.csv");
  EXPECT_TRUE(editor.drew("That names a file, not a folder: " + cwd + "/data.csv"));
  editor.key(GLFW_KEY_ENTER);
  ASSERT_TRUE(editor.app.typed_path) << "the window stays open";
  EXPECT_EQ(editor.app.doc.project, app::starter_project());
}

// A typed save that would replace files asks first, as the desktop's save
// panels do, about the files the save writes, naming the first and how many:
// Enter, however often pressed, and Escape answer nothing (Escape goes back
// to the text, as Cancel does), the files stay as they were; Replace goes on
// as "OK" would have. A save of a new file is not asked about, nor the
// output chosen in the Layout tab (choosing writes nothing), nor a file a
// batch export does not write.
TEST(TypedSave, AsksBeforeReplacingAFile) {
  TempDir dir;
  const WorkingDirectory here(dir.path);
  const fs::path cwd = fs::current_path();
  struct Case {
    DialogKind kind;
    std::string_view typed;
    std::vector<std::string> there;  // the files in the folder before
    std::string question;            // empty: not asked
    std::string line;                // "{}" stands for the folder
    bool (*done)(const App&, const Path&);
    bool batched = false;
  };
  const auto saved_as = [](const App& a, const Path& p) { return a.doc.path == p; };
  const auto exported = [](const App& a, const Path&) { return !a.export_state.is<ExportState::Idle>(); };
  const auto output = [](const App& a, const Path& p) { return a.doc.project.output.path == p; };
  const auto swatches = [](const App& a, const Path& p) { return a.status.ends_with(" swatch(es) to " + p); };
  const std::string one = " already exists. Do you want to replace it?";
  const Case cases[] = {
      {DialogKind::SaveProjectAs, "old.corv.json", {"old.corv.json"}, "old.corv.json" + one,
       "The file: {}/old.corv.json", saved_as},
      {DialogKind::SaveProjectAs, "sub", {"sub/job.corv.json"}, "job.corv.json" + one, "The file: {}/sub/job.corv.json",
       saved_as},
      {DialogKind::ExportPdf, "old.pdf", {"old.pdf"}, "old.pdf" + one, "The file: {}/old.pdf", exported},
      {DialogKind::ExportSwatches, "old.ase", {"old.ase"}, "old.ase" + one, "The file: {}/old.ase", swatches},
      {DialogKind::ExportPdf, "out.pdf", {"out_001.pdf", "out_002.pdf", "out_003.pdf"},
       "out_001.pdf and 2 other files already exist. Do you want to replace them?", "The first file: {}/out_001.pdf",
       exported, true},
      {DialogKind::ExportPdf, "out.pdf", {"out.pdf", "out_002.pdf"}, "out_002.pdf" + one, "The file: {}/out_002.pdf",
       exported, true},
      {DialogKind::ExportPdf, "out.pdf", {"out.pdf"}, "", "", exported, true},
      {DialogKind::OutputFile, "old.pdf", {"old.pdf"}, "", "", output},
      {DialogKind::SaveProjectAs, "new.corv.json", {}, "", "", saved_as},
      {DialogKind::OutputFile, "new.pdf", {}, "", "", output},
  };
  struct Step {
    std::string_view name;
    void (*act)(Editor&);
    bool asks;  // after it; otherwise the text is shown again
  };
  const auto enter = [](Editor& e) { e.key(GLFW_KEY_ENTER); };
  const Step steps[] = {
      {"Enter", enter, true},
      {"Enter again", enter, true},
      {"Escape", [](Editor& e) { e.key(GLFW_KEY_ESCAPE); }, false},
      {"Enter after Escape", enter, true},
      {"Cancel", [](Editor& e) { ASSERT_TRUE(e.click("Cancel")); }, false},
      {"Enter after Cancel", enter, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.there.empty() ? "" : " over " + c.there.back()));
    for (const auto& entry : fs::directory_iterator(cwd)) fs::remove_all(entry.path());
    fs::create_directories(cwd / "sub");
    for (const auto& name : c.there) std::ofstream(cwd / name) << "the file that was there";
    Editor editor;
    App& app = editor.app;
    if (c.batched) batch_of_three(editor, cwd);
    const auto before = files_under(cwd);
    const Path written = (cwd / (c.kind == DialogKind::SaveProjectAs && c.typed == "sub" ? "sub/job.corv.json"
                                                                                           : std::string(c.typed)))
                             .string();
    type_path(editor, c.kind, c.typed);
    if (c.question.empty()) {
      editor.key(GLFW_KEY_ENTER);
      EXPECT_FALSE(app.typed_path) << "not asked";
      EXPECT_TRUE(c.done(app, written));
      continue;
    }
    std::string line = c.line;
    line.replace(line.find("{}"), 2, cwd.string());
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.act(editor);
      ASSERT_TRUE(app.typed_path) << "the window stays open";
      EXPECT_EQ(editor.drew(c.question), step.asks) << c.question;
      if (step.asks) EXPECT_TRUE(editor.drew(line)) << line;
      else EXPECT_EQ(app.typed_path->path, c.typed) << "the text is kept";
      EXPECT_EQ(files_under(cwd), before) << "nothing replaced";
      EXPECT_FALSE(c.done(app, written));
    }
    ASSERT_TRUE(editor.click("Replace"));
    EXPECT_FALSE(app.typed_path);
    EXPECT_TRUE(c.done(app, written)) << app.status;
  }
}

// A project is never saved over a file it reads, whichever way the path is
// given: typed in Save As, through a link or as a hard link to the file, for
// a saved and a never-saved project, or by Save once its own file has become
// its data file; nor over a picture it shows, its fallback or one a record
// names. The refusal names the file; nothing is written and the project
// stays unsaved.
TEST(SaveAs, NeverOverAFileTheProjectReads) {
  TempDir dir;
  const fs::path folder = dir.path / "P";
  fs::create_directories(folder);
  std::ofstream(folder / "cards.csv") << "Name\nAda\n";
  std::ofstream(folder / "card.pdf", std::ios::binary) << testing::one_page_pdf();
  fs::create_hard_link(folder / "cards.csv", folder / "hard.csv");
  fs::create_symlink(folder / "card.pdf", folder / "link.pdf");
  fs::create_directories(folder / "pics");
  std::ofstream(folder / "pics/Ada.png") << "a picture";
  std::ofstream(folder / "pics/none.png") << "a picture";
  const WorkingDirectory here(folder);
  const fs::path cwd = fs::current_path();
  const Path data = (cwd / "cards.csv").string(), pdf = (cwd / "card.pdf").string();
  const Path project = (cwd / "cards.corv.json").string();
  {
    Editor maker;
    maker.app.apply_dialog_result(maker.host, DialogKind::DataFile, 0, data);
    maker.app.apply_dialog_result(maker.host, DialogKind::TemplatePdf, 0, pdf);
    ASSERT_TRUE(maker.app.dataset && maker.app.template_pages == 1) << maker.app.status;
    maker.app.commit([&](Project& p) {
      p.blocks[0].image = app::fresh_picture();
      p.blocks[0].image->folder = (cwd / "pics").string();
      p.blocks[0].text = "{{Name}}";
      p.blocks[0].image->fallback = "none";
    });
    maker.app.apply_dialog_result(maker.host, DialogKind::SaveProjectAs, 0, project);
    ASSERT_EQ(maker.app.status, "saved " + project);
  }
  const auto refusal = [](const Path& saved_at, std::string_view what, const Path& named) {
    return "error: the project file " + saved_at + " would overwrite the project's " + std::string(what) + " " +
           named + "; choose another path";
  };
  struct Case {
    std::string_view name;
    bool saved;
    std::function<void(Editor&)> save;
    std::string status;
  };
  const auto save_as = [](std::string_view typed) {
    return [typed](Editor& e) {
      type_path(e, DialogKind::SaveProjectAs, typed);
      e.key(GLFW_KEY_ENTER);
      ASSERT_TRUE(e.click("Replace"));
    };
  };
  const Case cases[] = {
      {"saved, as its data file", true, save_as("cards.csv"), refusal(data, "data file", data)},
      {"saved, as its template", true, save_as("card.pdf"), refusal(pdf, "template", pdf)},
      {"saved, as a hard link to its data file", true, save_as("hard.csv"),
       refusal((cwd / "hard.csv").string(), "data file", data)},
      {"saved, as a link to its template", true, save_as("link.pdf"),
       refusal((cwd / "link.pdf").string(), "template", pdf)},
      {"saved, as a picture its record shows", true, save_as("pics/Ada.png"),
       refusal((cwd / "pics/Ada.png").string(), "picture", (cwd / "pics/Ada.png").string())},
      {"saved, as its fallback picture", true, save_as("pics/none.png"),
       refusal((cwd / "pics/none.png").string(), "picture", (cwd / "pics/none.png").string())},
      {"never saved, as its data file", false, save_as("cards.csv"), refusal(data, "data file", data)},
      {"never saved, as a link to its template", false, save_as("link.pdf"),
       refusal((cwd / "link.pdf").string(), "template", pdf)},
      {"saved, as its data file chosen in the system's panel", true,
       [&](Editor& e) {
         auto [panel, answer] = platform::make_channel<std::optional<Path>>();
         e.app.dialog = PendingDialog{std::move(answer), DialogKind::SaveProjectAs, 0};
         panel.send(data);
         e.frames();
       },
       refusal(data, "data file", data)},
      {"saved, by Save once its own file is its data file", true,
       [&](Editor& e) {
         e.app.apply_dialog_result(e.host, DialogKind::DataFile, 0, project);
         e.key(GLFW_KEY_S, platform::ModCommand);
       },
       refusal(project, "data file", project)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(c.saved ? std::optional<Path>(project) : std::nullopt);
    App& app = editor.app;
    if (!c.saved) {
      app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, data);
      app.apply_dialog_result(editor.host, DialogKind::TemplatePdf, 0, pdf);
    }
    editor.edit_project();
    const std::optional<Path> path = app.doc.path;
    const auto before = files_under(cwd);
    c.save(editor);
    EXPECT_EQ(app.status, c.status);
    EXPECT_EQ(files_under(cwd), before) << "nothing written, nothing replaced";
    EXPECT_EQ(app.doc.path, path);
    EXPECT_TRUE(app.doc.modified()) << "the project stays unsaved";
  }
}

// Saved in another folder, the starter's relative output lands beside the
// project file, and the editor holds the project as opening that file gives it.
TEST(SaveAs, TheStarterThenNamesWhatItsFileNames) {
  TempDir dir;
  fs::create_directories(dir.path / "jobs");
  Editor editor;
  App& app = editor.app;
  ASSERT_EQ(app.doc.project.output.path, "out.pdf");
  app.apply_dialog_result(editor.host, DialogKind::SaveProjectAs, 0, dir / "jobs/badges.corv.json");
  EXPECT_EQ(app.status, "saved " + (dir / "jobs/badges.corv.json"));
  EXPECT_EQ(app.doc.project.output.path, dir / "jobs/out.pdf");
  const auto reopened = model::open_project(dir / "jobs/badges.corv.json");
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(app.doc.project, *reopened);
  EXPECT_FALSE(app.doc.modified());
}

// A project named on the command line by a path relative to where the editor
// starts, or by its bare file name in its own folder, is opened by its whole
// path: saved in another folder, it still names its own data file, output
// and picture folder, as a project opened through the window does.
TEST(SaveAs, AProjectNamedOnTheCommandLineKeepsItsFiles) {
  TempDir dir;
  fs::create_directories(dir.path / "work/proj/pics");
  fs::create_directories(dir.path / "else/deep");
  std::ofstream(dir / "work/proj/data.csv") << "Name\nAda\n";
  Project project = app::starter_project();
  project.data.csv_path = "data.csv";
  project.blocks[0].image = ImageRef{};
  project.blocks[0].image->folder = "pics";
  ASSERT_TRUE(model::save_project(project, dir / "work/proj/job.corv.json"));
  const struct {
    std::string_view started_in, argument;
  } cases[] = {{"work", "proj/job.corv.json"}, {"work/proj", "job.corv.json"}, {"work/proj", "./job.corv.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const WorkingDirectory here(dir.path / c.started_in);
    Editor editor(main::project_argument(c.argument));
    App& app = editor.app;
    ASSERT_TRUE(app.dataset) << app.status;
    const Path saved = dir / "else/deep/job2.corv.json";
    app.apply_dialog_result(editor.host, DialogKind::SaveProjectAs, 0, saved);
    ASSERT_EQ(app.status, "saved " + saved);
    const auto reopened = model::open_project(saved);
    ASSERT_TRUE(reopened) << reopened.error().text();
    const fs::path proj = dir.path / "work/proj";
    EXPECT_TRUE(same_file(reopened->data.csv_path.value_or(""), proj / "data.csv"))
        << reopened->data.csv_path.value_or("");
    EXPECT_TRUE(same_file(reopened->blocks[0].image->folder, proj / "pics")) << reopened->blocks[0].image->folder;
    const fs::path output(reopened->output.path);
    EXPECT_TRUE(same_file(output.parent_path(), proj) && output.filename() == "out.pdf") << output;
    EXPECT_TRUE(app.dataset) << "the editor follows the saved file: " << app.status;
  }
}

// A project opened by a bare file name names its template and data relative
// to where the editor was started; saved in another folder it names that
// folder's files, and the editor shows those, as reopening it would.
TEST(SaveAs, LoadsTheTemplateAndDataTheSavedProjectNames) {
  TempDir dir;
  fs::create_directories(dir.path / "jobs");
  std::ofstream(dir / "people.csv") << "Name\nAda\nBo\n";
  std::ofstream(dir / "jobs/people.csv") << "Name\nAda\nBo\nCy\n";
  std::ofstream(dir / "card.pdf", std::ios::binary) << testing::one_page_pdf();
  std::ofstream(dir / "jobs/card.pdf", std::ios::binary) << testing::noisy_pages(2);
  Project project = app::starter_project();
  project.template_ = TemplateRef{"card.pdf", 0, PageSource{}, PageBoxes{}, Rotation::R0};
  project.data.csv_path = "people.csv";
  ASSERT_TRUE(model::save_project(project, dir / "start.corv.json"));
  const WorkingDirectory here(dir.path);
  Editor editor(Path("start.corv.json"));
  App& app = editor.app;
  ASSERT_EQ(app.template_pages, 1u);
  ASSERT_TRUE(app.dataset);
  ASSERT_EQ(app.dataset->records.size(), 2u);

  app.apply_dialog_result(editor.host, DialogKind::SaveProjectAs, 0, dir / "jobs/badges.corv.json");
  EXPECT_EQ(app.doc.project.template_->path, dir / "jobs/card.pdf");
  EXPECT_EQ(app.doc.project.data.csv_path, dir / "jobs/people.csv");
  EXPECT_EQ(app.template_pages, 2u);
  ASSERT_TRUE(app.dataset);
  EXPECT_EQ(app.dataset->records.size(), 3u);
}

// Undo and redo load the data the restored project refers to, as the Data
// tab's commit did.
TEST(LoadData, UndoAndRedoReloadIt) {
  TempDir dir;
  std::ofstream(dir / "people.csv") << "name;town\nAda;Leeds\nBo;York\n";
  Editor editor;
  App& app = editor.app;
  app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "people.csv");
  ASSERT_TRUE(app.dataset);
  ASSERT_EQ(app.dataset->headers, (std::vector<std::string>{"name", "town"}));
  app.commit([](Project& p) { p.data.delimiter = U','; });
  app.load_data();
  ASSERT_EQ(app.dataset->headers.size(), 1u);
  editor.key(GLFW_KEY_Z, ModCtrl);
  ASSERT_TRUE(app.dataset);
  EXPECT_EQ(app.dataset->headers, (std::vector<std::string>{"name", "town"}));
  editor.key(GLFW_KEY_Z, ModCtrl);
  EXPECT_FALSE(app.dataset);
  editor.key(GLFW_KEY_Z, ModCtrl | platform::ModShift);
  editor.key(GLFW_KEY_Z, ModCtrl | platform::ModShift);
  ASSERT_TRUE(app.dataset);
  EXPECT_EQ(app.dataset->headers.size(), 1u);
}

TEST(LoadData, LowersTheRecordShownToTheLastRecord) {
  TempDir dir;
  std::ofstream(dir / "three.csv") << "Name\nA\nB\nC\n";
  std::ofstream(dir / "none.csv") << "Name\n";
  App app;
  app.record = 7;
  app.doc.project.data.csv_path = dir / "three.csv";
  app.load_data();
  EXPECT_EQ(app.record, 2u);
  app.doc.project.data.csv_path = dir / "none.csv";
  app.load_data();
  EXPECT_EQ(app.record, 0u);
  app.record = 1;
  app.doc.project.data.csv_path = dir / "missing.csv";
  app.load_data();
  EXPECT_TRUE(app.data_error);
  EXPECT_EQ(app.record, 1u) << "a failed load keeps the record shown";
}

TEST(TemplatePage, FixedCycledColumnAndBackSide) {
  TempDir dir;
  std::ofstream(dir / "pages.csv") << "Page\n2\n0\nabc\n9\n3\n";
  struct Case {
    PageSource source;
    std::uint64_t page_index;
    std::uint64_t record;
    bool back;  // two-sided, back side shown
    std::uint64_t page;
  };
  const PageSource fixed{}, cycle{PageSource::Cycle{}}, column{PageSource::Column{"page"}};
  const Case cases[] = {
      {fixed, 1, 0, false, 1},  {fixed, 7, 0, false, 2},  {fixed, 1, 0, true, 2},
      {cycle, 1, 4, false, 1},  {cycle, 1, 2, true, 2},   {column, 1, 0, false, 1},
      {column, 0, 1, false, 0}, {column, 0, 2, false, 0}, {column, 0, 3, false, 0},
      {column, 0, 4, false, 2}, {column, 0, 4, true, 2},  {column, 0, 0, true, 2},
      {column, 0, 9, true, 0},  // beyond the records: the fixed page, even on the back
  };
  for (const auto& c : cases) {
    App app;
    app.doc.project.data.csv_path = dir / "pages.csv";
    app.load_data();
    ASSERT_TRUE(app.dataset) << *app.data_error;
    app.doc.project.template_ = TemplateRef{"t.pdf", c.page_index, c.source, PageBoxes{}, Rotation::R0};
    app.template_pages = 3;
    app.record = c.record;
    if (c.back) {
      app.doc.project.output.duplex = Duplex::LongEdge;
      app.side = 1;
    }
    EXPECT_EQ(app.template_page_for_record(), c.page)
        << "source " << c.source.kind.index() << ", page " << c.page_index << ", record " << c.record
        << (c.back ? ", back" : "");
  }
  App without;
  EXPECT_EQ(without.template_page_for_record(), 0u);
}

}  // namespace
}  // namespace corvane
