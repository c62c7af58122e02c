/*
 * Tests the document model behind the editor: its undo and redo history, the byte budget that
 * trims that history, the joining of keystrokes into one step, and saving and opening project
 * files. The history tests drive `Doc` through `begin_change`/`end_change`, `checkpoint`, `undo`,
 * `redo` and the typing calls. They then read back its public state: `undo_stack`, `redo_stack`,
 * the parallel size lists, `revision` and `modified()`. The file tests run in the `DocFiles`
 * fixture, which gives each test an empty folder, writes project JSON there and reads saved files
 * back as bytes. Together they pin down how saving rewrites relative paths in the project and in
 * both history stacks.
 */
#include "gui/doc.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A folder of its own for each test, removed afterwards.
class DocFiles : public ::testing::Test {
protected:
  // The folder name joins the process id and the test name, so concurrent runs of the binary and
  // different tests never share a folder. The `remove_all` first clears what a run that ended
  // before `TearDown` left behind.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("corvane-doc-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the path of `name` inside the test's folder. A name with a subfolder, such as
  // "art/card.pdf", needs that subfolder created first, or writing to it fails.
  Path file(const std::string& name) const { return (dir_ / name).string(); }
  // The temporary stream is closed at the end of the statement, so the file is complete before its
  // path is returned. Binary mode keeps the bytes exactly as given.
  Path write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }
  // Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
  static std::string read(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

// A document whose project differs from the starter's by its bleed.
Doc with_bleed(double bleed) {
  // Starting from the starter gives an empty history and revision 0, so each test counts snapshots
  // and revisions from zero.
  Doc doc = Doc::starter();
  doc.project.bleed = bleed;
  return doc;
}

// One edit as the editors make it.
void set_bleed(Doc& doc, double bleed) {
  // Each bracketed edit pushes one snapshot of the project as it was before the edit and raises
  // the revision by one, unless `checkpointed` is set.
  doc.begin_change();
  doc.project.bleed = bleed;
  doc.end_change();
}

// 129 checkpoints snapshot bleeds 0 to 128. The stack holds at most 128 entries, the oldest at the
// front, so bleed 0 is dropped and the front holds 1.
TEST(DocHistory, KeepsTheNewest128Snapshots) {
  Doc doc;
  for (int i = 0; i < 129; ++i) {
    doc.project.bleed = i;
    doc.checkpoint();
  }
  ASSERT_EQ(doc.undo_stack.size(), 128u);
  EXPECT_EQ(doc.undo_stack.front().bleed, 1);
  EXPECT_EQ(doc.undo_stack.back().bleed, 128);
}

// The redo stack holds the state that was undone, and any new checkpoint clears it.
TEST(DocHistory, CheckpointAfterUndoForgetsTheRedo) {
  Doc doc = with_bleed(1);
  set_bleed(doc, 2);
  doc.undo();
  ASSERT_EQ(doc.redo_stack.size(), 1u);
  doc.checkpoint();
  EXPECT_TRUE(doc.redo_stack.empty());
}

// With both stacks empty, undo and redo leave the project untouched and do not raise the revision:
// the 5 set by hand stays 5.
TEST(DocHistory, UndoAndRedoOnEmptyStacksChangeNothing) {
  Doc doc = with_bleed(3);
  doc.revision = 5;
  doc.undo();
  doc.redo();
  EXPECT_EQ(doc.project.bleed, 3);
  EXPECT_EQ(doc.revision, 5u);
  EXPECT_TRUE(doc.undo_stack.empty());
  EXPECT_TRUE(doc.redo_stack.empty());
}

// Trace: setting 2 snapshots 1, setting 3 snapshots 2, and the two undos restore 2 then 1 while
// pushing 3 and 2 onto redo. Redo restores 2. The revision counts every step: two changes, two
// undos and one redo make 5.
TEST(DocHistory, UndoAndRedoExchangeWholeProjects) {
  Doc doc = with_bleed(1);
  set_bleed(doc, 2);
  set_bleed(doc, 3);
  doc.undo();
  doc.undo();
  EXPECT_EQ(doc.project.bleed, 1);
  doc.redo();
  EXPECT_EQ(doc.project.bleed, 2);
  EXPECT_EQ(doc.revision, 5u);
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_EQ(doc.redo_stack.size(), 1u);
}

// Setting `checkpointed` imitates a drag that took its snapshot at the start. The changes inside
// it push nothing, so the stack keeps only the snapshot of bleed 1, but each change still raises
// the revision, giving 2. One undo returns to the state before the drag.
TEST(DocHistory, ChangesDuringADragTakeNoFurtherSnapshot) {
  Doc doc = with_bleed(1);
  doc.checkpoint();
  doc.checkpointed = true;
  set_bleed(doc, 2);
  set_bleed(doc, 3);
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_EQ(doc.revision, 2u);
  doc.checkpointed = false;
  doc.undo();
  EXPECT_EQ(doc.project.bleed, 1);
}

// A starter document whose block holds `text_bytes` bytes of text and whose
// history may hold `budget` bytes.
Doc with_text(std::size_t text_bytes, std::size_t budget) {
  Doc doc = Doc::starter();
  // Bleed 0 is the first entry of the state list that the step test below keeps, so each later
  // state is told apart by a bleed of n + 1.
  doc.project.bleed = 0;
  doc.project.blocks[0].text.assign(text_bytes, 'x');
  doc.history_budget = budget;
  return doc;
}

// Decimal units, so the sizes and budgets in the cases read as round numbers.
constexpr std::size_t kb = 1000;
constexpr std::size_t mb = 1000 * kb;

// `estimated_bytes` must grow by at least the bytes each kind of field adds. For example, a
// thousand blocks against the starter's one add at least 999 × sizeof(Block), and a picture rule
// comparing two 1 MB strings adds at least 2 MB.
TEST(DocHistoryBudget, TheEstimateCountsWhatAProjectHolds) {
  struct Case {
    const char* name;
    void (*grow)(Project&);
    std::size_t at_least;  // bytes more than the starter project
  };
  const Case cases[] = {
      {"a thousand blocks", [](Project& p) { p.blocks.resize(1000); }, 999 * sizeof(Block)},
      {"a long block text", [](Project& p) { p.blocks[0].text.append(mb, 'x'); }, mb},
      {"a long block id", [](Project& p) { p.blocks[0].id.append(mb, 'x'); }, mb},
      {"a long font path",
       [](Project& p) { p.blocks[0].font = FontRef{FontRef::File{std::string(mb, 'x'), 0}}; }, mb},
      {"a long picture rule",
       [](Project& p) {
         p.blocks[0].image.emplace();
         p.blocks[0].image->rules.push_back(
             ImageRule{Comparison{Comparison::Between{std::string(mb, 'x'), std::string(mb, 'y')}}, "z"});
       },
       2 * mb},
      {"a long template path",
       [](Project& p) {
         p.template_.emplace();
         p.template_->path.assign(mb, 'x');
       },
       mb},
      {"a long data file path", [](Project& p) { p.data.csv_path = std::string(mb, 'x'); }, mb},
      {"a long output path", [](Project& p) { p.output.path.assign(mb, 'x'); }, mb},
  };
  const Project starter = app::starter_project();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project grown = starter;
    c.grow(grown);
    EXPECT_GE(doc::estimated_bytes(grown), doc::estimated_bytes(starter) + c.at_least);
  }
}

TEST(DocHistoryBudget, ALargeProjectKeepsTheStepsItsBudgetHoldsAndItsLastStep) {
  struct Case {
    const char* name;
    std::size_t text_bytes;
    std::size_t budget;
    int edits;
    std::size_t held;
  };
  // The starter is small, so the 128-snapshot cap decides the first case. In the second case each
  // snapshot counts at least its 100 KB of text, and nine fit the 1 MB budget. The third case
  // keeps one snapshot even though it alone is past the budget, so the last edit can always be
  // undone.
  const Case cases[] = {
      {"a small project, the usual budget", 0, Doc::default_history_budget, 200, 128},
      {"snapshots of 100 KB, a budget of 1 MB", 100 * kb, mb, 20, 9},
      {"a snapshot past the whole budget", 2 * mb, mb, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc = with_text(c.text_bytes, c.budget);
    for (int i = 1; i <= c.edits; ++i) set_bleed(doc, i);
    EXPECT_EQ(doc.undo_stack.size(), c.held);
    // The history may pass its budget only when the newest snapshot alone is larger than the
    // budget.
    EXPECT_LE(doc.history_bytes(), std::max(c.budget, doc.undo_sizes.back()));
    doc.undo();
    EXPECT_EQ(doc.project.bleed, c.edits - 1);
    while (!doc.undo_stack.empty()) doc.undo();
    // After every held step is undone, the bleed is that of the oldest snapshot kept. For example,
    // 20 edits with 9 held end at bleed 11.
    EXPECT_EQ(doc.project.bleed, c.edits - static_cast<int>(c.held));
  }
}

TEST(DocHistoryBudget, EveryStepKeepsTheHistoryWithinItsBudgetAndMovesByOneState) {
  struct Case {
    const char* name;
    std::size_t text_bytes;  // at first
    std::size_t growth;      // appended by each plain edit
    std::string_view steps;  // e: a plain edit, g: one adding 200 KB, G: one adding 600 KB, u: undo, r: redo
  };
  const Case cases[] = {
      {"equal steps past the budget", 100 * kb, 0, "eeeeeeeeeeeeeeeeeeeeuuuuuuuuuuuurrrrrrrrrrrrruuueee"},
      {"a project that grows with every edit", 0, 150 * kb, "eeeeeeeeeeuuuuuuuuuurrrrrrrrrruuueeeuuurrr"},
      {"a grown project undone onto a full history", 100 * kb, 0, "eeeeeeeeeeeeGuuurrr"},
      {"larger and larger steps undone", 100 * kb, 0, "eeeeeeeeeegGuuurrruu"},
      {"steps each past the whole budget", 0, 1500 * kb, "eeeuuurrruue"},
  };
  // After each step, the checks are: the project matches the modelled state, each size list runs
  // parallel to its stack, `history_bytes` equals the sum of the stacks' estimates, and the budget
  // holds whenever a stack has more than one snapshot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc = with_text(c.text_bytes, mb);
    // The states the document went through, told apart by their bleed; the
    // one shown is states[at].
    std::vector<double> states{0};
    std::size_t at = 0;
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
      const char step = c.steps[n];
      SCOPED_TRACE("step " + std::to_string(n) + " '" + step + "'");
      if (step == 'u' || step == 'r') {
        const bool back = step == 'u';
        // An undo or redo with nothing to go to is skipped. It would change nothing, and moving
        // `at` anyway would put the model out of step.
        if ((back ? doc.undo_stack : doc.redo_stack).empty()) continue;
        if (back) {
          doc.undo();
        } else {
          doc.redo();
        }
        at = back ? at - 1 : at + 1;
        // Even when trimming to the budget drops snapshots, the state just left must stay
        // reachable on the opposite stack.
        ASSERT_FALSE((back ? doc.redo_stack : doc.undo_stack).empty());  // the way back stays open
      } else {
        const std::size_t added = step == 'G' ? 600 * kb : step == 'g' ? 200 * kb : c.growth;
        doc.begin_change();
        doc.project.bleed = static_cast<double>(n + 1);
        doc.project.blocks[0].text.append(added, 'x');
        doc.end_change();
        // A new edit forgets every modelled state ahead of `at`, just as it clears the redo stack.
        states.resize(at + 1);
        states.push_back(doc.project.bleed);
        at += 1;
        ASSERT_FALSE(doc.undo_stack.empty());
      }
      ASSERT_EQ(doc.project.bleed, states[at]);
      ASSERT_EQ(doc.undo_sizes.size(), doc.undo_stack.size());
      ASSERT_EQ(doc.redo_sizes.size(), doc.redo_stack.size());
      std::size_t held = 0;
      for (const Project& p : doc.undo_stack) held += doc::estimated_bytes(p);
      for (const Project& p : doc.redo_stack) held += doc::estimated_bytes(p);
      ASSERT_EQ(doc.history_bytes(), held);
      // A stack holding a single snapshot may pass the budget, as in the case whose every step
      // adds 1500 KB.
      if (doc.undo_stack.size() > 1 || doc.redo_stack.size() > 1) {
        ASSERT_LE(held, doc.history_budget);
      }
    }
  }
}

// One keystroke into `field` at `seconds`, appending `typed` to the first block.
void type_into(Doc& doc, std::string_view field, double seconds, const std::string& typed) {
  // The field names where the keystroke went, and `seconds` is its time on the clock the typing
  // calls compare.
  doc.begin_typing(field, std::chrono::duration<double>(seconds));
  doc.project.blocks[0].text += typed;
  doc.end_change();
}

TEST(DocTyping, KeystrokesJoinOneStepUntilAPauseAJumpOrAnotherChange) {
  struct Case {
    const char* name;
    void (*between)(Doc&);  // after "a" at 10 s, before "b"
    double b_at;
    std::size_t steps;
  };
  // Trace, with "a" typed at 10 s as one step: "b" at 10.9 joins it, while at 11.0 (a full second)
  // or at 9.5 (the clock went back) it starts a second step. Typing into another field or making
  // another change adds a step between them, giving 3. `end_typing` stops the joining, giving 2.
  // An undo removes "a"'s step, so "b" starts the only one. In every case one undo removes the
  // "b".
  const Case cases[] = {
      {"goes on", [](Doc&) {}, 10.9, 1},
      {"a pause of a second", [](Doc&) {}, 11.0, 2},
      {"a clock that went back", [](Doc&) {}, 9.5, 2},
      {"another field", [](Doc& d) { type_into(d, "id/0", 10.1, ""); }, 10.2, 3},
      {"another change", [](Doc& d) { set_bleed(d, 3); }, 10.2, 3},
      {"a caret jump", [](Doc& d) { d.end_typing(); }, 10.2, 2},
      {"an undo", [](Doc& d) { d.undo(); }, 10.2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc = Doc::starter();
    doc.project.blocks[0].text.clear();
    type_into(doc, "block-text/0", 10, "a");
    c.between(doc);
    type_into(doc, "block-text/0", c.b_at, "b");
    EXPECT_EQ(doc.undo_stack.size(), c.steps);
    doc.undo();
    EXPECT_THAT(doc.project.blocks[0].text, Not(HasSubstr("b")));
  }
}

// While `checkpointed` is set, typing pushes nothing either, so only the manual checkpoint is on
// the stack.
TEST(DocTyping, TypingDuringADragTakesNoSnapshot) {
  Doc doc = Doc::starter();
  doc.checkpoint();
  doc.checkpointed = true;
  type_into(doc, "block-text/0", 1, "a");
  EXPECT_EQ(doc.undo_stack.size(), 1u);
}

TEST_F(DocFiles, SavesPathsBeneathTheFileRelativeAndOpensThemAbsolute) {
  fs::create_directories(dir_ / "art");
  Doc doc;
  doc.project.template_.emplace();
  doc.project.template_->path = file("art/card.pdf");
  const Path target = file("job.corv.json");
  ASSERT_TRUE(doc.save_to(target));

  // In the file, the template beneath the project's folder is written relative to it. `Doc::open`
  // resolves it against that folder back to the absolute path.
  EXPECT_THAT(read(target), HasSubstr(R"("path": "art/card.pdf")"));
  EXPECT_EQ(doc.project.template_->path, file("art/card.pdf"));  // the document keeps its absolute paths
  EXPECT_EQ(doc.path, target);

  const auto opened = Doc::open(target);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->project.template_->path, file("art/card.pdf"));
  EXPECT_EQ(opened->path, target);
}

// After a save the document names the files that opening the saved file
// names, in its project and in its history: a relative path, which means the
// working directory in the editor, comes to mean the project's folder as it
// does in the file, and a later save elsewhere keeps every file named.
TEST_F(DocFiles, ASaveLeavesTheProjectAsReopeningTheFileGivesIt) {
  fs::create_directories(dir_ / "jobs");
  Doc doc = Doc::starter();
  // The starter's output path "out.pdf" is relative, and this edit copies it into the undo
  // snapshot, which the save must rewrite too.
  set_bleed(doc, 4);  // the undo snapshot holds the starter's relative output
  doc.project.data.csv_path = "people.csv";
  doc.project.blocks[0].font = FontRef{FontRef::File{"fonts/a.ttf", 0}};
  doc.project.template_.emplace();
  doc.project.template_->path = file("art/card.pdf");
  const std::uint64_t unsaved = doc.revision;
  const Path target = file("jobs/badges.corv.json");
  ASSERT_TRUE(doc.save_to(target));

  const auto reopened = model::open_project(target);
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(doc.project, *reopened);
  // Relative paths are now resolved against the folder of the saved file: "out.pdf" becomes
  // jobs/out.pdf and "people.csv" becomes jobs/people.csv. The template, already absolute, stays
  // as it was.
  EXPECT_EQ(doc.project.output.path, file("jobs/out.pdf"));
  EXPECT_EQ(doc.project.data.csv_path, file("jobs/people.csv"));
  EXPECT_EQ(doc.project.template_->path, file("art/card.pdf"));
  EXPECT_FALSE(doc.modified());
  // Rewriting the paths raises the revision, yet the document counts as saved.
  EXPECT_GT(doc.revision, unsaved) << "views made for the files named before are made again";

  const Project saved = doc.project;
  const std::uint64_t revision = doc.revision;
  // The project already names every file absolutely, so saving elsewhere changes neither the
  // project nor the revision.
  ASSERT_TRUE(doc.save_to(file("elsewhere.corv.json")));
  EXPECT_EQ(doc.project, saved) << "a save in another folder names the same files";
  EXPECT_EQ(doc.revision, revision);

  doc.undo();
  EXPECT_EQ(doc.project.bleed, app::starter_project().bleed);
  EXPECT_EQ(doc.project.output.path, file("jobs/out.pdf")) << "an undo brings no relative path back";
}

// The redo side is rewritten as the undo side is: a step undone before a save
// in another folder comes back naming the saved project's files, not the
// starter's relative output, which would be exported into the working
// directory.
TEST_F(DocFiles, ARedoAfterASaveBringsNoRelativePathBack) {
  fs::create_directories(dir_ / "jobs");
  Doc doc = Doc::starter();
  ASSERT_EQ(doc.project.output.path, "out.pdf");
  set_bleed(doc, 4);
  doc.undo();
  ASSERT_EQ(doc.redo_stack.size(), 1u);
  // The state waiting on the redo stack still holds the starter's relative "out.pdf" until this
  // save rewrites it to the jobs folder.
  ASSERT_TRUE(doc.save_to(file("jobs/badges.corv.json")));

  doc.redo();
  EXPECT_EQ(doc.project.bleed, 4);
  EXPECT_EQ(doc.project.output.path, file("jobs/out.pdf"));
}

// Versions 0 and 1 open. Version 2 is refused as a schema-version error, with a message naming the
// file and asking for an upgrade.
TEST_F(DocFiles, ReadsSchemaVersionsUpToOne) {
  const Path v0 = write("v0.json", R"({"schema_version": 0, "layout": {"sheet": [612, 792]}})");
  EXPECT_TRUE(Doc::open(v0));

  const Path v2 = write("v2.json", R"({"schema_version": 2, "layout": {"sheet": [612, 792]}})");
  const auto refused = Doc::open(v2);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<Error::SchemaVersion>());
  EXPECT_EQ(refused.error().text(), "project " + v2 +
                                        " uses schema_version 2, but this build of corvane understands up to 1; "
                                        "upgrade corvane to open it");
}

// The old `split_every` field is read as a batch of that many sheets and then cleared, so a save
// writes only the batch form.
TEST_F(DocFiles, TurnsSplitEveryIntoABatchOfSheets) {
  const Path path =
      write("split.json", R"({"layout": {"sheet": [612, 792]}, "output": {"path": "o.pdf", "split_every": 3}})");
  auto doc = Doc::open(path);
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->project.output.batch, (Batch{3, BatchBy::Sheets}));
  EXPECT_FALSE(doc->project.output.split_every);

  ASSERT_TRUE(doc->save_to(path));
  const std::string saved = read(path);
  EXPECT_THAT(saved, HasSubstr(R"("by": "sheets")"));
  EXPECT_THAT(saved, Not(HasSubstr(R"("split_every": 3)")));
}

TEST_F(DocFiles, RefusesTextAfterTheJsonValue) {
  // Anything but whitespace after the JSON value is refused as a JSON error. Trailing spaces, tabs
  // and newlines are accepted.
  const Path path = write("trailing.json", "{\"layout\": {\"sheet\": [612, 792]}}  \n x");
  const auto doc = Doc::open(path);
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().is<Error::Json>());
  EXPECT_THAT(doc.error().text(), HasSubstr(path + " is not valid JSON: "));

  EXPECT_TRUE(Doc::open(write("spaces.json", "{\"layout\": {\"sheet\": [612, 792]}} \n\t ")));
}

TEST_F(DocFiles, NamesTheFileThatIsNotUtf8) {
  // A lone byte that is not valid UTF-8 is reported as an i/o error naming the file, not as a JSON
  // error.
  const Path path = write("latin1.json", "{\"layout\": {\"sheet\": [612, 792]}, \"bleed\": 1, \"x\": \"caf\xe9\"}");
  const auto doc = Doc::open(path);
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().is<Error::Io>());
  EXPECT_EQ(doc.error().text(), "i/o error on " + path + ": stream did not contain valid UTF-8");
}

TEST_F(DocFiles, AFileThatCannotBeReadGivesTheSystemError) {
  const auto doc = Doc::open(file("absent.json"));
  ASSERT_FALSE(doc);
  // The message carries the system's own text and error number after the file's path.
  EXPECT_EQ(doc.error().text(), "i/o error on " + file("absent.json") + ": No such file or directory (os error 2)");
}

TEST_F(DocFiles, AFailedSaveKeepsPathAndSavedRevision) {
  Doc doc;
  set_bleed(doc, 4);
  // The folder does not exist, so the write fails. The document keeps no path and stays modified,
  // since its saved revision is unchanged.
  const auto saved = doc.save_to(file("missing-folder/job.corv.json"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is<Error::Io>());
  EXPECT_FALSE(doc.path);
  EXPECT_TRUE(doc.modified());
}

TEST_F(DocFiles, UndoingBackToTheSavedProjectStillCountsAsUnsaved) {
  Doc doc;
  ASSERT_TRUE(doc.save_to(file("job.corv.json")));
  EXPECT_FALSE(doc.modified());
  set_bleed(doc, 4);
  EXPECT_TRUE(doc.modified());
  // The undo raises the revision, so the document counts as modified although its project equals
  // the saved one.
  doc.undo();
  EXPECT_TRUE(doc.modified());
}

TEST(StarterProject, ANewDocumentIsUnsavedHistoryFree) {
  const Doc doc = Doc::starter();
  EXPECT_EQ(doc.project, app::starter_project());
  EXPECT_FALSE(doc.path);
  EXPECT_TRUE(doc.undo_stack.empty());
  EXPECT_TRUE(doc.redo_stack.empty());
  EXPECT_EQ(doc.revision, 0u);
  EXPECT_FALSE(doc.modified());
  EXPECT_FALSE(doc.checkpointed);
}

TEST(StarterProject, HoldsTheAddressBlockOnALetterSheet) {
  const Project p = app::starter_project();
  EXPECT_EQ(p.schema_version, 1u);
  EXPECT_FALSE(p.template_);
  EXPECT_EQ(p.instance, (Size{288, 144}));
  EXPECT_EQ(p.bleed, 9);
  EXPECT_EQ(p.data, DataConfig{});
  EXPECT_EQ(p.output, OutputConfig{});
  EXPECT_EQ(p.display_unit, Project{}.display_unit);

  LayoutConfig layout;
  layout.sheet = {612, 792};
  layout.orientation = Orientation::Portrait;
  layout.margins = {36, 36, 36, 36};
  layout.gap = {18, 18};
  layout.grid = GridMode{GridMode::Auto{}};
  layout.flow = Flow{Axis::Horizontal, HDir::LeftToRight, VDir::TopToBottom};
  layout.align_h = layout.align_v = SheetAlign::Start;
  layout.start_cell = 0;
  layout.last_sheet = LastSheet::Blank;
  layout.repeat_mode.reset();
  EXPECT_EQ(p.layout, layout);

  ASSERT_EQ(p.blocks.size(), 1u);
  const Block& b = p.blocks[0];
  // Designated initialisers must follow `Block`'s member order. Listing every member makes the
  // comparison cover the whole block.
  Block expected{
      .id = "address",
      .rect = {18, 18, 252, 108},
      .text = "{{Name}}\n{{Address1}}\n{{Address2}}\n{{City}}, {{State}} {{Zip}}",
      .font = FontRef{FontRef::Family{"Helvetica"}},
      .size_pt = 11,
      .line_height = LineHeight{LineHeight::Multiple{1.2}},
      .letter_spacing = 0,
      .color = Color{Color::Gray{0}},
      .align_h = HAlign::Left,
      .align_v = VAlign::Top,
      .rotation_deg = 0,
      .overflow = Overflow{Overflow::Shrink{7}},
      .suppress_empty_lines = true,
      .transform = std::nullopt,
      .side = Side::Front,
      .page = std::nullopt,
      .barcode = std::nullopt,
      .image = std::nullopt,
  };
  EXPECT_EQ(b, expected);
  EXPECT_TRUE(p.validate());
}

}  // namespace
}  // namespace corvane
