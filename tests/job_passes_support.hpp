// Helpers of the tests of the job's passes: a job prepared up to its passes
// and its drawing pass run alone.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/job/job.hpp"
#include "core/job/output.hpp"
#include "core/job/prepare.hpp"
#include "core/job/workers.hpp"
#include "tests/pdf_support.hpp"

namespace corvane::testing {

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
  job::Workers workers{1};  // the passes' one thread

  PreparedJob(Project p, const std::string& csv) : project(std::move(p)) {
    dataset = data::load_bytes(csv, "data.csv", project.data, warnings).value();
    blocks = job::prepare_blocks(project, dataset, job::fallback_font(fonts), fonts, warnings).value();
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
  const UsedGlyphs used = job::measure(job.plan.placements, job.blocks, job.dataset, sheets, {}, job.workers).value();
  const std::vector<JobFont> prepared = job::prepare_fonts(used, job.fonts).value();
  pdf::Document document = job::new_document();
  const FileFonts fonts = job::embed_fonts(document, prepared);
  const DrawInput input{job.project, job.plan,      job.blocks, job.dataset, *job.project.instance,
                        fonts,       template_pages, sheets,    progress,    pictures};
  auto drawn = job::draw_sheets(input, job.workers, job.patterns, job.warnings);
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

}  // namespace corvane::testing
