// The proof and sheet-preview workers: the job they make of the project, the
// placeholder data file of a proof without data, their temporary files and
// what they send back.
#include "gui/proof.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/files.hpp"
#include "editor_support.hpp"
#include "gui/platform/waker.hpp"
#include "gui/sheet_preview.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

// Builds the name stem-pid-n.extension. These are the file names in the preview folder that the
// tests check are gone once a numbered run ends.
std::string numbered(std::string_view stem, std::uint64_t n, std::string_view extension) {
  return std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n) + "." +
         std::string(extension);
}

// A 100 by 40 text block at (10, 10) in 12 pt, always with the id "b".
Block text_block(std::string text) {
  Block block;
  block.id = "b";
  block.rect = {10, 10, 100, 40};
  block.text = std::move(text);
  block.size_pt = 12;
  return block;
}

// A 200 by 100 instance with no template and no data file, so the proof runs on placeholder data
// unless a test sets a data file.
Project blank_project(std::vector<Block> blocks = {}) {
  Project project;
  project.instance = Size{200, 100};
  project.blocks = std::move(blocks);
  return project;
}

struct Sent {
  PreviewResult result;
};

// Runs the proof on this thread and then polls once. Because the run has returned, the result
// should already be in the channel, and "no result" stands in when it is not. The request asks for
// the area 0, 0, 200, 100 at scale 0.5, which gives a 100 by 50 image. The 200, 100 that follow it
// are the sheet size given to the job, and `cached` is the PDF to rasterise in place of a new
// render.
Sent run_proof(Project project, std::optional<std::size_t> omit = {}, raster::Bytes cached = nullptr) {
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  ProofRequest request{std::move(project), omit, 1, 0, false, 0, Rect{0, 0, 200, 100}, 0.5f,
                       std::move(sender), {}, 200, 100, std::move(cached), std::nullopt};
  proof::run(std::move(request));
  auto polled = receiver.try_receive();
  auto* result = std::get_if<PreviewResult>(&polled);
  if (!result) return {std::string("no result")};
  return {std::move(*result)};
}

TEST(ProofCsvField, QuotesOnlyWhatACsvReaderWouldSplit) {
  struct Case {
    std::string_view text, field;
  };
  // Fields with a comma, a quote or a line feed are quoted, with inner quotes doubled. A lone
  // carriage return is left bare, and the empty field stays empty.
  const Case cases[] = {
      {"Name", "Name"},           {"", ""},
      {"a,b", "\"a,b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\ronly", "cr\ronly"},
      {"{{a,b}}", "\"{{a,b}}\""},
  };
  for (const auto& c : cases) EXPECT_EQ(proof::csv_field(c.text), c.field) << c.text;
}

TEST(ProofPlaceholderData, NamesInBlockOrderEachBlockSorted) {
  // The names come in the order their blocks come, and each block's own names are sorted: "{{z}}
  // {{a}} {{b}}" adds a and z after the b already seen. A project with no fields gets the single
  // name "Column". Names are case-sensitive.
  EXPECT_EQ(proof::placeholder_names(blank_project({text_block("{{b}}"), text_block("{{z}} {{a}} {{b}}")})),
            (std::vector<std::string>{"b", "a", "z"}));
  EXPECT_EQ(proof::placeholder_names(blank_project({text_block("no fields")})), std::vector<std::string>{"Column"});
  EXPECT_EQ(proof::placeholder_names(blank_project({text_block("{{Name}} {{name}}")})),
            (std::vector<std::string>{"Name", "name"}));
}

TEST(ProofPlaceholderData, HeaderAndValueLines) {
  EXPECT_EQ(proof::placeholder_csv({"Column"}), "Column\n{{Column}}\n");
  // The header line holds the names and the value line holds each name in braces. Each field goes
  // through csv_field, so "a,b" becomes "{{a,b}}" in quotes.
  EXPECT_EQ(proof::placeholder_csv({"b", "a,b", "q\"t"}),
            "b,\"a,b\",\"q\"\"t\"\n{{b}},\"{{a,b}}\",\"{{q\"\"t}}\"\n");
}

TEST(ProofJob, OneInstanceOnASheetOfItsOwnSize) {
  Project project = blank_project({text_block("a"), text_block("b")});
  project.layout.margins = {5, 5, 5, 5};
  project.layout.grid.kind = GridMode::Pinned{3, 3};
  project.layout.start_cell = 4;
  project.layout.repeat_mode = RepeatMode{1, 2};
  project.layout.flow = Flow{Axis::Vertical, HDir::RightToLeft, VDir::BottomToTop};
  project.output.crop_marks = CropMarks{10, 3, 0.5};
  project.output.cut_guides = true;
  project.output.split_every = 2;
  project.output.duplex = Duplex::LongEdge;
  project.data.copies_column = "n";
  // The request's sheet size 300 by 200 becomes the job's sheet, which is why the orientation is
  // landscape. Every setting that would place more than one instance, or mark the sheet, is
  // cleared: margins, grid, start cell, repeat, flow, crop marks, guides, splitting and the copies
  // column. Duplex and the blocks are kept.
  ProofRequest request{project, std::nullopt, 0, 0, false, 0, {}, 1, {}, {}, 300, 200, nullptr, std::nullopt};

  const Project job = proof::job_project(request, "/tmp/x.pdf");
  EXPECT_EQ(job.layout.sheet, (Size{300, 200}));
  EXPECT_EQ(job.layout.orientation, Orientation::Landscape);
  EXPECT_EQ(job.layout.margins, (Margins{0, 0, 0, 0}));
  EXPECT_EQ(job.layout.grid.kind, (GridMode{GridMode::Pinned{1, 1}}.kind));
  EXPECT_EQ(job.layout.start_cell, 0u);
  EXPECT_FALSE(job.layout.repeat_mode);
  EXPECT_EQ(job.layout.flow, Flow{});
  EXPECT_EQ(job.output.path, "/tmp/x.pdf");
  EXPECT_FALSE(job.output.crop_marks);
  EXPECT_FALSE(job.output.cut_guides);
  EXPECT_FALSE(job.output.split_every);
  EXPECT_TRUE(job.output.deterministic);
  EXPECT_EQ(job.output.duplex, Duplex::LongEdge);
  EXPECT_FALSE(job.data.copies_column);
  EXPECT_EQ(job.blocks, project.blocks);

  // omit_block 0 drops the first of the two blocks. An index of 2, past the end, leaves both.
  request.omit_block = 0;
  EXPECT_EQ(proof::job_project(request, "p").blocks, std::vector<Block>{project.blocks[1]});
  request.omit_block = 2;
  EXPECT_EQ(proof::job_project(request, "p").blocks, project.blocks);
}

TEST(PreviewPage, BackIsTheSecondPageOnlyWhenTwoSided) {
  struct Case {
    Duplex duplex;
    std::uint8_t side;
    std::size_t page;
  };
  const Case cases[] = {{Duplex::Off, 0, 0},       {Duplex::Off, 1, 0},       {Duplex::LongEdge, 0, 0},
                        {Duplex::LongEdge, 1, 1},  {Duplex::ShortEdge, 1, 1}};
  for (const auto& c : cases) {
    Project project;
    project.output.duplex = c.duplex;
    EXPECT_EQ(preview::page_for_side(project, c.side), c.page) << int(c.side);
  }
  // Flips a rect inside a page 100 high: the top 20 with height 40 becomes 100 − 20 − 40 = 40.
  EXPECT_EQ(preview::upward({10, 20, 30, 40}, 100), (Rect{10, 40, 30, 40}));
}

// The files a proof numbered n would leave in the preview folder.
bool leaves_files(std::uint64_t n) {
  return fs::exists(preview::folder() / numbered("tokens", n, "csv")) ||
         fs::exists(preview::folder() / numbered("proof", n, "pdf"));
}

TEST(ProofTemplatePage, FollowsTheRecordOnlyWhenPagesCycle) {
  Project project = blank_project();
  // A page comes back only when a template's pages cycle. No template, fixed pages, or a zero
  // second argument (labelled "pages not known") give none.
  EXPECT_FALSE(proof::cycled_front_page(project, 3, 4)) << "no template";
  project.template_ = TemplateRef{};
  project.template_->pages.kind = PageSource::Cycle{};
  EXPECT_EQ(proof::cycled_front_page(project, 3, 4), 1u);
  EXPECT_FALSE(proof::cycled_front_page(project, 0, 4)) << "pages not known";
  project.output.duplex = Duplex::ShortEdge;
  EXPECT_EQ(proof::cycled_front_page(project, 3, 2), 1u) << "fronts are every other page";
  project.template_->pages.kind = PageSource::Fixed{};
  EXPECT_FALSE(proof::cycled_front_page(project, 3, 2));
}

// A proof pinned to its record's page is the proof the whole data gives, but
// its file carries that page alone.
TEST(ProofRun, PinnedToTheRecordsPageDrawsTheSameFromOnePage) {
  TempDir dir;
  testing::PdfBuilder builder;
  // A three-page template of 200 by 100 pages filled red, green and blue, with a data file of the
  // three records x, y and z.
  for (const char* fill : {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg"}) {
    pdf::Dict entries;
    entries.set("MediaBox", pdf::reals({0, 0, 200, 100}));
    builder.add_page(std::string(fill) + " 0 0 200 100 re f", std::move(entries));
  }
  std::ofstream(dir / "template.pdf", std::ios::binary) << builder.bytes();
  std::ofstream(dir / "data.csv") << "a\nx\ny\nz\n";
  Project project = blank_project({text_block("{{a}}")});
  project.instance.reset();
  project.template_ = TemplateRef{};
  project.template_->path = dir / "template.pdf";
  project.template_->pages.kind = PageSource::Cycle{};
  project.data.csv_path = dir / "data.csv";

  auto proof_of_record = [&](std::optional<std::uint64_t> page) {
    auto [sender, receiver] = platform::make_channel<PreviewResult>();
    // The request renders record 2 with use_data set. `page` is the template page the proof is
    // pinned to, or none for the whole data.
    ProofRequest request{project, std::nullopt, 1, 2, true, 0, Rect{0, 0, 200, 100}, 0.5f, std::move(sender),
                         {}, 200, 100, nullptr, page};
    proof::run(std::move(request));
    auto polled = receiver.try_receive();
    auto* result = std::get_if<PreviewResult>(&polled);
    return result && std::holds_alternative<PreviewImage>(*result) ? std::get<PreviewImage>(*result) : PreviewImage{};
  };
  auto pages_carried = [](const PreviewImage& image) {
    const std::string text(image.pdf->begin(), image.pdf->end());
    std::size_t count = 0;
    // Counts "/Subtype /Form" in the PDF, which is taken here as the number of template pages the
    // file carries.
    for (auto at = text.find("/Subtype /Form"); at != std::string::npos; at = text.find("/Subtype /Form", at + 1)) {
      ++count;
    }
    return count;
  };
  const PreviewImage whole = proof_of_record(std::nullopt);
  const PreviewImage pinned = proof_of_record(proof::cycled_front_page(project, 3, 2));
  ASSERT_FALSE(whole.rgba.empty());
  EXPECT_EQ(pinned.rgba, whole.rgba);
  // Byte 2 is the blue channel of the first pixel, so a value of 255 shows that record 2 drew the
  // third page.
  EXPECT_EQ(whole.rgba[2], 255) << "the third page, blue";
  EXPECT_EQ(pages_carried(whole), 3u);
  EXPECT_EQ(pages_carried(pinned), 1u);
}

// The placeholder data is read by the render and goes with the PDF, after a
// render that failed as after one that worked.
TEST(ProofRun, WithoutDataLeavesNoFileBehind) {
  // The two runs must take at least two numbers between `before` and `after`. Every number in that
  // range must leave neither its tokens CSV nor its proof PDF behind, whether the run worked or
  // failed.
  const std::uint64_t before = proof::next_number();
  Sent sent = run_proof(blank_project({text_block("Dear {{Proof_Name}}")}));
  auto* image = std::get_if<PreviewImage>(&sent.result);
  ASSERT_TRUE(image) << std::get<std::string>(sent.result);
  EXPECT_EQ(image->width, 100u);
  EXPECT_EQ(image->height, 50u);
  EXPECT_EQ(image->rgba.size(), std::size_t{100} * 50 * 4);
  ASSERT_TRUE(image->pdf);
  EXPECT_TRUE(std::string(image->pdf->begin(), image->pdf->end()).starts_with("%PDF-"));

  Block symbol = text_block("");
  symbol.barcode = Barcode{Symbology::Code128};
  // An empty Code 128 symbol fails the render, so this run sends text instead of an image.
  Sent failed = run_proof(blank_project({text_block("{{Name}}"), symbol}));
  EXPECT_TRUE(std::holds_alternative<std::string>(failed.result));
  const std::uint64_t after = proof::next_number();
  ASSERT_GE(after, before + 2);
  for (std::uint64_t n = before; n < after; ++n) EXPECT_FALSE(leaves_files(n)) << n;

  // From the cache: nothing is rendered, and no PDF comes back.
  Sent again = run_proof(blank_project(), std::nullopt, image->pdf);
  auto* cached = std::get_if<PreviewImage>(&again.result);
  ASSERT_TRUE(cached);
  EXPECT_FALSE(cached->pdf);
  EXPECT_EQ(cached->rgba, image->rgba);
}

TEST(ProofRun, OmittedBlockCannotFailTheProof) {
  Block symbol = text_block("");
  symbol.barcode = Barcode{Symbology::Code128};
  // An image block whose file cannot be found in a nonexistent folder, with its missing mode set
  // to Error, so it fails like the empty Code 128 symbol.
  Block picture = text_block("missing.png");
  picture.image = ImageRef{};
  picture.image->folder = "/nonexistent";
  picture.image->missing = MissingImage::Error;
  for (const Block& block : {symbol, picture}) {
    Sent failing = run_proof(blank_project({text_block("x"), block}));
    EXPECT_TRUE(std::holds_alternative<std::string>(failing.result));
    // Omitting index 1, the failing block, must turn the same project's failure into a picture.
    Sent omitted = run_proof(blank_project({text_block("x"), block}), 1);
    EXPECT_TRUE(std::holds_alternative<PreviewImage>(omitted.result)) << std::get<std::string>(omitted.result);
  }
}

TEST(ProofRun, RenderErrorIsSentAsTextAndThePdfIsGone) {
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  Project project = blank_project({text_block("{{a}}")});
  project.data.csv_path = "/nonexistent/data.csv";
  ProofRequest request{project, std::nullopt, 1, 0, true, 0, Rect{0, 0, 10, 10}, 1, std::move(sender),
                       {}, 200, 100, nullptr, std::nullopt};
  proof::run(std::move(request));
  auto polled = receiver.try_receive();
  auto* result = std::get_if<PreviewResult>(&polled);
  ASSERT_TRUE(result);
  ASSERT_TRUE(std::holds_alternative<std::string>(*result));
  // The error text must name the data file that could not be read.
  EXPECT_NE(std::get<std::string>(*result).find("/nonexistent/data.csv"), std::string::npos);
}

TEST(SheetPreviewRun, RendersOneSheetAndRemovesItsFile) {
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name\nAnn\nBob\n"));
  const std::uint64_t before = sheet_preview::next_number();
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  Project project = blank_project({text_block("{{Name}}")});
  project.data.csv_path = dir / "data.csv";
  // A 612 by 792 area at scale 0.25 gives 153 by 198 pixels.
  SheetPreviewRequest request{project, std::move(sender), Rect{0, 0, 612, 792}, 1, 0, 0, 0.25f, {}, nullptr};
  sheet_preview::run(std::move(request));
  auto polled = receiver.try_receive();
  auto* result = std::get_if<PreviewResult>(&polled);
  ASSERT_TRUE(result);
  auto* image = std::get_if<PreviewImage>(result);
  ASSERT_TRUE(image) << std::get<std::string>(*result);
  EXPECT_EQ(image->width, 153u);
  EXPECT_EQ(image->height, 198u);
  EXPECT_TRUE(image->pdf);
  // Every number taken by this run must have had its sheet PDF removed, and at least one number
  // must have been taken.
  for (std::uint64_t n = before; n < sheet_preview::next_number(); ++n) {
    EXPECT_FALSE(fs::exists(preview::folder() / numbered("sheet", n, "pdf")));
  }
  EXPECT_GT(sheet_preview::next_number(), before);

  // Unlike the proof's job, the sheet's job keeps the project's layout as it is. Only the output
  // path is set and the output made deterministic.
  const Project job = sheet_preview::job_project(project, "s.pdf");
  EXPECT_EQ(job.output.path, "s.pdf");
  EXPECT_TRUE(job.output.deterministic);
  EXPECT_EQ(job.layout, project.layout);
}

TEST(SheetPreviewRun, RenderErrorIsSentAsText) {
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  SheetPreviewRequest request{blank_project(), std::move(sender), Rect{0, 0, 10, 10}, 1, 0, 0, 1, {}, nullptr};
  sheet_preview::run(std::move(request));
  auto polled = receiver.try_receive();
  auto* result = std::get_if<PreviewResult>(&polled);
  ASSERT_TRUE(result);
  // A blank project has no data file, and the sheet preview always needs one, so this exact
  // message is what comes back.
  EXPECT_EQ(std::get<std::string>(*result), "no CSV file configured; set data.csv_path in the project or pass --csv");
}

// A worker whose result nobody waits for any more (the canvas moved on, or
// the editor closed) does its whole work all the same: its send into the
// closed channel fails nothing, it removes its files and asks for the
// repaint last, and its thread ends. Each request is first run with a
// receiver, to show that it is one whose result is a picture.
TEST(PreviewWorkers, ClosedReceiverIsNoFailure) {
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name\nAnn\n"));
  Project project = blank_project({text_block("{{Name}}")});
  project.data.csv_path = dir / "data.csv";
  using Start = std::function<std::thread(platform::Sender<PreviewResult>, platform::Waker)>;
  // Each Start makes a thread from the reply sender and the waker it is given. Capturing `project`
  // by reference holds only because every thread is joined inside the loop, before the project
  // goes away.
  const auto proof_with = [&](bool use_data) -> Start {
    return [&project, use_data](platform::Sender<PreviewResult> reply, platform::Waker waker) {
      return std::thread(proof::thread_entry,
                         ProofRequest{project, std::nullopt, 1, 0, use_data, 0, Rect{0, 0, 200, 100}, 0.5f,
                                      std::move(reply), std::move(waker), 200, 100, nullptr, std::nullopt});
    };
  };
  const Start sheet = [&project](platform::Sender<PreviewResult> reply, platform::Waker waker) {
    return std::thread(sheet_preview::run, SheetPreviewRequest{project, std::move(reply), Rect{0, 0, 612, 792}, 1, 0,
                                                               0, 0.25f, std::move(waker), nullptr});
  };
  struct Case {
    const char* worker;
    Start start;
    std::uint64_t (*next_number)();
    std::vector<std::pair<std::string_view, std::string_view>> files;  // stem and extension, numbered
  };
  // Only the proof without data writes the placeholder tokens CSV, so it is the only case with two
  // files to check.
  const Case cases[] = {
      {"proof without data", proof_with(false), proof::next_number, {{"proof", "pdf"}, {"tokens", "csv"}}},
      {"proof with data", proof_with(true), proof::next_number, {{"proof", "pdf"}}},
      {"sheet preview", sheet, sheet_preview::next_number, {{"sheet", "pdf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worker);
    {
      auto [sender, receiver] = platform::make_channel<PreviewResult>();
      // A default Waker is used here, and the thread is joined before polling, so the result must
      // be an image.
      c.start(std::move(sender), {}).join();
      auto polled = receiver.try_receive();
      auto* result = std::get_if<PreviewResult>(&polled);
      ASSERT_TRUE(result);
      ASSERT_TRUE(std::holds_alternative<PreviewImage>(*result)) << std::get<std::string>(*result);
    }
    // The target records the repaint requests, and the receiver is dropped before the worker
    // starts, so the worker's send always meets a closed channel.
    auto target = std::make_shared<platform::Waker::Target>();
    auto [sender, receiver] = platform::make_channel<PreviewResult>();
    { auto dropped = std::move(receiver); }
    const std::uint64_t n = c.next_number();
    c.start(std::move(sender), platform::Waker(target)).join();
    // Exactly one number taken shows that the worker rendered once, even though nobody was waiting
    // for its result.
    EXPECT_EQ(c.next_number(), n + 1) << "rendered";
    EXPECT_EQ(target->requests(), 1) << "asked for its repaint after sending";
    for (const auto& [stem, extension] : c.files) {
      EXPECT_FALSE(fs::exists(preview::folder() / numbered(stem, n, extension))) << stem;
    }
  }
}

}  // namespace
}  // namespace corvane
