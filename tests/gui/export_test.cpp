// The export: its texts and bar, the states a look at the worker's channel
// leads to, a real job through the editor with its window, and cancelling.
#include "gui/app/export.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "core/files.hpp"
#include "core/template.hpp"
#include "editor_support.hpp"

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
  const auto& texts = editor.host.items().texts;
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.text == written; }))
      << "the window's file line";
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
