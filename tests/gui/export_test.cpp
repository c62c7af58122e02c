// The export: its texts and bar, the states a look at the worker's channel
// leads to, a real job through the editor with its window, and cancelling.
#include "gui/app/export.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "core/files.hpp"
#include "core/template.hpp"
#include "editor_support.hpp"
#include "gui/app/layout_model.hpp"
#include "tests/scoped_env.hpp"

namespace corvane {
namespace {

using platform::ModCtrl;
using namespace std::chrono_literals;

TEST(ExportTexts, SizesStagesAndBar) {
  struct Case {
    std::string_view stage;
    std::uint64_t done, total;
    std::string_view text;
    float fraction;
  };
  const Case cases[] = {
      {"starting", 0, 0, "starting", 0},
      {"measuring", 5, 10, "measuring", 0.175f},
      {"measuring", 0, 0, "measuring", 0},
      {"images", 3, 4, "images", 0},
      {"drawing", 1, 3, "drawing", 0.5f},
      {"drawing", 9, 3, "drawing", 0.8f},
      {"assembling", 2, 2, "assembling", 0.95f},
      {"writing", 0, 5000, "writing", 0.95f},
      {"writing", 300'000, 250'000, "writing 300 KB of about 300 KB", 1},
      {"writing", 999, 2'345'678, "writing 0 KB of about 2.3 MB", 0.95f},
      {"writing", 1'500, 1'000'000, "writing 1 KB of about 1.0 MB", 0.95f},
      {"working", 7, 8, "working", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(c.done) + "/" + std::to_string(c.total));
    EXPECT_EQ(app::stage_text(c.stage, c.done, c.total), c.text);
    EXPECT_FLOAT_EQ(app::bar_fraction(c.stage, c.done, c.total), c.fraction);
  }
  EXPECT_EQ(app::size_text(999'999), "999 KB");
  EXPECT_EQ(app::size_text(1'000'000), "1.0 MB");
}

TEST(ExportProgress, ReportsUntilCancelled) {
  ExportProgress progress;
  EXPECT_EQ(progress.read().stage, "starting");
  EXPECT_TRUE(progress.report("drawing", 3, 9));
  const auto now = progress.read();
  EXPECT_EQ(now.stage, "drawing");
  EXPECT_EQ(now.done, 3u);
  EXPECT_EQ(now.total, 9u);
  progress.cancel = true;
  EXPECT_FALSE(progress.report("writing", 1, 2));
  EXPECT_EQ(progress.read().stage, "writing");
}

// A running export whose worker is the test: it holds the sending end.
struct FakeWorker {
  platform::Sender<ExportMessage> sender;
  ExportState running(std::shared_ptr<ExportProgress> progress = std::make_shared<ExportProgress>()) {
    auto [s, r] = platform::make_channel<ExportMessage>();
    sender = std::move(s);
    return ExportState{ExportState::Running{std::move(r), std::move(progress)}};
  }
};

TEST(ExportPoll, EachAnswerOfTheWorker) {
  RenderReport report;
  report.records = 3;
  struct Case {
    const char* name;
    std::optional<ExportMessage> message;  // none: the worker ends without one
    void (*check)(const ExportState&);
  };
  const Case cases[] = {
      {"report", ExportMessage{report},
       [](const ExportState& s) {
         ASSERT_TRUE(s.is<ExportState::Done>());
         EXPECT_EQ(std::get<ExportState::Done>(s.kind).report.records, 3u);
       }},
      {"cancelled", ExportMessage{std::string("cancelled")},
       [](const ExportState& s) { EXPECT_TRUE(s.is<ExportState::Cancelled>()); }},
      {"error", ExportMessage{std::string("no CSV loaded")},
       [](const ExportState& s) {
         ASSERT_TRUE(s.is<ExportState::Failed>());
         EXPECT_EQ(std::get<ExportState::Failed>(s.kind).message, "no CSV loaded");
       }},
      {"closed", std::nullopt,
       [](const ExportState& s) {
         ASSERT_TRUE(s.is<ExportState::Failed>());
         EXPECT_EQ(std::get<ExportState::Failed>(s.kind).message, "the render thread stopped unexpectedly");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    FakeWorker worker;
    app.export_state = worker.running();
    app.poll_export();
    EXPECT_TRUE(app.exporting()) << "nothing sent yet";
    if (c.message) worker.sender.send(*c.message);
    worker.sender = {};
    app.poll_export();
    EXPECT_FALSE(app.exporting());
    c.check(app.export_state);
  }
}

TEST(ExportPoll, DoesNothingUnlessRunning) {
  App app;
  app.export_state = ExportState{ExportState::Failed{"kept"}};
  app.poll_export();
  EXPECT_EQ(std::get<ExportState::Failed>(app.export_state.kind).message, "kept");
}

TEST(ExportStart, AThreadThatCannotStartIsAFailure) {
  const auto refused = [](std::function<void()>) -> Status {
    return Error::message("the render thread could not be started: Resource temporarily unavailable (os error 11)");
  };
  const TempDir dir;
  const ExportState state = app::begin_export(app::starter_project(), dir / "out.pdf", std::nullopt, refused);
  ASSERT_TRUE(state.is<ExportState::Failed>());
  EXPECT_EQ(std::get<ExportState::Failed>(state.kind).message,
            "the render thread could not be started: Resource temporarily unavailable (os error 11)");
}

// A project of three records, four instances to a letter sheet, written with
// a font file that every machine running these tests has.
Project small_project(const TempDir& dir) {
  std::ofstream(dir / "people.csv") << "Name,City\nAda,London\nAlan,Wilmslow\nGrace,Arlington\n"
                                    << "Edsger,Austin\nBarbara,Boston\n";
  Project project = app::starter_project();
  project.data.csv_path = dir / "people.csv";
  project.blocks[0].text = "{{Name}}\n{{City}}";
  project.blocks[0].font = FontRef{FontRef::File{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}};
  project.output.path = dir / "document.pdf";
  return project;
}

::testing::AssertionResult finish_export(Editor& editor) {
  return editor.frames_until("the export to end", [&] {
    editor.frames();
    return !editor.app.exporting();
  });
}

// The warnings' area as the toolkit laid it out in the last frame.
const ImGuiWindow* warnings_area() {
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(window->Name).starts_with("Export/warnings")) return window;
  return nullptr;
}

TEST(ExportWindow, AWarningWiderThanTheWindowStaysInSight) {
  for (const std::size_t length : {20u, 400u}) {
    Editor editor;
    RenderReport report;
    report.warnings = {std::string(length, 'w')};
    editor.app.export_state = ExportState{ExportState::Done{report}};
    // The window and its scroll area take a few frames to size themselves.
    for (int i = 0; i < 5; ++i) editor.frame();
    const ImGuiWindow* area = warnings_area();
    ASSERT_TRUE(area);
    EXPECT_GE(area->InnerRect.GetHeight(), ImGui::GetTextLineHeight()) << "a warning of " << length << " letters";
  }
}

TEST(ExportWindow, LongWarningsWrapInsteadOfBeingCut) {
  Editor editor;
  RenderReport report;
  std::string sentence;
  for (int i = 0; i < 30; ++i) sentence += "picture missing for record " + std::to_string(i) + "; ";
  report.warnings = {sentence, "short"};
  editor.app.export_state = ExportState{ExportState::Done{report}};
  for (int i = 0; i < 5; ++i) editor.frame();
  const ImGuiWindow* area = warnings_area();
  ASSERT_TRUE(area);
  EXPECT_LE(area->ContentSize.x, area->InnerRect.GetWidth() + 1) << "no line reaches past the area's right edge";
  EXPECT_GT(area->ContentSize.y, 2 * ImGui::GetTextLineHeight()) << "the long warning takes several lines";
  EXPECT_LE(area->OuterRectClipped.Max.x, 1440);
}

// The files an export writes are named as the job names them: the chosen
// path for one file, numbered files beside it for batches, however they are
// cut; without a plan, the one file chosen.
TEST(ExportFiles, NamedAsTheJobNamesThem) {
  struct Case {
    std::string_view name;
    std::optional<Batch> batch;
    std::optional<std::uint64_t> split_every;
    std::uint64_t records;
    std::string_view chosen;
    std::vector<Path> files;
  };
  const Case cases[] = {
      {"one file", std::nullopt, std::nullopt, 3, "/jobs/out.pdf", {"/jobs/out.pdf"}},
      {"a record a file", Batch{1, BatchBy::Records}, std::nullopt, 3, "/jobs/out.pdf",
       {"/jobs/out_001.pdf", "/jobs/out_002.pdf", "/jobs/out_003.pdf"}},
      {"two records a file", Batch{2, BatchBy::Records}, std::nullopt, 3, "cards.PDF",
       {"cards_001.PDF", "cards_002.PDF"}},
      {"one batch of all", Batch{5, BatchBy::Records}, std::nullopt, 3, "/jobs/out.pdf", {"/jobs/out.pdf"}},
      {"a sheet a file", Batch{1, BatchBy::Sheets}, std::nullopt, 2, "a/b", {"a/b_001.pdf", "a/b_002.pdf"}},
      {"a sheet a file, one sheet", Batch{1, BatchBy::Sheets}, std::nullopt, 1, "a/b", {"a/b"}},
      {"split every sheet", std::nullopt, 1, 2, "/jobs/out.pdf", {"/jobs/out_001.pdf", "/jobs/out_002.pdf"}},
      {"no extension", Batch{1, BatchBy::Records}, std::nullopt, 2, "/jobs/out", {"/jobs/out_001.pdf", "/jobs/out_002.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project = app::starter_project();
    project.output.batch = c.batch;
    project.output.split_every = c.split_every;
    const auto plan = layout::plan(project, c.records, 400, 600);  // one on a sheet
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_EQ(app::export_files(project, &*plan, Path(c.chosen)), c.files);
  }
  EXPECT_EQ(app::export_files(app::starter_project(), nullptr, "/jobs/out.pdf"), std::vector<Path>{"/jobs/out.pdf"});
}

TEST(ExportJob, CtrlEExportsThroughTheWindowAndCloseForgetsIt) {
  TempDir dir;
  ASSERT_TRUE(model::save_project(small_project(dir), dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  editor.key(GLFW_KEY_E, ModCtrl);
  ASSERT_TRUE(editor.app.typed_path);
  EXPECT_EQ(editor.app.typed_path->path, dir / "document.pdf");
  // The field has the focus with its text selected: typing replaces it.
  editor.host.type(std::u32string(dir.path.u32string()) + U"/chosen.pdf");
  editor.key(GLFW_KEY_ENTER);
  ASSERT_TRUE(editor.app.exporting());

  editor.key(GLFW_KEY_E, ModCtrl);
  EXPECT_FALSE(editor.app.typed_path) << "no second export while one runs";

  ASSERT_TRUE(finish_export(editor));
  ASSERT_TRUE(editor.app.export_state.is<ExportState::Done>())
      << std::get<ExportState::Failed>(editor.app.export_state.kind).message;
  const RenderReport& report = std::get<ExportState::Done>(editor.app.export_state.kind).report;
  EXPECT_EQ(report.records, 5u);
  EXPECT_EQ(report.sheets, 2u);
  EXPECT_EQ(report.outputs, std::vector<std::string>{dir / "chosen.pdf"});
  auto written = template_::open(dir / "chosen.pdf");
  ASSERT_TRUE(written);
  EXPECT_EQ(template_::page_count(*written), 2u);
  EXPECT_EQ(editor.app.doc.project.output.path, dir / "document.pdf") << "the document keeps its own output";
  EXPECT_FALSE(editor.app.doc.modified());

  ASSERT_TRUE(editor.click("Close"));
  EXPECT_TRUE(editor.app.export_state.is<ExportState::Idle>());
  editor.key(GLFW_KEY_E, ModCtrl);
  EXPECT_TRUE(editor.app.typed_path) << "a finished export lets the next one start";
}

// A relative output, such as the unsaved starter's "out.pdf" or that of a
// project opened by a bare file name, is a file in the working directory;
// the window names the file written whole, so that no one has to guess which
// folder it went to.
TEST(ExportJob, TheWindowNamesTheWholePathOfTheFileWritten) {
  TempDir dir;
  Project project = small_project(dir);
  project.output.path = "out.pdf";
  ASSERT_TRUE(model::save_project(project, dir / "job.corv.json"));
  const WorkingDirectory here(dir.path);
  Editor editor(Path("job.corv.json"));
  editor.key(GLFW_KEY_E, ModCtrl);
  ASSERT_TRUE(editor.app.typed_path);
  ASSERT_EQ(editor.app.typed_path->path, "out.pdf");
  editor.key(GLFW_KEY_ENTER);
  ASSERT_TRUE(finish_export(editor));
  ASSERT_TRUE(editor.app.export_state.is<ExportState::Done>())
      << std::get<ExportState::Failed>(editor.app.export_state.kind).message;
  const std::string written = (fs::current_path() / "out.pdf").string();
  EXPECT_EQ(std::get<ExportState::Done>(editor.app.export_state.kind).report.outputs,
            std::vector<std::string>{written});
  EXPECT_TRUE(fs::exists(written));
  editor.frames();
  EXPECT_TRUE(editor.drew(written))
      << "the window's file line";
}

// Every entry under `root`, folders and files, by whole path.
std::set<fs::path> entries_under(const fs::path& root) {
  std::set<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) found.insert(entry.path());
  return found;
}

// What an export to `path` may add under `root`: the file and the folders
// on its way that were not there.
std::set<fs::path> made_for(const fs::path& root, const fs::path& path, const std::set<fs::path>& before) {
  std::set<fs::path> made;
  for (fs::path p = path.lexically_normal(); p != root && p.has_relative_path(); p = p.parent_path()) {
    if (!before.contains(p)) made.insert(p);
  }
  return made;
}

// "{F}" in `text` stands for `folder`, "{H}" for `home`.
std::string placed(std::string_view text, const std::string& folder, const std::string& home) {
  std::string out(text);
  for (const auto& [mark, value] : {std::pair{std::string("{F}"), folder}, std::pair{std::string("{H}"), home}}) {
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  }
  return out;
}

// The output typed into the Layout tab's "Choose a file" in every spelling of
// a folder, and in a few of files: the window names the file "OK" takes (a
// folder means the file of the output's name in it), the project file holds
// it, opening that file gives it back, and the export, through its own
// window, writes it and makes nothing else: no folder where a file was meant,
// no file named after a folder.
TEST(TypedOutput, EverySpellingNamesOneFileFromTheWindowToTheExport) {
  struct Case {
    std::string_view typed;
    bool in_folder;             // the window says a folder was named
    std::string_view chosen;    // whole; "{F}" is the project's folder, "{H}" the home folder
    std::string_view saved;     // the output's path in the project file
    std::string_view written;   // the file the export writes, under the test's folder
  };
  const Case cases[] = {
      {"sub/", true, "{F}/sub/document.pdf", "sub/document.pdf", "proj/sub/document.pdf"},
      {"sub", false, "{F}/sub", "sub", "proj/sub"},
      {"./", true, "{F}/document.pdf", "document.pdf", "proj/document.pdf"},
      {".", true, "{F}/document.pdf", "document.pdf", "proj/document.pdf"},
      {"../", true, "{F}/../document.pdf", "../document.pdf", "document.pdf"},
      {"..", true, "{F}/../document.pdf", "../document.pdf", "document.pdf"},
      {"~", true, "{H}/document.pdf", "{H}/document.pdf", "home/document.pdf"},
      {"~/", true, "{H}/document.pdf", "{H}/document.pdf", "home/document.pdf"},
      {"~/x.pdf", false, "{H}/x.pdf", "{H}/x.pdf", "home/x.pdf"},
      {"pics", true, "{F}/pics/document.pdf", "pics/document.pdf", "proj/pics/document.pdf"},
      {"a/./b.pdf", false, "{F}/a/./b.pdf", "a/./b.pdf", "proj/a/b.pdf"},
      {"a/../b.pdf", false, "{F}/a/../b.pdf", "a/../b.pdf", "proj/b.pdf"},
      {"", false, "{F}/out/document.pdf", "out/document.pdf", "proj/out/document.pdf"},  // blank: nothing taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + std::string(c.typed) + "\"");
    TempDir dir;
    for (const char* folder : {"proj/pics", "proj/a", "home"}) fs::create_directories(dir.path / folder);
    const std::string folder = dir / "proj", home = dir / "home";
    const testing::ScopedEnv home_env("HOME", home);
    Project project = small_project(dir);
    project.output.path = folder + "/out/document.pdf";
    const std::string file = folder + "/job.corv.json";
    ASSERT_TRUE(model::save_project(project, file));
    Editor editor(file);
    App& app = editor.app;
    const auto before = entries_under(dir.path);
    const std::string chosen = placed(c.chosen, folder, home);

    app.output_file_request = true;  // what the Layout tab's "Choose…" asks for
    editor.frames();
    ASSERT_TRUE(app.typed_path);
    ASSERT_EQ(app.typed_path->kind, DialogKind::OutputFile);
    if (c.typed.empty()) editor.key(GLFW_KEY_BACKSPACE);  // the prefill is selected
    editor.host.type(std::u32string(c.typed.begin(), c.typed.end()));
    editor.frames();
    if (!c.typed.empty()) {
      const std::string line = (c.in_folder ? "That names a folder, so the file is " : "The file: ") + chosen;
      EXPECT_TRUE(editor.drew(line)) << "the window's line: " << line;
    }
    editor.key(GLFW_KEY_ENTER);
    EXPECT_FALSE(app.typed_path);
    EXPECT_EQ(app.doc.project.output.path, chosen) << "taken";

    editor.key(GLFW_KEY_S, ModCtrl);
    ASSERT_EQ(app.status, "saved " + file);
    const auto saved = Project::deserialize(*files::read_text(file));
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(saved->output.path, placed(c.saved, folder, home)) << "saved";
    const auto reopened = model::open_project(file);
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(reopened->output.path, chosen) << "reopened";
    EXPECT_EQ(app.doc.project.output.path, chosen) << "held after the save";

    editor.key(GLFW_KEY_E, ModCtrl);
    ASSERT_TRUE(app.typed_path);
    EXPECT_EQ(app.typed_path->path, chosen);
    EXPECT_TRUE(editor.drew("The file: " + chosen)) << "the export's window names the file";
    editor.key(GLFW_KEY_ENTER);
    ASSERT_TRUE(finish_export(editor));
    ASSERT_TRUE(app.export_state.is<ExportState::Done>())
        << std::get<ExportState::Failed>(app.export_state.kind).message;
    EXPECT_EQ(std::get<ExportState::Done>(app.export_state.kind).report.outputs, std::vector<std::string>{chosen});
    const fs::path written = dir.path / c.written;
    EXPECT_TRUE(fs::is_regular_file(written)) << written;
    const auto added = entries_under(dir.path);
    std::set<fs::path> made;
    std::set_difference(added.begin(), added.end(), before.begin(), before.end(), std::inserter(made, made.end()));
    EXPECT_EQ(made, made_for(dir.path, written, before)) << "the export made nothing but the file and its folders";
  }
}

// A project file whose output names a folder, written so by hand: the
// Layout tab names "out.pdf" for a path without a file name, and the
// export's window names, and the export writes, the file of that name in the
// folder. A folder that stands where the output's file name says is a folder
// all the same, never a file named after it.
TEST(TypedOutput, AFolderOutputWrittenByHandExportsTheFileTheTabNames) {
  const struct {
    std::string_view output;   // in the project file
    std::string_view tab;      // the file name the Layout tab shows
    std::string_view taken;    // "{F}" is the project's folder
    std::string_view written;  // under the test's folder
  } cases[] = {{"sub/", "out.pdf", "{F}/sub/out.pdf", "proj/sub/out.pdf"},
               {"./", "out.pdf", "{F}/out.pdf", "proj/out.pdf"},
               {"", "out.pdf", "{F}/out.pdf", "proj/out.pdf"},
               {"../", "out.pdf", "{F}/../out.pdf", "out.pdf"},
               {"pics", "pics", "{F}/pics/out.pdf", "proj/pics/out.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + std::string(c.output) + "\"");
    TempDir dir;
    fs::create_directories(dir.path / "proj/pics");
    Project project = small_project(dir);
    project.output.path = c.output;
    const std::string file = dir / "proj/job.corv.json";
    ASSERT_TRUE(model::save_project(project, file));
    Editor editor(file);
    App& app = editor.app;
    EXPECT_EQ(app::layout_model::output_file_name(app.doc.project.output.path), c.tab);
    editor.key(GLFW_KEY_E, ModCtrl);
    ASSERT_TRUE(app.typed_path);
    const std::string taken = placed(c.taken, dir / "proj", "");
    EXPECT_TRUE(editor.drew("That names a folder, so the file is " + taken)) << taken;
    editor.key(GLFW_KEY_ENTER);
    ASSERT_TRUE(finish_export(editor));
    ASSERT_TRUE(app.export_state.is<ExportState::Done>())
        << std::get<ExportState::Failed>(app.export_state.kind).message;
    EXPECT_EQ(std::get<ExportState::Done>(app.export_state.kind).report.outputs, std::vector<std::string>{taken});
    EXPECT_TRUE(fs::is_regular_file(dir.path / c.written)) << c.written;
  }
}

TEST(ExportJob, AnUnreadableDataFileFailsWithItsText) {
  TempDir dir;
  Project project = small_project(dir);
  project.data.csv_path = dir / "missing.csv";
  ASSERT_TRUE(model::save_project(project, dir / "job.corv.json"));
  Editor editor(dir / "job.corv.json");
  const std::string status = editor.app.status;
  editor.app.start_export(dir / "out.pdf");
  ASSERT_TRUE(finish_export(editor));
  ASSERT_TRUE(editor.app.export_state.is<ExportState::Failed>());
  EXPECT_NE(std::get<ExportState::Failed>(editor.app.export_state.kind).message.find("missing.csv"),
            std::string::npos);
  EXPECT_EQ(editor.app.status, status);
  EXPECT_TRUE(editor.host.items().find("Close"));
}

// The file the editor read the project from, or last saved it to, whatever
// its path leads to by the time of the export. The project is opened as
// job.corv.json, a link to real/job.corv.json.
TEST(ExportJob, TheOpenProjectFileIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&, Editor&)> after_opening;
  };
  const Case cases[] = {
      {"as it was opened", [](const TempDir&, Editor&) {}},
      {"saved again, a new file in its place",
       [](const TempDir& dir, Editor& editor) { ASSERT_TRUE(editor.app.doc.save_to(dir / "job.corv.json")); }},
      {"its link re-pointed since",
       [](const TempDir& dir, Editor&) {
         fs::create_directory(dir.path / "other");
         fs::copy_file(dir / "real/job.corv.json", dir / "other/job.corv.json");
         fs::create_symlink(dir / "other/job.corv.json", dir / "next.corv.json");
         fs::rename(dir / "next.corv.json", dir / "job.corv.json");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.path / "real");
    fs::create_symlink(dir / "real/job.corv.json", dir / "job.corv.json");
    ASSERT_TRUE(model::save_project(small_project(dir), dir / "job.corv.json"));
    Editor editor(dir / "job.corv.json");
    c.after_opening(dir, editor);
    const std::string saved = *files::read_text(dir / "real/job.corv.json");
    editor.app.start_export(dir / "real/job.corv.json");
    ASSERT_TRUE(finish_export(editor));
    ASSERT_TRUE(editor.app.export_state.is<ExportState::Failed>());
    EXPECT_NE(std::get<ExportState::Failed>(editor.app.export_state.kind).message.find("the job's project file"),
              std::string::npos);
    EXPECT_EQ(*files::read_text(dir / "real/job.corv.json"), saved);
  }
}

TEST(ExportJob, CancelStopsTheJobAtItsNextReport) {
  TempDir dir;
  Editor editor;
  // The worker is started by hand, after "Cancel" was clicked, so that the
  // job cannot finish first.
  std::function<void()> worker;
  const auto held = [&](std::function<void()> body) {
    worker = std::move(body);
    return Status{};
  };
  editor.app.export_state = app::begin_export(small_project(dir), dir / "out.pdf", std::nullopt, held);
  editor.frames();
  ASSERT_TRUE(editor.click("Cancel"));
  EXPECT_TRUE(editor.app.exporting()) << "running until the worker answers";
  worker();
  editor.frames();
  EXPECT_TRUE(editor.app.export_state.is<ExportState::Cancelled>());
  ASSERT_TRUE(editor.click("Close"));
  EXPECT_TRUE(editor.app.export_state.is<ExportState::Idle>());
}

}  // namespace
}  // namespace corvane
