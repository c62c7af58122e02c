// The size a file is expected to have, which the writing reports give as
// their total, against the files that jobs of each kind write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/job/job.hpp"
#include "core/pdf/parse.hpp"
#include "core/pdf/serialize.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using testing::card_project;
using testing::text_block;

// Many sheets of text: small objects, where the estimate's allowance for
// each object's own bytes matters most.
Project text_job(const testing::ScratchDir& dir) {
  Block title = text_block("name", "[b]{{name}}[/b]\nMember since 2019, Hamburg office");
  Block note = text_block("note", "{{name}} keeps the card until the end of the year", {10, 60, 180, 30});
  note.size_pt = 7;
  return card_project(dir, testing::names_csv(600), {title, note});
}

// A picture of its own on every card, JPEGs and PNGs taking turns: the
// picture's bytes are most of the file.
Project picture_job(const testing::ScratchDir& dir) {
  const std::string folder = dir / "photos";
  std::filesystem::create_directories(folder);
  std::string csv = "photo\n";
  for (int i = 0; i < 16; ++i) {
    std::string name = "p";
    name += std::to_string(i);
    if (i % 2 == 0) {
      const std::string colour = std::to_string(i / 16.0) + " 0.3 0.6 rg ";
      testing::write_jpeg(folder + "/" + name + ".jpg", colour + "0 0 120 90 re f 1 1 0 rg 10 10 50 40 re f", 120, 90,
                          i % 4 == 0);
    } else {
      testing::PngSpec spec{.width = 90, .height = 60, .color_type = PNG_COLOR_TYPE_RGB_ALPHA};
      for (std::uint32_t p = 0; p < spec.width * spec.height * 4; ++p) spec.rows.push_back(std::uint8_t(p * 7 + i));
      testing::write_picture(folder + "/" + name + ".png", testing::encode_png(spec));
    }
    csv += name + "\n";
  }
  Block photo = text_block("photo", "{{photo}}", {10, 10, 80, 80});
  photo.image = ImageRef{};
  photo.image->folder = folder;
  photo.image->fit = ImageFit::Fit;
  return card_project(dir, csv, {photo, text_block("name", "{{photo}}", {100, 10, 90, 30})});
}

// A template of pages that are mostly a picture, one page a card in turn.
Project template_job(const testing::ScratchDir& dir) {
  testing::write_bytes(dir / "template.pdf", testing::noisy_pages(3));
  Project project = card_project(dir, testing::names_csv(40), {text_block("name", "{{name}}")});
  project.template_ = TemplateRef{};
  project.template_->path = dir / "template.pdf";
  project.template_->pages.kind = PageSource::Cycle{};
  return project;
}

// The job hands its objects to the file as they are made; the file read back
// holds the same objects, with their stream data as stored, whose estimate is
// compared with the file's size.
TEST(JobSizeEstimate, CloseToTheSizeOfTheFileWritten) {
  struct Case {
    const char* job;
    std::function<Project(const testing::ScratchDir&)> project;
  };
  const Case cases[] = {{"text", text_job}, {"pictures", picture_job}, {"template", template_job}};
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    const Result<RenderReport> report = job::render(c.project(dir), RenderOptions{});
    ASSERT_TRUE(report.ok()) << c.job << ": " << report.error().text();
    ASSERT_EQ(report->outputs.size(), 1u) << c.job;
    EXPECT_TRUE(testing::reads_back(report->outputs[0])) << c.job;
    const std::string bytes = testing::read_file(report->outputs[0]);
    std::variant<pdf::Document, pdf::ReadError> read = pdf::read(bytes);
    ASSERT_TRUE(std::holds_alternative<pdf::Document>(read)) << c.job << ": " << std::get<pdf::ReadError>(read).text;
    const double estimate = double(pdf::estimate_size(std::get<pdf::Document>(read)));
    // Each object's own bytes are guessed, not counted: within a fifth.
    EXPECT_NEAR(estimate / double(bytes.size()), 1.0, 0.2) << c.job << ": " << estimate << " for " << bytes.size();
  }
}

}  // namespace
}  // namespace corvane
