// A cancel heard at once: while a step between two reports takes long, the
// job makes its last report again, report_again_after after it, and a
// refusal of a report made again ends the job as any refusal does. A caller
// that takes report_again_after over a report makes the job's next chance
// to report again due at once: that is how these tests reach each chance,
// without a step made long on purpose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <stop_token>
#include <thread>

#include "core/job/job.hpp"
#include "core/job/pulse.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/no_threads.hpp"
#include "tests/pace.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::card_project;

struct Report {
  std::string stage;
  std::uint64_t done = 0, total = 0;
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* out) { *out << r.stage << " " << r.done << "/" << r.total; }

// A caller that keeps what it hears, and refuses once `refuse` says so.
struct Caller {
  std::vector<Report> heard;
  std::function<bool(const Report&)> refuse = [](const Report&) { return false; };
  ProgressFn progress = [this](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    heard.push_back({std::string(stage), done, total});
    return !refuse(heard.back());
  };
};

TEST(JobKeepUp, ThePulseMakesTheLastReportAgainOnceItIsDue) {
  Caller caller;
  job::Pulse pulse(caller.progress);
  ASSERT_TRUE(pulse.keep_up());  // nothing to make again before the first report
  EXPECT_THAT(caller.heard, IsEmpty());
  ASSERT_TRUE(pulse.progress()("drawing", 64, 130));
  std::this_thread::sleep_for(job::report_again_after);
  ASSERT_TRUE(pulse.keep_up());
  EXPECT_THAT(caller.heard, ElementsAre(Report{"drawing", 64, 130}, Report{"drawing", 64, 130}));

  caller.refuse = [](const Report&) { return true; };
  std::this_thread::sleep_for(job::report_again_after);
  const Status refused = pulse.keep_up();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<Error::Cancelled>());

  const ProgressFn none;
  job::Pulse quiet(none);
  EXPECT_FALSE(quiet.progress());
  EXPECT_TRUE(quiet.keep_up());
}

TEST(JobKeepUp, AWalkMakesItsLastReportAgainOnceItIsDue) {
  Caller caller;
  job::WalkReports walk(caller.progress, "measuring", 130);
  ASSERT_TRUE(walk.keep_up());  // none made yet: the walk's first
  ASSERT_TRUE(walk.through(70));
  std::this_thread::sleep_for(job::report_again_after);
  ASSERT_TRUE(walk.keep_up());
  EXPECT_THAT(caller.heard, ElementsAre(Report{"measuring", 0, 130}, Report{"measuring", 64, 130},
                                        Report{"measuring", 64, 130}));
}

// A step that waits until it is asked to stop, or until a deadline that only
// bounds a hang: the refusal of the report made again while it runs asks it.
TEST(JobKeepUp, AStepOnAThreadOfItsOwnIsAskedToStopAtARefusal) {
  Caller caller;
  caller.refuse = [&](const Report&) { return caller.heard.size() > 1; };
  job::Pulse pulse(caller.progress);
  ASSERT_TRUE(pulse.progress()("reading", 5, 5));
  const auto deadline = std::chrono::steady_clock::now() + paced(std::chrono::seconds(20));
  std::thread::id step_thread;
  bool asked_to_stop = false;
  const Result<int> stopped = job::keeping_up<int>(pulse, [&](std::stop_token stop) -> Result<int> {
    step_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_until(lock, stop, deadline, [] { return false; });
    asked_to_stop = stop.stop_requested();
    return 1;
  });
  EXPECT_EQ(stopped ? "(no error)" : stopped.error().text(), "cancelled");
  EXPECT_TRUE(asked_to_stop);
  EXPECT_NE(step_thread, std::this_thread::get_id());
  EXPECT_THAT(caller.heard, ElementsAre(Report{"reading", 5, 5}, Report{"reading", 5, 5}));

  // Without a caller, on this thread.
  const ProgressFn none;
  job::Pulse quiet(none);
  const Result<int> done = job::keeping_up<int>(quiet, [&](std::stop_token) -> Result<int> {
    step_thread = std::this_thread::get_id();
    return 7;
  });
  EXPECT_EQ(done.ok() ? *done : 0, 7);
  EXPECT_EQ(step_thread, std::this_thread::get_id());
}

// The names in a folder with the size of each file.
std::vector<std::pair<std::string, std::uintmax_t>> entries(const std::string& folder) {
  std::vector<std::pair<std::string, std::uintmax_t>> found;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    found.emplace_back(entry.path().filename(), entry.is_regular_file() ? entry.file_size() : 0);
  }
  return found;
}

// At each step of a job that may take long on large inputs, the caller
// hears the report before the step again once it has waited it out; the
// caller waits out each repeat too, and refuses the last one: the job ends
// at once, leaving nothing in the output folder.
TEST(JobKeepUp, EachStepThatMayTakeLongMakesTheLastReportAgain) {
  struct Case {
    std::string_view what;
    int records;
    std::function<bool(const Report&)> wait_at;  // the report before the step
    int repeats;  // the chances on the way, each of which makes it again
  };
  const Case cases[] = {
      // The blocks, their faces, the template, the plan and the checks.
      {"preparing the job", 3, [](const Report& r) { return r.stage == "reading" && r.done == r.total; }, 1},
      // Pieces of 256 placements; the last report before the second piece.
      {"measuring a piece", 300, [](const Report& r) { return r == Report{"measuring", 192, 300}; }, 1},
      // After the last piece, the faces' subsets.
      {"preparing the faces", 130, [](const Report& r) { return r == Report{"measuring", 128, 130}; }, 2},
      // Sheets of 12 cards.
      {"drawing a sheet", 24, [](const Report& r) { return r == Report{"drawing", 0, 24}; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    Project project = card_project(dir, testing::names_csv(c.records), {testing::text_block("t", "{{name}}")});
    project.output.path = dir / "out/out.pdf";
    Caller caller;
    std::optional<Report> waited;
    int heard_again = 0;
    caller.refuse = [&](const Report& r) {
      if (waited && r == *waited) ++heard_again;
      if (!waited && c.wait_at(r)) waited = r;
      if (heard_again == c.repeats) return true;
      if (waited && r == *waited) std::this_thread::sleep_for(job::report_again_after);
      return false;
    };
    RenderOptions options;
    options.progress = caller.progress;
    EXPECT_EQ(testing::error_text(job::render(project, options)), "cancelled");
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(heard_again, c.repeats);
    EXPECT_EQ(caller.heard.back(), *waited);
    EXPECT_THAT(entries(dir / "out"), IsEmpty());
  }
}

// Where the system will start no thread, every step is done on the job's
// own thread, which makes the last report again between a pass's items:
// each step above still does, and its refusal still ends the job.
TEST(JobKeepUp, EachStepMakesTheLastReportAgainWhereNoThreadStarts) {
  testing::expect_pass_where_no_thread_starts("JobKeepUp.EachStepThatMayTakeLongMakesTheLastReportAgain");
}

// A picture of noise, which compresses to about three pieces: its bytes go
// out in pieces, and the images report before it is made again between
// them. The caller waits out each images report and refuses the first report
// made while the output's temporary holds the first piece of the picture but
// not the second: an images report, made again while the picture goes out.
TEST(JobKeepUp, ALargePictureGoesOutWithTheLastReportMadeAgainBetweenItsPieces) {
  testing::ScratchDir dir;
  testing::PngSpec noise{.width = 1000, .height = 1000, .color_type = PNG_COLOR_TYPE_RGB};
  std::mt19937 random(5);
  noise.rows.resize(std::size_t(noise.width) * noise.height * 3);
  for (std::uint8_t& byte : noise.rows) byte = std::uint8_t(random());
  testing::write_picture(dir / "noise.png", testing::encode_png(noise));
  Block picture = testing::text_block("picture", "noise");
  picture.image = ImageRef{};
  picture.image->folder = dir.path();
  Project project = card_project(dir, "name\nAnn\n", {picture});
  project.output.path = dir / "out/out.pdf";

  Caller caller;
  caller.refuse = [&](const Report& r) {
    constexpr std::uint64_t piece = pdf::StreamedFile::write_piece;
    for (const auto& [name, size] : entries(dir / "out")) {
      if (size > piece && size < 2 * piece) return true;
    }
    if (r.stage == "images") std::this_thread::sleep_for(job::report_again_after);
    return false;
  };
  RenderOptions options;
  options.progress = caller.progress;
  EXPECT_EQ(testing::error_text(job::render(project, options)), "cancelled");
  ASSERT_FALSE(caller.heard.empty());
  EXPECT_EQ(caller.heard.back(), (Report{"images", 0, 1}));
  EXPECT_THAT(entries(dir / "out"), IsEmpty());
}

}  // namespace
}  // namespace corvane
