#include "core/pdf/file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "core/files.hpp"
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
  EXPECT_THAT(onto_folder.error().text(), HasSubstr("a folder is there, not a regular file"));
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a", "file", "folder.pdf"}));
}

// Points the folder link `link` at `folder` in one step, as a rename over it
// does, so that the link is never missing.
void re_point(const std::filesystem::path& link, const std::filesystem::path& folder) {
  const std::filesystem::path next = link.string() + ".next";
  std::filesystem::create_symlink(folder, next);
  std::filesystem::rename(next, link);
}

// The file is made, looked at and renamed in the folder the path led to at
// the start, held open: a folder link on the path re-pointed between those
// steps (here by the check, which runs between them) can neither put the
// file over one that was not checked nor leave the temporary behind. Each
// row re-points the link after each call of the check to the folders listed:
// the first call comes before the file is made, the second before it is
// renamed. The link leads to real, whose out.pdf is replaced, at the start;
// kept holds a file that must not be replaced.
TEST(PdfFile, AFolderLinkRePointedBetweenTheStepsOfAWriteTurnsNothingElsewhere) {
  struct Case {
    const char* what;
    std::vector<std::string> after_checks;  // the folder the link leads to after each check
    std::string error;                      // empty: written to `written`; "{}" stands for the scratch folder
    std::string written = "";
  };
  const Case cases[] = {
      {"to the kept file once the file is made", {"kept"}, "refused {}/kept/out.pdf"},
      {"to the kept file between the last check and the rename", {"real", "kept"}, "", "real/out.pdf"},
      {"to a new name once the file is made", {"new"}, "", "new/out.pdf"},
      {"to a new name between the last check and the rename", {"real", "new"}, "", "real/out.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    for (const char* folder : {"real", "kept", "new"}) std::filesystem::create_directory(dir / folder);
    testing::write_bytes(dir / "real/out.pdf", "old");
    testing::write_bytes(dir / "kept/out.pdf", "kept");
    const files::FileId kept = *files::file_id(dir / "kept/out.pdf");
    std::filesystem::create_symlink(dir / "real", dir / "outdir");
    std::size_t checks = 0;
    const pdf::TargetCheck check = [&](const files::FileId& replaced) -> Status {
      const std::size_t call = checks++;
      if (call < c.after_checks.size()) re_point(dir / "outdir", dir / c.after_checks[call]);
      if (replaced == kept) return Error::message("refused " + (dir / "kept/out.pdf"));
      return {};
    };
    const pdf::Document document = document_of_streams(1);
    pdf::StreamedFile file;
    Result<std::uint64_t> written = file.open(document, 1, dir / "outdir/out.pdf", check)
                                        ? file.finish()
                                        : Result<std::uint64_t>(Error::message("not opened"));
    std::string error = c.error;
    if (const auto at = error.find("{}"); at != std::string::npos) error.replace(at, 2, dir.path().string());
    EXPECT_EQ(written ? "" : written.error().text(), error);
    EXPECT_EQ(testing::read_file(dir / "kept/out.pdf"), "kept");
    for (const char* folder : {"real", "kept", "new"}) {
      for (const std::string& name : folder_entries(dir / folder)) {
        EXPECT_EQ(name, "out.pdf") << folder << ": a temporary left";
      }
    }
    if (!c.written.empty()) {
      EXPECT_EQ(testing::read_file(dir / c.written), pdf::to_bytes(document).value());
    }
    if (c.written != "real/out.pdf") {
      EXPECT_EQ(testing::read_file(dir / "real/out.pdf"), "old");
    }
  }
}

// A streamed file made of a head of more than a piece and two objects of
// several pieces, a stream and a copy of a file: the call comes between the
// pieces of each, and between those of the file as the disk takes it before
// the file is complete, where a caller reports; a failed call ends the write
// there and leaves nothing. The bytes are those of the whole document.
TEST(PdfFile, AStreamedFileCallsBetweenThePiecesOfWhatItMakes) {
  constexpr std::uint64_t piece = pdf::StreamedFile::write_piece;
  std::mt19937 random(11);
  std::string samples(piece * 5 / 2, '\0');
  for (char& byte : samples) byte = char(random());
  struct Case {
    const char* what;
    int failing_call;  // 0: none fails
  };
  // One in the head, two in the stream, one in the copy, then one between
  // each two pieces of the whole file.
  const Case cases[] = {
      {"none fails", 0},
      {"while the head is made", 1},
      {"between the pieces of a stream", 2},
      {"between the pieces of a copy", 4},
      {"while the file goes to the disk", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    testing::write_bytes(dir / "copied.bin", samples.substr(0, piece * 3 / 2));
    const pdf::Document head = document_of_streams(int(piece / 10000) + 10);
    pdf::Document whole = head;
    const std::uint32_t first = whole.reserve(2);
    pdf::Dict dict;
    dict.set("Type", pdf::name("XObject"));
    EXPECT_TRUE(whole.put({first, 0}, pdf::Stream{dict, samples}));
    EXPECT_TRUE(whole.put({first + 1, 0}, pdf::Stream{dict, samples.substr(0, piece * 3 / 2)}));
    int calls = 0;
    Status written;
    {
      pdf::StreamedFile file([&]() -> Status {
        if (++calls == c.failing_call) return Error::message("stopped");
        return {};
      });
      written = file.open(head, first, dir / "out/out.pdf");
      if (written) written = file.add(first, pdf::Stream{dict, samples});
      const Result<files::ReadFile> copied = files::open_regular(dir / "copied.bin");
      ASSERT_TRUE(copied.ok());
      if (written) written = file.add_copy(first + 1, dict, *copied);
      if (written) {
        const Result<std::uint64_t> finished = file.finish();
        if (!finished) written = finished.error();
      }
    }
    EXPECT_EQ(written ? "" : written.error().text(), c.failing_call ? "stopped" : "");
    if (c.failing_call == 0) {
      const std::string bytes = testing::read_file(dir / "out/out.pdf");
      EXPECT_EQ(bytes, pdf::to_bytes(whole).value());
      EXPECT_EQ(calls, 4 + int((bytes.size() + piece - 1) / piece) - 1);
    } else {
      EXPECT_EQ(calls, c.failing_call);
      EXPECT_THAT(folder_entries(dir / "out"), ::testing::IsEmpty());
    }
  }
}

}  // namespace
}  // namespace corvane
