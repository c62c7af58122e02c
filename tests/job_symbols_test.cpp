// The picture pass, and pictures and barcodes in the measuring and drawing
// passes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <tuple>

#include "core/job/job.hpp"
#include "tests/image_support.hpp"
#include "tests/job_passes_support.hpp"
#include "tests/job_support.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::cards;
using testing::count;
using testing::draw;
using testing::draw_ok;
using testing::PreparedJob;
using testing::text_block;
using C = Comparison;

// A folder of picture files; only their names matter to choosing.
struct Pictures {
  testing::ScratchDir dir;

  explicit Pictures(std::initializer_list<std::string> names) {
    for (const std::string& name : names) add(name);
  }
  void add(const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    testing::write_bytes(dir / name, "");
  }
  std::string folder() const { return dir.path().string(); }
  std::string operator/(const std::string& name) const { return dir / name; }
};

Block picture_block(std::string id, std::string text, const Pictures& pictures, Rect rect = {10, 20, 100, 50}) {
  Block block = text_block(std::move(id), std::move(text), rect);
  block.image = ImageRef{};
  block.image->folder = pictures.folder();
  return block;
}

Result<std::vector<ListedPicture>> listed(PreparedJob& job, SheetRange sheets,
                                          const TemplatePages* template_pages = nullptr,
                                          const ProgressFn& progress = {}) {
  const PictureInput input{job.project, job.plan, job.blocks, job.dataset, template_pages, sheets, progress};
  return job::embed_images(input, job.patterns, job.warnings);
}

// The listed pictures as "name file" texts, the file relative to the folder.
std::vector<std::string> names(PreparedJob& job, SheetRange sheets, const Pictures& pictures,
                               const TemplatePages* template_pages = nullptr) {
  const auto result = listed(job, sheets, template_pages);
  EXPECT_TRUE(result.ok()) << result.error().text();
  std::vector<std::string> out;
  if (!result) return out;
  for (const ListedPicture& picture : *result) {
    out.push_back(picture.name + " " + picture.path.substr(pictures.folder().size() + 1));
  }
  return out;
}

// ---- The picture pass ----

TEST(JobPictures, EachFileOnceInOrderOfFirstNeedAndAfreshPerFile) {
  const Pictures pictures{"a.png", "b.jpg"};
  // Two cards a sheet; "./a" and "a" name one file, whatever the spelling.
  PreparedJob job(cards({picture_block("p", "{{name}}", pictures)}, 2, 1), "name\na\nb\n./a\nb\n");
  EXPECT_THAT(names(job, {0, 2}, pictures), ElementsAre("Im0 a.png", "Im1 b.jpg"));
  EXPECT_THAT(names(job, {1, 2}, pictures), ElementsAre("Im0 ./a.png", "Im1 b.jpg"));
  EXPECT_THAT(names(job, {2, 2}, pictures), ElementsAre());

  PathComponentsLess less;
  EXPECT_FALSE(less("pics//a.png", "pics/./a.png") || less("pics/./a.png", "pics//a.png"));
  EXPECT_TRUE(less("./a.png", "a.png") || less("a.png", "./a.png"));
  EXPECT_TRUE(less("/a.png", "a.png") || less("a.png", "/a.png"));
  EXPECT_TRUE(less("pics/a", "pics/a/b"));
}

TEST(JobPictures, ProgressOnlyWithPictureBlocks) {
  const Pictures pictures{"n1.png"};
  std::vector<std::string> reports;
  const ProgressFn progress = [&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    reports.push_back(std::string(stage) + " " + std::to_string(done) + "/" + std::to_string(total));
    return true;
  };
  PreparedJob text_only(cards({text_block("t", "{{name}}")}), testing::names_csv(65));
  ASSERT_TRUE(listed(text_only, {0, 6}, nullptr, progress).ok());
  EXPECT_THAT(reports, ElementsAre());

  PreparedJob job(cards({picture_block("p", "{{name}}", pictures)}), testing::names_csv(65));
  ASSERT_TRUE(listed(job, {5, 6}, nullptr, progress).ok());  // the placements of other files count
  EXPECT_THAT(reports, ElementsAre("images 0/65", "images 64/65"));

  const ProgressFn refuse = [](std::string_view, std::uint64_t done, std::uint64_t) { return done == 0; };
  EXPECT_TRUE(listed(job, {0, 6}, nullptr, refuse).error().is<Error::Cancelled>());
}

TEST(JobPictures, MissingPicturesWarnOnceOrFail) {
  const Pictures pictures{"gold.png"};
  const std::string folder = pictures.folder();
  struct Case {
    std::string what;
    std::string text;
    std::string column;
    MissingImage missing;
    std::string csv;
    std::string error;
    std::vector<std::string> warnings;
  };
  std::string ghosts = "name,tier\n";
  for (int i = 0; i < 30; ++i) ghosts += "ghost,x\n";
  const Case cases[] = {
      {"no rule matched", "", "tier", MissingImage::Error, "name,tier\nx,gold\nx,\"t\tin\"\n",
       "block p on record 2: no rule matched \"t\\tin\", and no fallback", {}},
      {"no rule matched, blank", "", "tier", MissingImage::Blank, "name,tier\nx,tin\n", "", {}},
      {"blank text", "{{name}}", "", MissingImage::Error, "name,tier\n  ,gold\n", "", {}},
      {"no such file", "{{name}}", "", MissingImage::Error, "name,tier\ngold,x\nghost,x\n",
       "block p on record 2: no image named ghost in " + folder, {}},
      {"no such file, blank, 30 records", "{{name}}", "", MissingImage::Blank, ghosts, "",
       {"block p: no image named ghost in " + folder + " (record 1)"}},
  };
  for (const auto& c : cases) {
    Block block = picture_block("p", c.text, pictures);
    block.image->column = c.column;
    block.image->rules = {{{C::Equals{"gold"}}, "gold"}};
    block.image->missing = c.missing;
    PreparedJob job(cards({block}), c.csv);
    const auto result = listed(job, {0, 3});
    EXPECT_EQ(result.ok() ? "" : result.error().text(), c.error) << c.what;
    EXPECT_EQ(!result.ok() && result.error().is<Error::NoImage>(), !c.error.empty()) << c.what;
    EXPECT_EQ(job.warnings.texts(), c.warnings) << c.what;
    EXPECT_EQ(job.warnings.suppressed, 0u) << c.what;
  }
}

// The picture pass lists what the drawing pass then draws: the block text as
// drawn (empty lines suppressed, transformed), the cells without a record,
// and the template page of each side.
TEST(JobPictures, ChosenAsTheDrawingPassChooses) {
  const Pictures pictures{"logo.png", "LOGO-RED.png", "a.png", "fallback.png", "front.png", "back.png", "two.png"};

  Block suppressed = picture_block("s", "logo\n{{empty}}-{{empty}}", pictures);
  Block shouted = picture_block("u", "{{name}}-red", pictures);
  shouted.transform = TextTransform::Upper;
  PreparedJob as_drawn(cards({suppressed, shouted}), "name,empty\nlogo,\n");
  EXPECT_THAT(names(as_drawn, {0, 1}, pictures), ElementsAre("Im0 logo.png", "Im1 LOGO-RED.png"));

  Project template_only = cards({picture_block("f", "{{name|fallback}}", pictures)}, 2, 1);
  template_only.layout.last_sheet = LastSheet::TemplateOnly;
  PreparedJob with_cell(template_only, "name\na\n");
  EXPECT_THAT(names(with_cell, {0, 1}, pictures), ElementsAre("Im0 a.png", "Im1 fallback.png"));

  Block on_back_page = picture_block("b", "back", pictures);
  on_back_page.page = 1;
  on_back_page.side = Side::Both;
  Block back_side_on_front_page = picture_block("x", "front", pictures);
  back_side_on_front_page.side = Side::Back;
  back_side_on_front_page.page = 0;
  Block on_page_two = picture_block("t", "two", pictures);
  on_page_two.page = 2;
  Project two_sided = cards({on_back_page, back_side_on_front_page, on_page_two});
  two_sided.output.duplex = Duplex::LongEdge;
  PreparedJob sides(two_sided, "name\nr1\nr2\nr3\n");
  const TemplatePages pages{{0, 2, 0}, 0, 4, true};
  EXPECT_THAT(names(sides, {0, 1}, pictures, &pages), ElementsAre("Im0 back.png", "Im1 two.png"));
  const TemplatePages fixed_last{{}, 3, 4, true};  // the back of the last page is the last page
  EXPECT_THAT(names(sides, {0, 1}, pictures, &fixed_last), ElementsAre());
  const TemplatePages per_record{{2, 1, 2}, 0, 4, false};
  sides.project.output.duplex = Duplex::Off;
  EXPECT_THAT(names(sides, {0, 1}, pictures, &per_record), ElementsAre("Im0 two.png", "Im1 back.png"));
}

// The pictures of one output file as a job writes them: found, then loaded
// and written one by one into a file, numbered from 1, on `threads` threads.
struct Written {
  Result<PictureMap> pictures;
  std::string bytes;  // what the file holds
};

Written write_pictures(PreparedJob& job, const PictureInput& input, unsigned threads,
                       std::optional<Error> file_failure = std::nullopt, const job::PictureBudget& memory = {}) {
  job::PictureReports reports(input.progress, job.plan.placements.size());
  job::Workers workers(threads);
  Result<job::FoundPictures> listed = job::find_file_pictures(input, job.patterns, job.warnings, workers, reports);
  if (!listed) return {std::move(listed).error(), ""};
  const job::FoundPictures& found = *listed;
  testing::ScratchDir dir;
  pdf::Document document = job::new_document();
  pdf::StreamedFile file;
  EXPECT_TRUE(file.open(document, document.reserve(job::picture_objects(found)), dir / "out.pdf").ok());
  job::PictureOut out{&file, std::move(file_failure)};
  Result<PictureMap> pictures = job::write_file_pictures(found, 1, out, reports, workers, memory);
  if (!pictures || out.failed) return {std::move(pictures), ""};
  EXPECT_TRUE(file.finish().ok());
  return {std::move(pictures), testing::read_file(dir / "out.pdf")};
}

TEST(JobPictures, WrittenAsListedWithTheOutcomeOfListingFirst) {
  const Pictures pictures{"grey.png"};
  testing::write_bytes(pictures / "bad.png", "GIF89a");
  testing::write_bytes(pictures / "worse.png", "GIF89a");
  const auto names_then = [](std::vector<std::string> first, int repeats, const std::string& then) {
    std::string csv = "name\n";
    for (const std::string& name : first) csv += name + "\n";
    for (int i = 0; i < repeats; ++i) csv += then + "\n";
    return csv;
  };
  struct Case {
    std::string what;
    std::string csv;
    std::function<bool(std::uint64_t done)> refuse;  // at an "images" report
    std::string error;
    std::optional<Error> file_failure = std::nullopt;
  };
  const auto never = [](std::uint64_t) { return false; };
  const Error full_disk = Error::io("out.pdf", ENOSPC);
  const Case cases[] = {
      {"each file once", names_then({"grey", "./grey"}, 0, ""), never, ""},
      {"the first unreadable in order of listing", names_then({"grey", "worse", "bad"}, 0, ""), never,
       pictures / "worse.png" + ": not a JPEG or a PNG"},
      {"a missing picture wins over an unreadable one", names_then({"bad", "ghost"}, 0, ""), never,
       "block p on record 2: no image named ghost in " + pictures.folder()},
      {"a refusal wins over an unreadable one", names_then({"bad"}, 64, "grey"),
       [](std::uint64_t done) { return done == 64; }, "cancelled"},
      {"a refusal before a missing picture wins over it", names_then({"grey"}, 64, "grey") + "ghost\n",
       [](std::uint64_t done) { return done == 64; }, "cancelled"},
      // Loaded by the next report, so that a refusal there waits for the
      // pictures of 64 placements at most: spoiling the file then is too late
      // to matter.
      {"loaded before the next report", names_then({"grey"}, 64, "grey"),
       [&](std::uint64_t done) {
         if (done == 64) testing::write_bytes(pictures / "grey.png", "GIF89a");
         return false;
       },
       ""},
      {"an unreadable picture wins over a file that cannot be written", names_then({"grey", "bad"}, 0, ""), never,
       pictures / "bad.png" + ": not a JPEG or a PNG", full_disk},
      {"a file that cannot be written fails once the pictures are read", names_then({"grey"}, 0, ""), never,
       full_disk.text(), full_disk},
  };
  for (unsigned threads : {1u, 4u}) {
    for (const auto& c : cases) {
      testing::write_picture(pictures / "grey.png", testing::solid_png(3, 2, {9}));
      Block block = picture_block("p", "{{name}}", pictures);
      block.image->missing = MissingImage::Error;
      PreparedJob job(cards({block}), c.csv);
      const ProgressFn progress = [&](std::string_view, std::uint64_t done, std::uint64_t) {
        return !c.refuse(done);
      };
      const PictureInput input{job.project, job.plan, job.blocks, job.dataset, nullptr, {0, 6}, progress};
      const Written written = write_pictures(job, input, threads, c.file_failure);
      const std::string what = c.what + " on " + std::to_string(threads) + " threads";
      EXPECT_EQ(written.pictures.ok() ? "" : written.pictures.error().text(), c.error) << what;
      if (!written.pictures) continue;
      ASSERT_EQ(written.pictures->size(), 1u) << what;
      const auto found = written.pictures->find(pictures.folder() + "//grey.png");
      ASSERT_NE(found, written.pictures->end()) << what;
      EXPECT_EQ(found->second.name, "Im0") << what;
      EXPECT_EQ(std::tie(found->second.width, found->second.height), std::make_tuple(3u, 2u)) << what;
      EXPECT_THAT(written.bytes, HasSubstr("1 0 obj\n<< /Length ")) << what;
    }
  }
}

// A picture is looked at for its shape before any is loaded, so that its
// objects can be numbered and its memory counted; one whose file gains or
// loses its alpha plane in between would not fit its numbers, and one grown
// larger not the memory counted for it.
TEST(JobPictures, APictureChangedAfterItWasLookedAtFails) {
  const Pictures pictures{};
  const std::string grey = pictures / "grey.png";
  const testing::Bytes opaque = testing::solid_png(3, 2, {9});
  const testing::Bytes clear = testing::solid_png(3, 2, {9, 128});
  // Held whole until its last pass: its alpha bytes count twice.
  const testing::Bytes interlaced_clear = testing::encode_png({.width = 2,
                                                               .height = 2,
                                                               .color_type = PNG_COLOR_TYPE_RGB_ALPHA,
                                                               .rows = testing::Bytes(16, 9),
                                                               .interlaced = true});
  const std::string changed = grey + ": changed while it was read";
  struct Case {
    std::string what;
    testing::Bytes before, then;
    std::string error;
  };
  const Case cases[] = {
      {"other pixels", opaque, testing::solid_png(3, 2, {200}), ""},
      // Its size goes into its own objects only.
      {"another size of as many pixels", opaque, testing::solid_png(2, 3, {9}), ""},
      {"fewer pixels", opaque, testing::solid_png(1, 1, {9}), ""},
      {"more pixels", opaque, testing::solid_png(3, 3, {9}), changed},
      {"more bytes a pixel", opaque, testing::solid_png(3, 2, {9, 9, 9}), changed},
      {"an alpha plane added", opaque, clear, changed},
      {"an alpha plane lost", clear, opaque, changed},
      // Each plane's memory is counted apart, with the compressed copy it gets.
      {"a larger alpha plane in as many bytes", interlaced_clear, testing::solid_png(5, 1, {9, 9, 9, 128}), changed},
      {"more colour samples in as many bytes", testing::solid_png(2, 2, {9, 128}),
       testing::solid_png(2, 1, {9, 9, 9, 128}), changed},
  };
  for (const auto& c : cases) {
    testing::write_picture(pictures / "first.png", testing::solid_png(1, 1, {0}));
    testing::write_picture(grey, c.before);
    // The first card shows no picture, so that the first picture's report
    // is its own; on one thread the second picture is loaded after the first
    // is taken, with that report.
    PreparedJob job(cards({picture_block("p", "{{name}}", pictures)}), "name\nghost\nfirst\ngrey\n");
    const ProgressFn progress = [&](std::string_view, std::uint64_t done, std::uint64_t) {
      if (done == 1) testing::write_picture(grey, c.then);
      return true;
    };
    const PictureInput input{job.project, job.plan, job.blocks, job.dataset, nullptr, {0, 1}, progress};
    const Written written = write_pictures(job, input, 1);
    EXPECT_EQ(written.pictures.ok() ? "" : written.pictures.error().text(), c.error) << c.what;
  }
}

// A JPEG stays in its open file until its bytes are copied into the output.
// One rewritten in place by then (here at the report made as it is taken,
// after it was opened and before it is copied) is not the file whose markers
// were checked: cut short, grown or written over at its size, as its change
// time tells however its modification time is set, it is named as a picture
// found changed, not as a failure of the output.
TEST(JobPictures, AJpegRewrittenInPlaceBeforeItIsCopiedIsNamedAsChanged) {
  const Pictures pictures{};
  const std::string photo = pictures / "photo.jpg";
  const testing::Bytes jpeg = testing::encode_jpeg({.width = 8, .height = 8});
  testing::Bytes twice = jpeg;
  twice.insert(twice.end(), jpeg.begin(), jpeg.end());
  testing::Bytes other = jpeg;
  other[other.size() / 2] ^= 0x01;
  const std::string changed = photo + ": changed while it was read";
  struct Case {
    std::string what;
    std::optional<testing::Bytes> then;  // none: left as it is
    bool modified_kept;                   // its modification time set back once written
    std::string error;
  };
  const Case cases[] = {
      {"left as it is", std::nullopt, false, ""},
      {"the same bytes again", jpeg, false, changed},
      {"other bytes at its size", other, false, changed},
      {"other bytes at its size, its modification time set back", other, true, changed},
      {"cut short", testing::Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)), false, changed},
      {"grown", twice, false, changed},
  };
  for (unsigned threads : {1u, 4u}) {
    for (const auto& c : cases) {
      testing::write_picture(photo, jpeg);
      // The first card shows no picture, so that the first report of
      // placement 1 is the one made as the picture is taken.
      PreparedJob job(cards({picture_block("p", "{{name}}", pictures)}), "name\nghost\nphoto\n");
      bool reached = false;
      const ProgressFn progress = [&](std::string_view, std::uint64_t done, std::uint64_t) {
        if (done != 1 || reached) return true;
        reached = true;
        struct stat before {};
        ::stat(photo.c_str(), &before);
        if (c.then) testing::write_picture(photo, *c.then);
        const timespec times[] = {{0, UTIME_OMIT}, before.st_mtim};
        if (c.modified_kept) ::utimensat(AT_FDCWD, photo.c_str(), times, 0);
        return true;
      };
      const PictureInput input{job.project, job.plan, job.blocks, job.dataset, nullptr, {0, 1}, progress};
      const Written written = write_pictures(job, input, threads);
      const std::string what = c.what + " on " + std::to_string(threads) + " threads";
      EXPECT_TRUE(reached) << what;
      EXPECT_EQ(written.pictures.ok() ? "" : written.pictures.error().text(), c.error) << what;
    }
  }
}

// RGBA noise, which no compression makes smaller: beside its pixels, the
// compressed copy of a plane takes as much memory as the plane.
testing::Bytes noise_png(std::uint32_t side, std::uint32_t seed) {
  testing::PngSpec spec{.width = side, .height = side, .color_type = PNG_COLOR_TYPE_RGB_ALPHA};
  std::mt19937 random(seed);
  spec.rows.resize(std::size_t(side) * side * 4);
  for (std::uint8_t& byte : spec.rows) byte = std::uint8_t(random());
  return testing::encode_png(spec);
}

// The pictures being loaded are counted at what they hold at their most: at
// least their pixels, and the compressed copy of the colour samples beside
// them; so that those held at once stay within the budget.
TEST(JobPictures, PicturesHeldAtOnceAreCountedWhole) {
  constexpr std::uint32_t side = 256;
  constexpr std::uint64_t pixels = std::uint64_t(side) * side;
  constexpr std::uint64_t least_each = pixels * 4 + pixels * 3;
  const Pictures pictures{};
  std::string csv = "name\n";
  for (const std::string name : {"p0", "p1", "p2", "p3", "p4", "p5"}) {
    testing::write_picture(pictures / (name + ".png"), noise_png(side, std::uint32_t(name.back())));
    csv += name + "\n";
  }
  PreparedJob job(cards({picture_block("p", "{{name}}", pictures)}), csv);
  const PictureInput input{job.project, job.plan, job.blocks, job.dataset, nullptr, {0, 1}, {}};
  std::vector<std::string> overruns;
  std::size_t reports = 0;
  const std::uint64_t most = least_each * 5 / 2;  // room for two
  const job::PictureBudget budget{most, [&](std::size_t held_pictures, std::uint64_t held) {
                                    ++reports;
                                    const std::uint64_t least = held_pictures * least_each;
                                    if (held < least || (held_pictures > 1 && least > most)) {
                                      overruns.push_back(std::to_string(held_pictures) + " pictures counted as " +
                                                         std::to_string(held) + " bytes");
                                    }
                                  }};
  const Written written = write_pictures(job, input, 4, std::nullopt, budget);
  ASSERT_TRUE(written.pictures.ok()) << written.pictures.error().text();
  EXPECT_EQ(written.pictures->size(), 6u);
  EXPECT_EQ(reports, 12u);  // each picture begun and taken
  EXPECT_THAT(overruns, ::testing::IsEmpty());
}

// ---- Drawing pictures ----

TEST(JobDrawPictures, FittedFilledStretchedAndAligned) {
  const Pictures pictures{"square.png"};
  struct Case {
    ImageFit fit;
    HAlign align_h;
    VAlign align_v;
    Rect rect;
    std::uint32_t pixels;
    std::string content;
  };
  const Rect box{10, 20, 100, 50};
  const Case cases[] = {
      {ImageFit::Fit, HAlign::Left, VAlign::Top, box, 10, "50 0 0 50 0 -50 cm\n"},
      {ImageFit::Fit, HAlign::Center, VAlign::Middle, box, 10, "50 0 0 50 25 -50 cm\n"},
      {ImageFit::Fit, HAlign::Right, VAlign::Bottom, box, 10, "50 0 0 50 50 -50 cm\n"},
      {ImageFit::Fit, HAlign::Justify, VAlign::Top, box, 10, "50 0 0 50 0 -50 cm\n"},
      {ImageFit::Fill, HAlign::Center, VAlign::Middle, box, 10, "0 -50 100 50 re W n\n100 0 0 100 0 -75 cm\n"},
      {ImageFit::Fill, HAlign::Left, VAlign::Bottom, box, 10, "0 -50 100 50 re W n\n100 0 0 100 0 -50 cm\n"},
      {ImageFit::Stretch, HAlign::Right, VAlign::Bottom, box, 10, "100 0 0 50 0 -50 cm\n"},
      {ImageFit::Fit, HAlign::Center, VAlign::Middle, box, 0, "0 0 0 0 0 0 cm\n"},
      {ImageFit::Fill, HAlign::Center, VAlign::Middle, {10, 20, 0, 50}, 10, "0 -50 0 50 re W n\n0 0 0 0 0 0 cm\n"},
  };
  for (const auto& c : cases) {
    Block block = picture_block("p", "square", pictures, c.rect);
    block.image->fit = c.fit;
    block.image->align_h = c.align_h;
    block.image->align_v = c.align_v;
    PreparedJob job(cards({block}), "name\nx\n");
    const PictureMap embedded = {{pictures / "square.png", {"Im3", c.pixels, c.pixels}}};
    EXPECT_EQ(draw_ok(job, {0, 1}, nullptr, &embedded).pages.at(0),
              "q\n1 0 0 1 46 736 cm\n" + c.content + "/Im3 Do\nQ\n")
        << int(c.fit) << " " << int(c.align_h) << " " << c.rect.width;
  }
}

TEST(JobDrawPictures, OnlyWhatThePicturePassEmbedded) {
  const Pictures pictures{"a.png", "b.png"};
  Block block = picture_block("p", "{{name}}", pictures);
  block.rotation_deg = 90;
  PreparedJob job(cards({block}), "name\na\nb\nc\n");
  const PictureMap embedded = {{pictures / "a.png", {"Im0", 4, 2}}};
  const std::string page = draw_ok(job, {0, 1}, nullptr, &embedded).pages.at(0);
  EXPECT_EQ(count(page, " Do\n"), 1u);
  EXPECT_THAT(page, HasSubstr("q\n1 0 0 1 46 736 cm\n0 1 -1 0 0 0 cm\n100 0 0 50 0 -50 cm\n/Im0 Do\nQ\n"));
  EXPECT_EQ(draw_ok(job).pages.at(0), "");
}

// ---- Barcodes ----

Block barcode_block(std::string id, std::string text, Symbology symbology, Rect rect = {10, 20, 180, 60}) {
  Block block = text_block(std::move(id), std::move(text), rect);
  block.barcode = Barcode{symbology, 0, EcLevel::Medium, true};
  return block;
}

std::u32string characters(const UsedGlyphs& used) {
  std::u32string out;
  for (const auto& [key, glyphs] : used) {
    for (const auto& [gid, ch] : glyphs) out += ch;
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(JobBarcodes, TheReadableLineIsMeasuredAsItIsDrawn) {
  // The symbols carry the check digit and drop the code-set selector, and so
  // does their line; the block text is measured too, as the Part of the
  // measuring pass has it.
  PreparedJob job(cards({barcode_block("e", "{{ean}}", Symbology::Ean13),
                         barcode_block("c", "{{code}}", Symbology::Code128, {10, 20, 180, 70})}),
                  "ean,code\n590123412345,\xC4\x86" "1234\n");
  const UsedGlyphs used = job::measure(job.plan.placements, job.blocks, job.dataset, {0, 1}, {}, job.workers).value();
  EXPECT_EQ(characters(used), U"01234579\u0106");
  EXPECT_EQ(count(draw_ok(job).pages.at(0), "BT\n"), 2u);
}

TEST(JobBarcodes, BarsAsOnePathInTheBlockColour) {
  Block block = barcode_block("c", "{{code}}", Symbology::Code39, {10, 20, 60, 40});
  block.color = Color{Color::Cmyk{0, 0.5, 1, 0.1}};
  block.barcode->human_readable = false;
  PreparedJob job(cards({block}), "code\nAB\n");
  const std::string page = draw_ok(job).pages.at(0);
  // *AB*: 4 characters of 5 bars, 1-pt modules, bars 40 pt high from the
  // block's top, drawn in a band one unit high scaled to their height.
  EXPECT_THAT(page, MatchesRegex("q\n0 0.5 1 0.1 k\n1 0 0 1 46 736 cm\n1 0 0 40 0 -40 cm\n0 0 1 1 re\n3 0 1 1 re\n"
                                 "([0-9]+ 0 [12] 1 re\n){18}f\nQ\n"));
}

TEST(JobBarcodes, PayloadsThatDoNotEncodeNameTheirRecord) {
  Block ean = barcode_block("e", "{{ean}}", Symbology::Ean13);
  Project project = cards({ean}, 2, 1);
  project.layout.last_sheet = LastSheet::TemplateOnly;
  struct Case {
    std::string csv;
    std::string error;
  };
  const Case cases[] = {
      {"ean\n590123412345\n59012341234x\n", "block e, record 2: EAN-13 barcode: the payload must be 12 digits"},
      {"ean\n5901234123458\n", "block e, record 1: EAN-13 barcode: Invalid checksum"},
      {"ean\n590123412345\n", "block e, record 0: EAN-13 barcode: there is nothing to encode"},
  };
  for (const auto& c : cases) {
    PreparedJob job(project, c.csv);
    const auto drawn = draw(job, {0, 1});
    ASSERT_FALSE(drawn.ok()) << c.csv;
    EXPECT_TRUE(drawn.error().is<Error::BlockBarcode>()) << c.csv;
    EXPECT_EQ(drawn.error().text(), c.error) << c.csv;
  }
}

TEST(JobBarcodes, AFaceWithoutAnEmbeddedFontIsLeftOut) {
  PreparedJob job(cards({barcode_block("e", "{{ean}}", Symbology::Ean8)}), "ean\n9638507\n");
  const FileFonts none;
  const ProgressFn no_progress;
  const DrawInput input{job.project, job.plan, job.blocks,  job.dataset, *job.project.instance,
                        none,        nullptr,  {0, 1}, no_progress};
  const auto drawn = job::draw_sheets(input, job.workers, job.patterns, job.warnings);
  ASSERT_TRUE(drawn.ok()) << drawn.error().text();
  const std::string page = testing::inflate(drawn->pages.at(0).data);
  EXPECT_THAT(page, HasSubstr(" re\nf\nQ\n"));
  EXPECT_THAT(page, Not(HasSubstr("Tf")));
  EXPECT_THAT(page, Not(HasSubstr("TJ")));
}

}  // namespace
}  // namespace corvane
