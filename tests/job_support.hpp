// Helpers of the render-job tests: small card projects with their data files,
// and the pages a job wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/job/job.hpp"
#include "tests/pace.hpp"
#include "tests/pdf_support.hpp"
#include "tests/sfnt_builder.hpp"
#include "tests/watched_run.hpp"

namespace corvane::testing {

// A text block in DejaVu Sans, named by file so that no installed-font lookup
// decides the face.
inline Block text_block(std::string id, std::string text, Rect rect = {10, 10, 180, 80}) {
  Block block;
  block.id = std::move(id);
  block.rect = rect;
  block.text = std::move(text);
  block.size_pt = 10;
  block.font = FontRef{FontRef::File{test::dejavu_sans, 0}};
  return block;
}

// Cards of 200 × 100 pt, 2 × 6 on a letter sheet (margins 36, gaps 18), no
// bleed, deterministic output to out.pdf; the data file data.csv holds `csv`.
inline Project card_project(const ScratchDir& dir, const std::string& csv, std::vector<Block> blocks) {
  write_bytes(dir / "data.csv", csv);
  Project project;
  project.instance = Size{200, 100};
  project.bleed = 0;
  project.blocks = std::move(blocks);
  project.data.csv_path = dir / "data.csv";
  project.output.path = dir / "out.pdf";
  project.output.deterministic = true;
  return project;
}

// A data file of one column "name" holding `count` names "n1", "n2", ….
inline std::string names_csv(int count) {
  std::string csv = "name\n";
  for (int i = 1; i <= count; ++i) {
    csv += 'n';
    csv += std::to_string(i);
    csv += '\n';
  }
  return csv;
}

inline std::string error_text(const Result<RenderReport>& result) {
  return result.ok() ? "(no error)" : result.error().text();
}

// The page count qpdf reads from a file.
inline int page_count(const std::string& path) {
  const Run run = testing::run("qpdf --show-npages '" + path + "'");
  return run.status == 0 ? std::stoi(run.output) : -1;
}

// The driver that renders a saved project the way the editor's export does.
inline const std::string driver = std::string(CORVANE_BINARY_DIR) + "/bench/corvane-bench";

// How long a run of the driver on a test's project may take in a release
// build: each is a small job, done in a second.
inline constexpr std::chrono::seconds driver_bound{20};

// The test in which a run of the driver hung, if any.
inline std::string& test_whose_driver_hung() {
  static std::string name;
  return name;
}

inline std::string current_test() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(test->test_suite_name()) + "." + test->name() : "";
}

// The driver on the project file `file` saved in `dir`, run in `dir`, where
// the paths it is given lead, by `command_before` (an empty one: the shell
// itself); its standard error goes to stderr.txt in `dir`. It is ended once
// `answered` (where given) finds the answer in its standard output, and
// once it has taken the paced driver_bound, which only a hang does: the
// test fails, and makes no further run, each of which would hang alike.
inline Run run_saved(const ScratchDir& dir, const std::string& arguments, const std::string& command_before = "",
                     const std::string& file = "job.corv.json", const Answered& answered = {}) {
  const std::string test = current_test();
  if (test_whose_driver_hung() == test) return Run{-1, "not run: a run of the driver before it hung\n"};
  const std::chrono::seconds bound = paced(driver_bound);
  const Watched watched = run_watched("cd '" + dir.path().string() + "' && " + command_before + " " + driver + " '" +
                                          (dir / file) + "' " + arguments + " 2>'" + (dir / "stderr.txt") + "'",
                                      bound, answered);
  if (watched.bounded) {
    test_whose_driver_hung() = test;
    ADD_FAILURE() << "the driver, given \"" << arguments << "\", did not end within " << bound.count()
                  << " s; the test runs it no more";
  }
  return watched.run;
}

// Saves the project as the editor would, as `file` in `dir`, and runs the
// driver on it (see run_saved).
inline Run run_driver(const ScratchDir& dir, const Project& project, const std::string& arguments = "",
                      const std::string& file = "job.corv.json", const Answered& answered = {}) {
  EXPECT_TRUE(model::save_project(project, dir / file).ok());
  return run_saved(dir, arguments, "", file, answered);
}

inline std::string standard_error(const ScratchDir& dir) { return read_file(dir / "stderr.txt"); }

inline int exit_status(const Run& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

}  // namespace corvane::testing
