#include "core/pdf/file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/files.hpp"
#include "pdf_support.hpp"
#include "tests/child_process.hpp"
#include "tests/hold_open.hpp"
#include "tests/no_threads.hpp"
#include "tests/pace.hpp"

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
  EXPECT_EQ(inside.error().text(),
            "i/o error on " + (dir / "file/sub/c.pdf") + ": " + (dir / "file") + " on its path is a file, not a folder");

  std::filesystem::create_directory(dir / "folder.pdf");
  const Result<std::uint64_t> onto_folder = pdf::write_file(document_of_streams(0), dir / "folder.pdf");
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_THAT(onto_folder.error().text(), HasSubstr("a folder is there, not a regular file"));
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a", "file", "folder.pdf"}));
}

// The bytes of a copy come from a file the caller opened: when that file
// cannot be read, ends before the size it was opened with, or is found
// changed once copied (of another size, or written over at its size, as its
// change time tells however its modification time is set), it is the
// caller's to name; a failure to write is the file's own.
TEST(PdfFile, ACopyTellsAChangedContentFileFromAFileThatCannotBeWritten) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const std::string& content)> change;  // once it is open
    rlim_t size_limit;                                        // of the files the process writes
    std::string error;                                        // "{}" stands for the scratch folder
  };
  const auto unchanged = [](const std::string&) {};
  static const std::string other(200000, 'y');
  const Case cases[] = {
      {"unchanged", unchanged, RLIM_INFINITY, ""},
      {"cut short", [](const std::string& content) { fs::resize_file(content, 1000); }, RLIM_INFINITY,
       "the content changed"},
      {"grown", [](const std::string& content) { fs::resize_file(content, 300000); }, RLIM_INFINITY,
       "the content changed"},
      {"written over at its size", [](const std::string& content) { testing::write_bytes(content, other); },
       RLIM_INFINITY, "the content changed"},
      {"written over at its size, its modification time set back",
       [](const std::string& content) {
         struct stat before {};
         ::stat(content.c_str(), &before);
         testing::write_bytes(content, other);
         const timespec times[] = {{0, UTIME_OMIT}, before.st_mtim};
         ::utimensat(AT_FDCWD, content.c_str(), times, 0);
       },
       RLIM_INFINITY, "the content changed"},
      {"a file that cannot be written", unchanged, 100000, "i/o error on {}/out.pdf: File too large (os error 27)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    testing::write_bytes(dir / "content", std::string(200000, 'x'));
    // Opened as a picture's file is, whose changes its stamp tells however
    // soon they come.
    const Result<files::ReadFile> content = files::open_settled(dir / "content");
    ASSERT_TRUE(content.ok());
    c.change(dir / "content");
    pdf::Document document = document_of_streams(0);
    const std::uint32_t number = document.reserve(1);
    pdf::StreamedFile file;
    ASSERT_TRUE(file.open(document, number, dir / "out.pdf").ok());
    const pdf::ContentFailure failure = [](std::optional<int> read_error) {
      return Error::message(read_error ? "the content could not be read" : "the content changed");
    };

    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = std::min(c.size_limit, saved.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const Status copied = file.add_copy(number, pdf::Dict(), *content, failure);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    std::string error = c.error;
    if (const auto at = error.find("{}"); at != std::string::npos) error.replace(at, 2, dir.path().string());
    EXPECT_EQ(copied ? "" : copied.error().text(), error);
  }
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

// One writer of whole files: `opened` is called once the file is made and
// before a byte of its data goes out, by the writer that shows that moment.
struct Writer {
  const char* what;
  Status (*write)(const std::string& path, const std::function<void()>& opened);
};

Status streamed(const std::string& path, const std::function<void()>& opened) {
  const pdf::Document document = document_of_streams(1);
  pdf::StreamedFile file;
  if (Status status = file.open(document, 1, path); !status) return status;
  opened();
  if (Result<std::uint64_t> written = file.finish(); !written) return written.error();
  return {};
}

// A save, a document written at once, and one streamed.
const Writer writers[] = {
    {"a save", [](const std::string& path, const std::function<void()>&) { return files::write_whole(path, "saved"); }},
    {"a document",
     [](const std::string& path, const std::function<void()>&) -> Status {
       if (Result<std::uint64_t> written = pdf::write_file(document_of_streams(1), path); !written) {
         return written.error();
       }
       return {};
     }},
    {"a streamed document", streamed},
};

// What the temporary a write is making in `folder` is, when there is one.
std::optional<struct stat> temporary_in(const std::filesystem::path& folder) {
  for (const std::string& name : folder_entries(folder)) {
    struct stat info {};
    if (name.ends_with(".tmp") && ::lstat((folder / name).c_str(), &info) == 0) return info;
  }
  return std::nullopt;
}

mode_t current_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A replaced file's mode goes to its replacement. Until just before it is
// put in place, the temporary is its owner's alone to read and write
// (looked at where the streamed writer has made its file, before a byte of
// the data is written), so that no one else reads a private file's
// replacement and the sweep of a later write can open it. A new file gets
// the mode new files get.
TEST(PdfFile, AReplacedFileKeepsItsMode) {
  struct Case {
    const char* what;
    std::optional<mode_t> replaced;  // none: a new file
  };
  const Case cases[] = {
      {"a private file", 0600},
      {"a write-protected file", 0444},
      {"a file its group may read", 0640},
      {"a file all may write", 0666},
      {"a file its owner may write but not read", 0200},
      {"a file no one may read or write", 0000},
      {"a new file", std::nullopt},
  };
  for (const Case& c : cases) {
    const mode_t wanted = c.replaced ? *c.replaced : 0666 & ~current_umask();
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
      testing::ScratchDir dir;
      const std::string path = dir / "out.pdf";
      if (c.replaced) {
        testing::write_bytes(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), *c.replaced), 0);
      }
      std::optional<struct stat> temporary;
      const Status written = writer.write(path, [&] { temporary = temporary_in(dir.path()); });
      ASSERT_TRUE(written.ok()) << written.error().text();
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, wanted);
      if (writer.write == streamed) {
        ASSERT_TRUE(temporary.has_value());
        EXPECT_EQ(temporary->st_mode & 07777, c.replaced ? 0600 : wanted) << "the temporary's before its data";
      }
    }
  }
}

// A replaced file's owner and group go to its replacement, the temporary's
// before a byte of the data is written, and with its mode the set-user-ID
// and set-group-ID bits, which a change of owner clears. Only a privileged
// process may give a file to another owner.
TEST(PdfFile, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root's privileges, which this run lacks";
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  const Case cases[] = {
      {"another owner and group", 0640, 12345, 23456},
      {"the set-ID bits of a program", 06755, 12345, 23456},
      {"another group only", 0660, 0, 23456},
  };
  for (const Case& c : cases) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
      testing::ScratchDir dir;
      const std::string path = dir / "out.pdf";
      testing::write_bytes(path, "old");
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      std::optional<struct stat> temporary;
      const Status written = writer.write(path, [&] { temporary = temporary_in(dir.path()); });
      ASSERT_TRUE(written.ok()) << written.error().text();
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode);
      EXPECT_EQ(info.st_uid, c.owner);
      EXPECT_EQ(info.st_gid, c.group);
      if (writer.write == streamed) {
        ASSERT_TRUE(temporary.has_value());
        EXPECT_EQ(temporary->st_mode & 07777, 0600u) << "the temporary's before its data";
        EXPECT_EQ(temporary->st_uid, c.owner) << "the temporary's before its data";
        EXPECT_EQ(temporary->st_gid, c.group) << "the temporary's before its data";
      }
    }
  }
}

// A write by the writer named args[0] of the file args[1]; ends with 0 when
// it is written.
const testing::ChildTask write_by_writer("PdfFile.write_by_writer", [](const testing::ChildArgs& args) {
  const auto writer = std::find_if(std::begin(writers), std::end(writers),
                                   [&](const Writer& w) { return w.what == args[0]; });
  return writer != std::end(writers) && writer->write(args[1], [] {}).ok() ? 0 : 1;
});

// A process that may not give a file to another owner (here one that runs
// as nobody, in a folder all may write in) replaces a file of root's with one
// of its own, of the same mode. The file's group stays where the process is
// one of its members, which may give a file to a group of theirs.
TEST(PdfFile, AnOwnerTheProcessMayNotGiveLeavesTheFileItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner's takes root's privileges to make";
  constexpr uid_t nobody = 65534;
  constexpr gid_t shared = 4242;
  struct Case {
    const char* what;
    mode_t mode;
    gid_t group;                 // the replaced file's
    std::vector<gid_t> member;  // the process's groups besides its own
    gid_t kept;                  // the replacement's
  };
  const Case cases[] = {
      {"a group the process is not in", 0644, 0, {}, nobody},
      {"a group the process is in", 0664, shared, {shared}, shared},
  };
  for (const Case& c : cases) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
      testing::ScratchDir dir;
      ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
      const std::string path = dir / "out.pdf";
      testing::write_bytes(path, "old");
      ASSERT_EQ(::chown(path.c_str(), 0, c.group), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      const testing::ChildEnd written =
          testing::run_child(write_by_writer, {writer.what, path}, {.as = testing::RunAs{nobody, nobody, c.member}});
      if (written.exited_with(testing::could_not_become_user)) GTEST_SKIP() << "root may not become another user here";
      EXPECT_TRUE(written.exited_with(0)) << "the write failed: " << written.status;
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode);
      EXPECT_EQ(info.st_uid, nobody);
      EXPECT_EQ(info.st_gid, c.kept);
    }
  }
}

// The descriptors of this process that lead to removed files in `folder`.
std::vector<std::string> removed_files_held(const std::filesystem::path& folder) {
  std::vector<std::string> held;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)")) {
      held.push_back(target);
    }
  }
  return held;
}

// The file a write replaces is held while the write renames over it, so that
// the rename does not wait while its blocks are freed, and let go of after,
// on a thread of its own. An editor writes the same file many times before
// it quits: the files replaced must not stay held, and their disk space
// taken, until then. The threads that let them go are waited for.
TEST(PdfFile, TheFilesAWriteReplacedAreLetGoOf) {
  constexpr int writes = 5;
  testing::ScratchDir dir;
  for (const Writer& writer : writers) {
    const std::string path = dir / (std::string(writer.what) + ".pdf");
    testing::write_bytes(path, "old");
    for (int i = 0; i < writes; ++i) ASSERT_TRUE(writer.write(path, [] {}).ok()) << writer.what;
  }
  const auto deadline = std::chrono::steady_clock::now() + paced(std::chrono::seconds(10));
  std::vector<std::string> held = removed_files_held(dir.path());
  while (!held.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held = removed_files_held(dir.path());
  }
  EXPECT_THAT(held, ::testing::IsEmpty());
}

// The same where the system will start no thread: each file is let go of on
// the writer's own thread.
TEST(PdfFile, TheFilesAWriteReplacedAreLetGoOfWhereNoThreadStarts) {
  testing::expect_pass_where_no_thread_starts("PdfFile.TheFilesAWriteReplacedAreLetGoOf");
}

// Run by the test below in the process that hold_open is preloaded into,
// which notes the mode each temporary is made with in HOLD_OPEN_CREATED: each
// writer writes over a file of each mode in CREATED_FOLDER, and the modes
// noted for its temporaries are printed, a row a line.
TEST(PdfFile, DISABLED_TheWritesWhoseTemporariesAreNoted) {
  const char* log = std::getenv("HOLD_OPEN_CREATED");
  const char* folder = std::getenv("CREATED_FOLDER");
  ASSERT_TRUE(log && folder) << "run only by PdfFile.ATemporaryIsMadeForItsOwnerAlone";
  const std::string path = std::string(folder) + "/out.pdf";
  for (const std::optional<mode_t> mode : {std::optional<mode_t>(0600), {0640}, {0644}, {0444}, {0200}, {0000}, {}}) {
    for (const Writer& writer : writers) {
      std::filesystem::remove(path);
      if (mode) {
        testing::write_bytes(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), *mode), 0);
      }
      testing::write_bytes(log, "");
      ASSERT_TRUE(writer.write(path, [] {}).ok());
      std::string noted = testing::read_file(log);
      std::replace(noted.begin(), noted.end(), '\n', ' ');
      char over[16] = "a new file";
      if (mode) std::snprintf(over, sizeof over, "%03o", unsigned(*mode));
      std::printf("%s over %s: made %s\n", writer.what, over, noted.c_str());
    }
  }
}

// A temporary that replaces a file is made for its owner alone to read and
// write, whatever the mode of the file it replaces: one made with more and
// narrowed after could be opened by another user in between, and one made
// with less, say 0000, could not be opened by a later write's sweep. The
// mode it is made with is noted by hold_open, preloaded into a process of its
// own that writes, before anything could change it.
TEST(PdfFile, ATemporaryIsMadeForItsOwnerAlone) {
  testing::ScratchDir dir;
  std::filesystem::create_directory(dir / "out");
  const testing::Run run = testing::run_preloaded(
      "HOLD_OPEN_MATCH=.corvane- HOLD_OPEN_CREATED='" + (dir / "created") + "' CREATED_FOLDER='" + (dir / "out") + "'",
      "PdfFile.DISABLED_TheWritesWhoseTemporariesAreNoted");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  struct Case {
    const char* over;  // the replaced file's mode
    const char* made;  // the temporary's, as asked for
  };
  const Case cases[] = {
      {"600", "600"}, {"640", "600"}, {"644", "600"}, {"444", "600"}, {"200", "600"}, {"000", "600"},
      {"a new file", "666"},
  };
  for (const Case& c : cases) {
    for (const Writer& writer : writers) {
      EXPECT_THAT(run.output, HasSubstr(std::string(writer.what) + " over " + c.over + ": made " + c.made + " \n"));
    }
  }
}

// A sweep of temporaries by another write into the same folder, at any step
// of a write, leaves the write's temporary, which its writer holds until it
// is put in place: after it is made, and between its last check of the
// target and its rename (here from the check, which runs then).
TEST(PdfFile, ASweepOfTheFolderWhileAFileIsWrittenLeavesItsTemporary) {
  testing::ScratchDir dir;
  const std::string path = dir / "out.pdf";
  const Result<files::Place> place = files::place_of(path, files::Naming::what_stands_there, false);
  ASSERT_TRUE(place.ok());
  const auto sweep = [&] { files::remove_abandoned_temporaries(place->folder, ".corvane-"); };
  std::size_t checks = 0;
  const pdf::TargetCheck check = [&](const files::FileId&) -> Status {
    ++checks;
    sweep();
    return {};
  };
  testing::write_bytes(path, "old");
  const pdf::Document document = document_of_streams(3);
  pdf::StreamedFile file;
  ASSERT_TRUE(file.open(document, 1, path, check).ok());
  sweep();
  ASSERT_TRUE(temporary_in(dir.path()).has_value()) << "swept once made";
  const Result<std::uint64_t> written = file.finish();
  ASSERT_TRUE(written.ok()) << written.error().text();
  EXPECT_EQ(checks, 2u);
  EXPECT_EQ(testing::read_file(path), pdf::to_bytes(document).value());
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pdf"});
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
      const auto copy_failed = [](std::optional<int>) { return Error::message("copied.bin failed"); };
      if (written) written = file.add_copy(first + 1, dict, *copied, copy_failed);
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
