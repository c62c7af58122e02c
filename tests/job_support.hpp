// Helpers of the render-job tests: small card projects with their data files,
// and the pages a job wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "core/job/job.hpp"
#include "core/job/output.hpp"
#include "core/job/prepare.hpp"
#include "tests/pdf_support.hpp"
#include "tests/sfnt_builder.hpp"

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

// A job taken up to its passes the way render takes it. Blocks point into the
// project, so a fixture stays where it was made.
struct PreparedJob {
  Project project;
  Warnings warnings;
  Dataset dataset;
  FontDb fonts;
  std::vector<PreparedBlock> blocks;
  Plan plan;
  image::PatternCache patterns;

  PreparedJob(Project p, const std::string& csv) : project(std::move(p)) {
    dataset = data::load_bytes(csv, "data.csv", project.data, warnings).value();
    blocks = job::prepare_blocks(project, dataset, job::fallback_font(fonts), fonts).value();
    plan = layout::plan(project, dataset.records.size(), project.instance->width, project.instance->height).value();
  }
  PreparedJob(const PreparedJob&) = delete;
};

// Cards of 200 × 100 on a letter sheet: a grid of `cols` × `rows` from the
// top-left corner (36, 36), gaps 18.
inline Project cards(std::vector<Block> blocks, std::uint64_t cols = 2, std::uint64_t rows = 6) {
  Project project;
  project.instance = Size{200, 100};
  project.bleed = 0;
  project.blocks = std::move(blocks);
  project.layout.grid = GridMode{GridMode::Pinned{cols, rows}};
  return project;
}

struct Drawn {
  std::vector<std::string> pages;  // the content streams, inflated
  std::vector<std::uint64_t> instances;
};

// The drawing pass over `sheets`, after measuring them and embedding the
// fonts as a job does; `pictures` stands for what the picture pass embedded.
inline Result<Drawn> draw(PreparedJob& job, SheetRange sheets, const TemplatePages* template_pages = nullptr,
                          const ProgressFn& progress = {}, const PictureMap* pictures = nullptr) {
  const UsedGlyphs used = job::measure(job.plan.placements, job.blocks, job.dataset, sheets, {}).value();
  const std::vector<JobFont> prepared = job::prepare_fonts(used, job.fonts).value();
  pdf::Document document = job::new_document();
  const FileFonts fonts = job::embed_fonts(document, prepared);
  const DrawInput input{job.project, job.plan,      job.blocks, job.dataset, *job.project.instance,
                        fonts,       template_pages, sheets,    progress,    pictures};
  auto drawn = job::draw_sheets(input, job.patterns, job.warnings);
  if (!drawn) return std::move(drawn).error();
  Drawn result{{}, drawn->instances};
  for (const pdf::Stream& page : drawn->pages) result.pages.push_back(testing::inflate(page.data));
  return result;
}

inline Drawn draw_ok(PreparedJob& job, SheetRange sheets = {0, 1}, const TemplatePages* template_pages = nullptr,
                     const PictureMap* pictures = nullptr) {
  auto drawn = draw(job, sheets, template_pages, {}, pictures);
  EXPECT_TRUE(drawn.ok()) << drawn.error().text();
  return drawn.ok() ? *drawn : Drawn{};
}

inline std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The driver the editor's export stands for, built beside the tests.
inline const std::string driver = std::string(CORVANE_BINARY_DIR) + "/bench/corvane-bench";

// Saves the project as the editor would and runs the driver on it.
inline Run run_driver(const ScratchDir& dir, const Project& project, const std::string& arguments = "") {
  const std::string file = dir / "job.corv.json";
  EXPECT_TRUE(model::save_project(project, file).ok());
  return run("(" + driver + " '" + file + "' " + arguments + " 2>'" + (dir / "stderr.txt") + "')");
}

inline std::string standard_error(const ScratchDir& dir) { return read_file(dir / "stderr.txt"); }

inline int exit_status(const Run& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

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

// Saves the project as the editor would and runs the driver on it; its
// standard error goes to stderr.txt in `dir`.
inline Run run_driver(const ScratchDir& dir, const Project& project, const std::string& arguments = "") {
  const std::string file = dir / "job.corv.json";
  EXPECT_TRUE(model::save_project(project, file).ok());
  return run("(" + driver + " '" + file + "' " + arguments + " 2>'" + (dir / "stderr.txt") + "')");
}

inline std::string standard_error(const ScratchDir& dir) { return read_file(dir / "stderr.txt"); }

inline int exit_status(const Run& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

}  // namespace corvane::testing
