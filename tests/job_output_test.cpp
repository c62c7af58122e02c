#include "core/job/output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::MatchesRegex;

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

TEST(JobOutput, DatesInUtc) {
  EXPECT_EQ(job::pdf_date(1706745599), "D:20240131235959Z");
  EXPECT_EQ(job::pdf_date(0), "D:19700101000000Z");
  EXPECT_EQ(job::pdf_date(-1), "D:19691231235959Z");
  EXPECT_EQ(job::pdf_date(951782400), "D:20000229000000Z");
}

TEST(JobOutput, InfoAndDocumentId) {
  pdf::Document plain;
  plain.add(pdf::Null{});
  job::write_info(plain, false);
  EXPECT_EQ(*plain.trailer.get("Info"), pdf::Object(pdf::ObjectId{2, 0}));
  EXPECT_THAT(testing::object_text(plain, {2, 0}),
              MatchesRegex(R"(<< /Producer \(corvane 0\.1\.0\) /CreationDate \(D:20[0-9]{12}Z\) >>)"));
  EXPECT_EQ(plain.trailer.get("ID"), nullptr);

  pdf::Document fixed;
  fixed.trailer.set("Info", pdf::ObjectId{9, 0});
  job::write_info(fixed, true);
  EXPECT_EQ(testing::object_text(fixed, {1, 0}), "<< /Producer (corvane 0.1.0) >>");
  EXPECT_THAT(pdf::to_bytes(fixed).value(),
              ::testing::HasSubstr("/Info 1 0 R /ID [<00000000000000000000000000000000> "
                                   "<00000000000000000000000000000000>]"));
}

}  // namespace
}  // namespace corvane
