// A picture whose file does not open, as on a stalled network share: the job
// keeps reporting while it waits for the picture, so that its caller can
// refuse a report, and the refusal ends the job once the open returns. The
// open is held by hold_open, preloaded into a process of its own that runs
// the job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/job/job.hpp"
#include "core/pdf/file.hpp"
#include "tests/hold_open.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pace.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using testing::error_text;
using testing::exit_status;

// The "images" reports the job's caller hears while the picture is held,
// before it refuses one.
constexpr int reports_heard = 3;

// The project job.corv.json in `dir`, of one card showing the picture
// pictures/`name` of `bytes`.
void save_picture_job(const testing::ScratchDir& dir, const std::string& name, const testing::Bytes& bytes) {
  std::filesystem::create_directories(dir / "pictures");
  testing::write_picture(dir / ("pictures/" + name), bytes);
  Block block = testing::text_block("picture", name);
  block.image = ImageRef{};
  block.image->folder = dir / "pictures";
  ASSERT_TRUE(model::save_project(testing::card_project(dir, "name\nAnn\n", {block}), dir / "job.corv.json").ok());
}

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
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    save_picture_job(dir, "held.png", testing::solid_png(4, 3, {9}));

    const testing::Run run = testing::run_preloaded(
        "HOLD_OPEN_MATCH='" + (dir / "pictures/held.png") + "' HOLD_OPEN_HELD='" + (dir / "held") +
            "' HOLD_OPEN_RELEASE='" + (dir / "release") + "' HOLD_OPEN_AFTER=" + std::to_string(c.opens_before) +
            " HELD_PROJECT='" + (dir / "job.corv.json") + "'",
        "JobPicturesHeld.DISABLED_TheJobInTheProcessThatHoldsThePicture");
    EXPECT_EQ(exit_status(run), 0) << c.what << ":\n" << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "held")) << c.what << ": the picture was never held";
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.what;
  }
}

// Run by the test below in the process that hold_open is preloaded into: the
// job of the project HELD_PROJECT, whose picture HELD_PICTURE is written over
// in place with the bytes of the file HELD_REWRITE while hold_open holds the
// job's read of it. The job's error is printed after "error: ". The wait for
// the hold ends when the job has ended without it.
TEST(JobPicturesHeld, DISABLED_TheJobOfAPictureRewrittenAsItIsRead) {
  const char* held = std::getenv("HOLD_OPEN_HELD");
  const char* release = std::getenv("HOLD_OPEN_RELEASE");
  const char* project_file = std::getenv("HELD_PROJECT");
  const char* picture = std::getenv("HELD_PICTURE");
  const char* rewrite = std::getenv("HELD_REWRITE");
  ASSERT_TRUE(held && release && project_file && picture && rewrite)
      << "run only by JobPicturesHeld.APictureRewrittenInPlaceAsItIsReadIsNamedAsChanged";
  const Result<Project> project = model::open_project(project_file);
  ASSERT_TRUE(project.ok()) << project.error().text();
  std::jthread rewriter([&](std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + paced(std::chrono::seconds(20));
    while (!stop.stop_requested() && !std::filesystem::exists(held) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::filesystem::exists(held)) testing::write_bytes(picture, testing::read_file(rewrite));
    testing::write_bytes(release, "");
  });
  const Result<RenderReport> report = job::render(*project, {});
  rewriter.request_stop();
  std::printf("error: %s\n", error_text(report).c_str());
}

// A picture written over in place, at its size, while the job reads it, by a
// sync tool or an editor saving over it: a JPEG between two pieces of its
// copy into the output, a PNG while it is decoded. What the job read is
// partly each file's: the job fails, naming the picture as changed (not as
// the broken picture the mix may make), and the output is never put in
// place. So it does where only the part read already was written over,
// which leaves the pixels read whole: a file changed as it was read is not
// the file that was looked at.
TEST(JobPicturesHeld, APictureRewrittenInPlaceAsItIsReadIsNamedAsChanged) {
  const auto noise_png = [](std::uint32_t seed) {
    testing::PngSpec spec{.width = 300, .height = 300, .color_type = PNG_COLOR_TYPE_RGB, .compression = 0};
    spec.rows.resize(std::size_t(spec.width) * spec.height * 3);
    std::uint32_t noise = seed;
    for (std::uint8_t& byte : spec.rows) byte = std::uint8_t((noise = noise * 1103515245 + 12345) >> 16);
    return testing::encode_png(spec);
  };
  const testing::Bytes png = noise_png(1);
  testing::Bytes png_begun_again = png;
  png_begun_again[10000] ^= 0x01;
  const testing::Bytes jpeg = testing::encode_jpeg({.width = 1600, .height = 1600});
  ASSERT_GT(jpeg.size(), pdf::StreamedFile::write_piece + 65536) << "a JPEG of more than one piece";
  testing::Bytes other_jpeg = jpeg;
  for (std::size_t i = other_jpeg.size() / 2; i + 2 < other_jpeg.size(); ++i) other_jpeg[i] ^= 0x01;
  struct Case {
    std::string_view what;
    std::string name;
    testing::Bytes before, then;
    std::string held_at;  // where hold_open holds the job's read
  };
  // A copy goes a piece at a time; a PNG is read in blocks that double up
  // to 64 KiB, those after the first being the decoding's.
  const Case cases[] = {
      {"a JPEG between two pieces of its copy", "photo.jpg", jpeg, other_jpeg,
       "copy:" + std::to_string(pdf::StreamedFile::write_piece)},
      {"a PNG as it is decoded", "photo.png", png, noise_png(2), "read:65536"},
      {"the part of a PNG decoded already", "photo.png", png, png_begun_again, "read:65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.before.size(), c.then.size());
    testing::ScratchDir dir;
    save_picture_job(dir, c.name, c.before);
    const std::string picture = dir / ("pictures/" + c.name);
    testing::write_picture(dir / "rewrite", c.then);

    const testing::Run run = testing::run_preloaded(
        "HOLD_OPEN_MATCH='" + picture + "' HOLD_OPEN_AT=" + c.held_at + " HOLD_OPEN_HELD='" + (dir / "held") +
            "' HOLD_OPEN_RELEASE='" + (dir / "release") + "' HELD_PROJECT='" + (dir / "job.corv.json") +
            "' HELD_PICTURE='" + picture + "' HELD_REWRITE='" + (dir / "rewrite") + "'",
        "JobPicturesHeld.DISABLED_TheJobOfAPictureRewrittenAsItIsRead");
    EXPECT_EQ(exit_status(run), 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "held")) << "the picture was never held";
    EXPECT_THAT(run.output, HasSubstr("error: " + picture + ": changed while it was read\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-")) << entry.path() << " was left";
    }
  }
}

}  // namespace
}  // namespace corvane
