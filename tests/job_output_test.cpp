/*
 * Checks the job's output helpers. It covers how one configured path becomes the name of each of
 * several files, and how seconds since 1970 become a PDF date. It checks what the info dictionary
 * and trailer hold with and without fixed output. It also checks how writing a document reports
 * progress, and which refused reports cancel it or leave the file behind.
 */
#include "core/job/output.hpp"

#include <filesystem>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/job/job.hpp"
#include "core/pdf/file.hpp"
#include "core/pdf/serialize.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::MatchesRegex;

// Each name carries the file's number counted from 1, padded to three digits and wider when
// needed, as in 1000. A single file keeps the configured path unchanged, a missing extension
// becomes .pdf, and a path with no usable name falls back to out.
TEST(JobOutput, FileNamesOfSeveralFiles) {
  struct Case {
    Path configured;
    std::uint64_t i, n;
    Path path;
  };
  const Case cases[] = {
      {"/out/job.pdf", 0, 1, "/out/job.pdf"},
      {"/out/job.pdf", 0, 3, "/out/job_001.pdf"},
      {"/out/job.pdf", 2, 3, "/out/job_003.pdf"},
      {"job.pdf", 999, 1200, "job_1000.pdf"},
      {"report.final.pdf", 0, 2, "report.final_001.pdf"},
      {"dir/name", 0, 2, "dir/name_001.pdf"},
      {"name.", 0, 2, "name_001."},
      {".hidden", 0, 2, ".hidden_001.pdf"},
      {"some/dir/..", 0, 2, "some/dir/../out_001.pdf"},
      {"some/dir/", 1, 2, "some/dir_002.pdf"},
      {"", 0, 2, "out_001.pdf"},
      {"/", 0, 2, "/out_001.pdf"},
      {"bad\xFF.pdf", 0, 2, "out_001.pdf"},
      {"good.p\xFF", 0, 2, "good_001.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(job::output_path(c.configured, c.i, c.n), c.path) << c.configured;
}

// Times are in UTC, and negative seconds count back before 1970, so -1 is the last second of 1969.
TEST(JobOutput, DatesInUtc) {
  EXPECT_EQ(job::pdf_date(1706745599), "D:20240131235959Z");
  EXPECT_EQ(job::pdf_date(0), "D:19700101000000Z");
  EXPECT_EQ(job::pdf_date(-1), "D:19691231235959Z");
  EXPECT_EQ(job::pdf_date(951782400), "D:20000229000000Z");
}

TEST(JobOutput, InfoAndDocumentId) {
  pdf::Document plain;
  // Object 1 is already taken, so the info dictionary becomes object 2.
  plain.add(pdf::Null{});
  job::write_info(plain, false);
  EXPECT_EQ(*plain.trailer.get("Info"), pdf::Object(pdf::ObjectId{2, 0}));
  EXPECT_THAT(testing::object_text(plain, {2, 0}),
              MatchesRegex(R"(<< /Producer \(corvane 0\.1\.0\) /CreationDate \(D:20[0-9]{12}Z\) >>)"));
  EXPECT_EQ(plain.trailer.get("ID"), nullptr);

  // With fixed output the info dictionary has no creation date and the trailer gets a constant ID.
  // An Info reference already in the trailer is replaced by the new object, which is object 1
  // here.
  pdf::Document fixed;
  fixed.trailer.set("Info", pdf::ObjectId{9, 0});
  job::write_info(fixed, true);
  EXPECT_EQ(testing::object_text(fixed, {1, 0}), "<< /Producer (corvane 0.1.0) >>");
  EXPECT_THAT(pdf::to_bytes(fixed).value(),
              ::testing::HasSubstr("/Info 1 0 R /ID [<00000000000000000000000000000000> "
                                   "<00000000000000000000000000000000>]"));
}

// About 1 MiB that does not compress, in streams of 4 KiB, which the file
// receives in small pieces.
pdf::Document large_document() {
  std::mt19937 random(6);
  pdf::Document document;
  // 256 streams of 4096 bytes make 1 MiB, and the seeded noise is the same on every run.
  for (int i = 0; i < 256; ++i) {
    std::string noise(4096, '\0');
    for (char& c : noise) c = char(random());
    document.add(pdf::Stream{pdf::Dict(), noise});
  }
  return document;
}

TEST(JobOutput, WritingReportsAndWhichRefusalsCount) {
  struct Report {
    std::uint64_t done, total;
  };
  testing::ScratchDir dir;
  const pdf::Document document = large_document();
  const std::uint64_t expected = pdf::estimate_size(document);
  struct Case {
    const char* what;
    std::function<bool(const Report&)> refuse;
    bool cancelled;
    bool written;
  };
  // Refusing the first report, done 0 of 1, cancels before any file exists. Refusing the last,
  // where done equals total, cancels but leaves the written file. A refusal of a report made while
  // the bytes go out is ignored.
  const Case cases[] = {
      {"everything accepted", [](const Report&) { return false; }, false, true},
      {"reports while the bytes go out", [&](const Report& r) { return r.total == expected; }, false, true},
      {"the first", [](const Report& r) { return r.done == 0; }, true, false},
      {"the last", [](const Report& r) { return r.done > 0 && r.done == r.total; }, true, true},
  };
  for (const auto& c : cases) {
    const std::string path = dir / (std::string(c.what) + ".pdf");
    std::vector<Report> reports;
    const ProgressFn progress = [&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(stage, "writing");
      reports.push_back({done, total});
      return !c.refuse(reports.back());
    };
    const auto written = job::write_output(document, path, progress);
    EXPECT_EQ(written.ok() ? std::string() : written.error().text(), c.cancelled ? "cancelled" : "") << c.what;
    EXPECT_EQ(std::filesystem::exists(path), c.written) << c.what;
    // A cancelled first report leaves no file, so there is nothing more to check.
    if (!c.written) continue;
    const std::uint64_t size = std::filesystem::file_size(path);
    ASSERT_GE(reports.size(), 5u) << c.what;
    EXPECT_EQ(reports.front().done, 0u);
    EXPECT_EQ(reports.front().total, 1u);
    // Each report between the first and the last comes at least progress_step bytes after the one
    // before, and its total is the estimated size.
    std::uint64_t due = pdf::progress_step;
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
      EXPECT_GE(reports[i].done, due);
      EXPECT_EQ(reports[i].total, expected);
      due = reports[i].done + pdf::progress_step;
    }
    // The file ends before the next report would be due, so no report was skipped along the way.
    EXPECT_LT(size, due);
    // The last report gives the real size of the file, not the estimate.
    EXPECT_EQ(reports.back().done, size);
    EXPECT_EQ(reports.back().total, size);
  }
}

}  // namespace
}  // namespace corvane
