// A picture whose file does not open, as on a stalled network share: the job
// keeps reporting while it waits for the picture, so that its caller can
// refuse a report, and the refusal ends the job once the open returns. The
// open is held by hold_open, preloaded into a process of its own that runs
// the job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/job/job.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pace.hpp"

namespace corvane {
namespace {

using testing::error_text;
using testing::exit_status;

// The "images" reports the job's caller hears while the picture is held,
// before it refuses one.
constexpr int reports_heard = 3;

// Run by the test below in the process that hold_open is preloaded into: the
// job of the project HELD_PROJECT, whose picture hold_open holds at one of its
// opens. The "images" reports made while the picture is held are counted;
// the last one heard is refused, and lets the picture go. A deadline lets it
// go too, so that a job that never reports while it waits still ends.
TEST(JobPicturesHeld, DISABLED_TheJobInTheProcessThatHoldsThePicture) {
  const char* held = std::getenv("HOLD_OPEN_HELD");
  const char* release = std::getenv("HOLD_OPEN_RELEASE");
  const char* project_file = std::getenv("HELD_PROJECT");
  ASSERT_TRUE(held && release && project_file) << "run only by JobPicturesHeld.ReportsWhileAPictureIsHeld";
  const Result<Project> project = model::open_project(project_file);
  ASSERT_TRUE(project.ok()) << project.error().text();

  int while_held = 0;
  RenderOptions options;
  options.progress = [&](std::string_view stage, std::uint64_t, std::uint64_t) {
    if (stage != "images" || !std::filesystem::exists(held) || std::filesystem::exists(release)) return true;
    if (++while_held < reports_heard) return true;
    testing::write_bytes(release, "");
    return false;
  };
  std::jthread deadline([&](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, stop, paced(std::chrono::seconds(20)), [] { return false; });
    testing::write_bytes(release, "");
  });
  const Result<RenderReport> report = job::render(*project, options);
  EXPECT_EQ(while_held, reports_heard) << "the reports made while the picture was held";
  EXPECT_EQ(error_text(report), "cancelled");
}

// The picture is held at its first open, where the job looks at the head of
// its file, and at its second, where the job loads it.
TEST(JobPicturesHeld, ReportsWhileAPictureIsHeld) {
  struct Case {
    std::string_view what;
    int opens_before;
  };
  const Case cases[] = {{"looked at", 0}, {"loaded", 1}};
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    std::filesystem::create_directories(dir / "pictures");
    testing::write_picture(dir / "pictures/held.png", testing::solid_png(4, 3, {9}));
    Block block = testing::text_block("picture", "held");
    block.image = ImageRef{};
    block.image->folder = dir / "pictures";
    ASSERT_TRUE(model::save_project(testing::card_project(dir, "name\nAnn\n", {block}), dir / "job.corv.json").ok());

    // The sanitizers' runtime would refuse to come after the preloaded module.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    const testing::Run run = testing::run(
        "HOLD_OPEN_MATCH='" + (dir / "pictures/held.png") + "' HOLD_OPEN_HELD='" + (dir / "held") +
        "' HOLD_OPEN_RELEASE='" + (dir / "release") + "' HOLD_OPEN_AFTER=" + std::to_string(c.opens_before) +
        " HELD_PROJECT='" + (dir / "job.corv.json") + "' ASAN_OPTIONS='" + (asan_options ? asan_options : "") +
        ":verify_asan_link_order=0' LD_PRELOAD='" HOLD_OPEN_LIBRARY "' timeout " + std::to_string(paced(std::chrono::seconds(60)).count()) + " '" + self +
        "' --gtest_also_run_disabled_tests --gtest_filter=JobPicturesHeld.DISABLED_*");
    EXPECT_EQ(exit_status(run), 0) << c.what << ":\n" << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "held")) << c.what << ": the picture was never held";
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.what;
  }
}

}  // namespace
}  // namespace corvane
