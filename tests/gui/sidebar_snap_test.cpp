// The Snap tab: settings of the editor that never reach the project.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "editor_support.hpp"
#include "gui/app/length_field.hpp"

namespace corvane {
namespace {

// Reads the whole file in binary so the comparison sees every byte.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SnapTab, OptionsChangeNeitherTheRevisionNorTheSavedFile) {
  TempDir dir;
  const std::string file = dir / "job.corv.json";
  ASSERT_TRUE(model::save_project(app::starter_project(), file));
  Editor editor(file);
  editor.app.sidebar_tab = SidebarTab::Snap;
  editor.frames();
  const std::string before = read_file(file);

  // Snap options live on the App, not the project, so toggles move neither revision, undo stack
  // nor modified flag.
  ASSERT_TRUE(editor.click("instance edges"));
  ASSERT_TRUE(editor.click("grid"));
  EXPECT_FALSE(editor.app.snap.instance_edges);
  EXPECT_TRUE(editor.app.snap.grid);
  EXPECT_EQ(editor.app.doc.revision, 0u);
  EXPECT_TRUE(editor.app.doc.undo_stack.empty());
  EXPECT_FALSE(editor.app.doc.modified());

  // Saving writes the same bytes as before, so no snap setting reaches the file.
  ASSERT_EQ(editor.app.save(editor.host), SaveOutcome::Written);
  EXPECT_EQ(read_file(file), before);
}

TEST(SnapTab, WhileDisabledTheOtherOptionsStayAsTheyWere) {
  Editor editor;
  editor.app.sidebar_tab = SidebarTab::Snap;
  editor.frames();
  // With snapping off, the other options still toggle and keep their values.
  ASSERT_TRUE(editor.click("enabled (hold Alt to suspend)"));
  EXPECT_FALSE(editor.app.snap.enabled);
  ASSERT_TRUE(editor.click("instance centre"));
  EXPECT_TRUE(editor.app.snap.instance_centre);
}

TEST(SnapTab, TheGridStepShowsInTheDisplayUnit) {
  struct Case {
    Unit unit;
    double shown;
  };
  // The default grid step is 9 pt: at 72 pt per inch that is 0.125 in, and at 25.4 mm per inch
  // 3.175 mm.
  const Case cases[] = {{Unit::Pt, 9}, {Unit::In, 0.125}, {Unit::Mm, 3.175}};
  for (const Case& c : cases) EXPECT_NEAR(app::shown_length(SnapSettings{}.grid_pt, c.unit), c.shown, 1e-12);
  // stored_length goes back to points: 0.5 in × 72 = 36, and 0.5 mm ÷ 25.4 × 72 ≈ 1.417.
  EXPECT_DOUBLE_EQ(app::stored_length(0.5, Unit::In), 36);
  EXPECT_NEAR(app::stored_length(0.5, Unit::Mm), 1.417, 1e-3);
}

}  // namespace
}  // namespace corvane
