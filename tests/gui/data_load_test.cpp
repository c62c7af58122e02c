// Reading the data file without stalling the window, and the sheet plan of
// the derived state kept while nothing it is made from changes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "editor_support.hpp"
#include "gui/proof.hpp"

namespace corvane {
namespace {

void write_rows(const std::string& path, int rows) {
  std::ofstream csv(path, std::ios::binary);
  csv << "Name,City\n";
  for (int i = 1; i <= rows; ++i) csv << "Person number " << i << ",A town called " << i % 977 << '\n';
}

// A file past the at-once size is read on a worker: the frames go on with the
// earlier data shown, and the new rows arrive with their sheet plan in one step.
TEST(DataLoad, ALargeFileLandsInOneStepWhileTheEarlierDataStaysShown) {
  TempDir dir;
  write_rows(dir / "small.csv", 3);
  write_rows(dir / "large.csv", 40'000);  // about 1.5 MB
  Editor editor;
  editor.app.sidebar_tab = SidebarTab::Data;
  editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "small.csv");
  ASSERT_FALSE(editor.app.data_reading) << "a small file is read at once";
  ASSERT_TRUE(editor.app.dataset);
  EXPECT_EQ(editor.app.dataset->records.size(), 3u);

  editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "large.csv");
  ASSERT_TRUE(editor.app.data_reading);
  ASSERT_TRUE(editor.app.dataset);
  EXPECT_EQ(editor.app.dataset->records.size(), 3u) << "the earlier rows stay until the new ones land";
  editor.frame();

  ASSERT_TRUE(editor.data_read());
  ASSERT_TRUE(editor.app.dataset) << editor.app.data_error.value_or("");
  EXPECT_EQ(editor.app.dataset->records.size(), 40'000u);
  ASSERT_TRUE(editor.app.plan);
  EXPECT_EQ(editor.app.plan->records, 40'000u);
  editor.frames();
  EXPECT_EQ(editor.app.plan->records, 40'000u);
}

// A read that fails on the worker says why, as a read at once does, and the
// earlier data is gone with the settings it was read with. A row of exactly
// the most a row may hold is read; a row past it is refused where it is met,
// the rest of its line never read.
TEST(DataLoad, AFailedReadOnTheWorkerIsTheDataError) {
  const std::string field((std::size_t(1) << 20) - 1, 'x');
  std::string most_row;  // sixteen mebibytes, its line end not counted
  for (int i = 0; i < 16; ++i) most_row += field + ",";
  struct Case {
    std::string_view what;
    std::string csv;
    std::string_view error;  // empty: read
  };
  const Case cases[] = {
      {"a quote never closed", "Name,City\n\"" + std::string(2 << 20, 'x') + "\n", "is not closed"},
      {"a row past the limit, a quote never closed after it", "Name,City\n" + most_row + "x,\"" + field + "\n",
       "data row 1 is longer than 16777216 bytes, the most a row may hold"},
      {"a row of exactly the limit", "Name,City\r\n" + most_row + "\r\nAnn,Oslo\r\n", ""},
  };
  TempDir dir;
  write_rows(dir / "small.csv", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream file(dir / "read.csv", std::ios::binary | std::ios::trunc);
      file << c.csv;  // past the at-once size
    }
    Editor editor;
    editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "small.csv");
    editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "read.csv");
    ASSERT_TRUE(editor.app.data_reading);
    ASSERT_TRUE(editor.data_read());
    if (c.error.empty()) {
      ASSERT_TRUE(editor.app.dataset) << editor.app.data_error.value_or("");
      EXPECT_EQ(editor.app.dataset->records.size(), 2u);
    } else {
      EXPECT_FALSE(editor.app.dataset);
      ASSERT_TRUE(editor.app.data_error);
      EXPECT_NE(editor.app.data_error->find(c.error), std::string::npos) << *editor.app.data_error;
    }
    editor.frames();
  }
}

// The proof reads the data file itself: after a Reload it is made again, so
// that it never shows rows the file no longer holds.
TEST(DataLoad, AReloadMakesTheProofAgain) {
  TempDir dir;
  write_rows(dir / "small.csv", 3);
  Editor editor;
  editor.app.view = ViewMode::Instance;
  editor.app.sidebar_tab = SidebarTab::Data;
  editor.app.apply_dialog_result(editor.host, DialogKind::DataFile, 0, dir / "small.csv");
  ASSERT_TRUE(editor.proof_settled());
  ASSERT_TRUE(editor.app.proof.shown);
  const std::uint64_t made = proof::next_number();
  ASSERT_TRUE(editor.click("Reload"));
  ASSERT_TRUE(editor.proof_settled());
  EXPECT_TRUE(editor.app.proof.shown);
  EXPECT_GT(proof::next_number(), made) << "no proof made for the rows read again";
}

// The plan is made again only when what it is made from changes: a block's
// edit keeps it (a marked plan keeps its mark), a layout edit replaces it.
TEST(DerivedState, ThePlanIsKeptUntilItsInputsChange) {
  Editor editor;
  ASSERT_TRUE(editor.app.plan);
  constexpr std::uint64_t mark = 123'456;
  editor.app.plan->start_cell = mark;

  editor.app.commit([](Project& p) { p.blocks.at(0).rect.x += 5; });
  editor.frames();
  ASSERT_TRUE(editor.app.plan);
  EXPECT_EQ(editor.app.plan->start_cell, mark);

  editor.app.commit([](Project& p) { p.layout.gap.x += 5; });
  editor.frames();
  ASSERT_TRUE(editor.app.plan);
  EXPECT_NE(editor.app.plan->start_cell, mark);
}

}  // namespace
}  // namespace corvane
