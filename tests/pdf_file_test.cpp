#include "core/pdf/file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>

#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;

// A document of `count` streams of 10 KB of bytes that do not compress.
pdf::Document document_of_streams(int count) {
  std::mt19937 random(7);
  pdf::Document doc;
  pdf::Dict pages;
  pages.set("Type", pdf::name("Pages"));
  pages.set("Kids", pdf::Array());
  pages.set("Count", 0);
  pdf::Dict catalog;
  catalog.set("Type", pdf::name("Catalog"));
  catalog.set("Pages", doc.add(pages));
  doc.trailer.set("Root", doc.add(catalog));
  for (int i = 0; i < count; ++i) {
    std::string data(10000, '\0');
    for (char& c : data) c = char(random());
    doc.add(pdf::Stream{pdf::Dict(), data});
  }
  return doc;
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PdfFile, ReportsProgressEveryQuarterMebibyte) {
  testing::ScratchDir dir;
  const pdf::Document doc = document_of_streams(100);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const Result<std::uint64_t> written =
      pdf::write_file(doc, dir / "big.pdf", [&](std::uint64_t done, std::uint64_t total) {
        reports.emplace_back(done, total);
      });
  ASSERT_TRUE(written.ok()) << written.error().text();
  const std::string bytes = testing::read_file(dir / "big.pdf");
  EXPECT_EQ(bytes, pdf::to_bytes(doc).value());
  EXPECT_EQ(*written, bytes.size());

  ASSERT_EQ(reports.size(), bytes.size() / pdf::progress_step);
  std::uint64_t due = pdf::progress_step;
  for (const auto& [done, total] : reports) {
    EXPECT_GE(done, due);
    EXPECT_LT(done, due + 100000);  // at the first piece that reaches the mark
    EXPECT_EQ(total, pdf::estimate_size(doc));
    due = done + pdf::progress_step;
  }

  reports.clear();
  ASSERT_TRUE(pdf::write_file(document_of_streams(2), dir / "small.pdf",
                              [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); })
                  .ok());
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(testing::qpdf_clean(dir / "small.pdf"));
}

TEST(PdfFile, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
  testing::ScratchDir dir;
  const std::string path = dir / "out.pdf";
  ASSERT_TRUE(pdf::write_file(document_of_streams(1), path).ok());
  const std::string earlier = testing::read_file(path);

  // A size limit makes the write fail part-way, as a full disk would.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  const Result<std::uint64_t> failed = pdf::write_file(document_of_streams(50), path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "i/o error on " + path + ": File too large (os error 27)");
  EXPECT_EQ(testing::read_file(path), earlier);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pdf"});

  // A document the serialiser refuses fails the same way.
  pdf::Document broken;
  broken.add(pdf::Array{pdf::Stream{}});
  const Result<std::uint64_t> refused = pdf::write_file(broken, path);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "i/o error on " + path + ": object 1 holds a stream inside another object");
  EXPECT_EQ(testing::read_file(path), earlier);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pdf"});

  // A good write replaces the file.
  ASSERT_TRUE(pdf::write_file(document_of_streams(2), path).ok());
  EXPECT_NE(testing::read_file(path), earlier);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(PdfFile, CreatesMissingFoldersButNotInsideAFile) {
  testing::ScratchDir dir;
  ASSERT_TRUE(pdf::write_file(document_of_streams(0), dir / "a/b/c.pdf").ok());
  EXPECT_TRUE(testing::qpdf_clean(dir / "a/b/c.pdf"));

  testing::write_bytes(dir / "file", "x");
  const Result<std::uint64_t> inside = pdf::write_file(document_of_streams(0), dir / "file/sub/c.pdf");
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.error().text(), "i/o error on " + (dir / "file/sub") + ": Not a directory (os error 20)");

  std::filesystem::create_directory(dir / "folder.pdf");
  const Result<std::uint64_t> onto_folder = pdf::write_file(document_of_streams(0), dir / "folder.pdf");
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_THAT(onto_folder.error().text(), HasSubstr("Is a directory"));
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a", "file", "folder.pdf"}));
}

}  // namespace
}  // namespace corvane
