// The exact previews' schedule on the editor's own state: pictures arrive
// without a frame waiting for them, nothing is rendered again while idle or
// after a zoom, and a failed request is not retried.
#include "gui/app/previews.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/files.hpp"
#include "editor_support.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// An unfocused editor asks for no frames of its own, so every repaint request
// counted comes from a worker.
struct Previews : ::testing::Test {
  Editor editor;
  PreviewView view{0, 0, 800, 600, 100, 100, 1, 1};
  // The canvas's own requests are kept out of the way: the view is the sheet
  // without its rendering, and the proof the first frames asked for is
  // awaited and forgotten.
  Previews() {
    editor.host.set_focused(false);
    editor.app.view = ViewMode::Sheet;
    editor.app.show_render = false;
    if (editor.app.proof.pending) (void)editor.app.proof.pending->result.receive_for(patience);
    editor.app.proof = ProofState{};
    editor.frames();
  }

  Size instance() const { return *editor.app.instance_size(); }
  void schedule() { app::schedule_proof(editor.app, editor.host, view, instance(), std::nullopt, page()); }
  std::uint64_t page() const { return editor.app.template_page_for_record(); }
  void schedule_sheet() {
    app::schedule_sheet_preview(editor.app, editor.host, view, editor.app.doc.project.layout.oriented_sheet());
  }

  // Waits, without running a frame, for the worker's repaint request.
  ::testing::AssertionResult worker_woke(int before) {
    return eventually("the worker's repaint request", [&] { return editor.host.repaint_requests() != before; });
  }
  // Starts a request, waits for its worker and takes its result.
  ::testing::AssertionResult round(bool sheet = false) {
    const int before = editor.host.repaint_requests();
    sheet ? schedule_sheet() : schedule();
    const bool started = sheet ? editor.app.sheet_preview.pending.has_value() : editor.app.proof.pending.has_value();
    if (!started) return ::testing::AssertionFailure() << "no preview was asked for";
    if (auto woke = worker_woke(before); !woke) return woke;
    // The repaint of an earlier worker, sent after its result, may be the
    // one counted: take the result once it is really there.
    return eventually("the preview's result", [&] {
      sheet ? schedule_sheet() : schedule();
      return !(sheet ? editor.app.sheet_preview.pending.has_value() : editor.app.proof.pending.has_value());
    });
  }
};

TEST_F(Previews, ProofArrivesAndIdleRendersNothingMore) {
  ASSERT_TRUE(round());
  const ProofState& proof = editor.app.proof;
  ASSERT_TRUE(proof.shown) << proof.error.value_or("");
  EXPECT_FALSE(proof.error);
  ASSERT_TRUE(proof.texture);
  EXPECT_EQ(editor.host.textures().get("instance-proof").id, proof.texture->id);
  ASSERT_TRUE(proof.cache);
  ASSERT_TRUE(proof.pixels);
  EXPECT_EQ(proof.shown_region, (Rect{0, 0, 288, 144}));
  EXPECT_EQ(proof.pixels->width, 288u);

  for (int i = 0; i < 3; ++i) schedule();
  EXPECT_FALSE(proof.pending);
}

// The page scrolled out of view with the wheel, in the instance view and in
// the sheet view: once what was asked for on the way has landed, the editor
// asks for no picture and no frame, however many frames follow; scrolled
// back, the page has its picture again.
TEST_F(Previews, APageScrolledOutOfViewLeavesTheEditorAtRest) {
  struct Case {
    const char* what;
    ViewMode view;
    float turns;  // a turn of the wheel: down scrolls the page up and out at the top
  };
  const Case cases[] = {{"instance, out at the top", ViewMode::Instance, -1},
                        {"instance, out at the bottom", ViewMode::Instance, 1},
                        {"sheet, out at the top", ViewMode::Sheet, -1},
                        {"sheet, out at the bottom", ViewMode::Sheet, 1}};
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name\nAnn\n"));
  editor.app.commit([&](Project& p) { p.data.csv_path = dir / "data.csv"; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App& app = editor.app;
    const bool sheet = c.view == ViewMode::Sheet;
    app.view = c.view;
    app.show_render = true;
    app.fit_countdown = {3, 3};
    ASSERT_TRUE(editor.settle());
    const Size page = sheet ? app.doc.project.layout.oriented_sheet() : instance();
    const ScreenRect& r = app.canvas_rect;
    // Whether the page on screen meets the canvas.
    const auto in_view = [&] {
      const Vec2 pan = sheet ? app.sheet_pan : app.instance_pan;
      const float zoom = sheet ? app.sheet_zoom : app.instance_zoom;
      return pan.x < r.max.x && r.min.x < pan.x + float(page.width) * zoom && pan.y < r.max.y &&
             r.min.y < pan.y + float(page.height) * zoom;
    };
    const auto pending = [&] { return sheet ? app.sheet_preview.pending.has_value() : app.proof.pending.has_value(); };
    const auto land = [&] {
      return sheet ? held_until_sent(app.sheet_preview.pending) : held_until_sent(app.proof.pending);
    };
    editor.host.mouse_move((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    int turned = 0;
    for (; in_view() && turned < 100; ++turned) {
      editor.host.wheel(c.turns);
      editor.frames();
    }
    ASSERT_FALSE(in_view()) << "after " << turned << " turns";
    if (pending()) {
      ASSERT_TRUE(land()) << "what was asked for on the way";
    }
    editor.frame();

    const int asked = editor.host.repaint_requests();
    int requests = 0;
    for (int i = 0; i < 10; ++i) {
      if (pending()) {
        requests += 1;
        ASSERT_TRUE(land());
      }
      editor.frame();
    }
    EXPECT_EQ(requests, 0) << "pictures asked for in 10 frames out of view";
    EXPECT_EQ(editor.host.repaint_requests() - asked, 0) << "frames asked for";

    for (int i = 0; i < turned; ++i) {
      editor.host.wheel(-c.turns);
      editor.frames();
    }
    ASSERT_TRUE(in_view());
    ASSERT_TRUE(editor.settle());
    const bool shown = sheet ? app.sheet_preview.shown : app.proof.shown;
    const Rect& region = sheet ? app.sheet_preview.shown_region : app.proof.shown_region;
    const Vec2 pan = sheet ? app.sheet_pan : app.instance_pan;
    const auto visible = canvas::visible_part(r.min.x, r.min.y, r.max.x, r.max.y, pan.x, pan.y,
                                              sheet ? app.sheet_zoom : app.instance_zoom, page);
    ASSERT_TRUE(visible);
    EXPECT_TRUE(shown && canvas::covers(region, *visible))
        << "the picture of the page back in view; "
        << (sheet ? app.sheet_preview.error : app.proof.error).value_or("no error");
  }
}

TEST_F(Previews, ZoomRasterisesTheCachedPdfAgain) {
  ASSERT_TRUE(round());
  ASSERT_TRUE(editor.app.proof.cache);
  const raster::Bytes pdf = editor.app.proof.cache->pdf;
  view.zoom = 2;
  ASSERT_TRUE(round());
  const ProofState& proof = editor.app.proof;
  EXPECT_TRUE(proof.shown);
  EXPECT_EQ(proof.shown_key->scale, 2);
  EXPECT_EQ(proof.pixels->width, 576u);
  EXPECT_EQ(proof.cache->pdf, pdf);  // no PDF came back: nothing was rendered

  // Another revision makes a new render, not just a new raster.
  editor.edit_project();
  ASSERT_TRUE(round());
  EXPECT_NE(editor.app.proof.cache->pdf, pdf);
}

TEST_F(Previews, FailedRequestIsNotRetriedAndTheOldImageStays) {
  ASSERT_TRUE(round());
  editor.app.commit([](Project& p) {
    Block symbol = p.blocks.front();
    symbol.text = "";
    symbol.barcode = Barcode{Symbology::Code128};
    p.blocks.push_back(symbol);
  });
  ASSERT_TRUE(round());
  const ProofState& proof = editor.app.proof;
  ASSERT_TRUE(proof.error);
  EXPECT_TRUE(proof.failed_key);
  EXPECT_TRUE(proof.shown);
  EXPECT_TRUE(proof.texture);

  for (int i = 0; i < 3; ++i) schedule();
  EXPECT_FALSE(proof.pending);

  // Dragging the symbol leaves it out, and the proof renders again.
  app::schedule_proof(editor.app, editor.host, view, instance(), 1, page());
  EXPECT_TRUE(proof.pending);
}

TEST_F(Previews, InstanceViewAsksForTheProofAndShowsIt) {
  editor.app.view = ViewMode::Instance;
  editor.frames();
  ASSERT_TRUE(editor.app.proof.pending || editor.app.proof.shown);
  (void)editor.frames_until("the proof", [&] {
    editor.frame();
    return editor.app.proof.shown || editor.app.proof.error;
  });
  EXPECT_TRUE(editor.app.proof.shown) << editor.app.proof.error.value_or("");
}

TEST_F(Previews, StoppedWorkerIsReportedAndAskedForAgain) {
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  { auto gone = std::move(sender); }
  ProofKey asked_now;
  asked_now.files_read = editor.app.files_read;
  editor.app.proof.pending = PendingPreview<ProofKey>{asked_now, std::move(receiver)};
  schedule();
  EXPECT_EQ(editor.app.proof.error, "the proof worker stopped");
  EXPECT_TRUE(editor.app.proof.pending);
}

TEST_F(Previews, ResetForgetsTheProofButNotTheRequestUnderWay) {
  ASSERT_TRUE(round());
  editor.edit_project();
  schedule();
  ASSERT_TRUE(editor.app.proof.pending);
  editor.app.load_template();
  const ProofState& proof = editor.app.proof;
  EXPECT_FALSE(proof.shown);
  EXPECT_FALSE(proof.cache);
  EXPECT_FALSE(proof.pixels);
  EXPECT_FALSE(proof.shown_key);
  EXPECT_TRUE(proof.pending);
}

// A render asked for before the data, the template or the installed fonts
// were read again may show what they held then: landing after the reading,
// it is neither drawn nor kept as the PDF to rasterise again, and a new one
// is made, which is.
TEST_F(Previews, ARenderAskedForBeforeAFileWasReadAgainIsNeitherDrawnNorKept) {
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name\nAnn\n"));
  editor.app.commit([&](Project& p) {
    p.blocks.front().text = "{{Name}}";
    p.data.csv_path = dir / "data.csv";
  });
  editor.app.load_data();
  editor.app.data_preview = true;
  struct Reading {
    const char* what;
    void (App::*read)();
  };
  const Reading readings[] = {
      {"the data", &App::load_data}, {"the template", &App::load_template}, {"the fonts", &App::rescan_fonts}};
  for (const bool sheet : {false, true}) {
    for (const Reading& reading : readings) {
      SCOPED_TRACE(std::string(sheet ? "sheet preview, " : "proof, ") + reading.what);
      App& app = editor.app;
      const auto drawn = [&] {
        return sheet ? app.sheet_preview.shows(app::sheet_content(app))
                     : app.proof.picture_for(app::proof_content(app, std::nullopt, page())) != nullptr;
      };
      const auto cached = [&] { return sheet ? app.sheet_preview.cache.has_value() : app.proof.cache.has_value(); };
      const auto pending = [&] { return sheet ? app.sheet_preview.pending.has_value() : app.proof.pending.has_value(); };
      const auto take = [&] { sheet ? schedule_sheet() : schedule(); };
      editor.edit_project();  // the picture shown no longer serves: a render is asked for
      take();
      ASSERT_TRUE(sheet ? held_until_sent(app.sheet_preview.pending) : held_until_sent(app.proof.pending));
      (app.*reading.read)();
      take();
      EXPECT_FALSE(drawn()) << "the render asked for before the reading";
      EXPECT_FALSE(cached()) << "its PDF";
      EXPECT_FALSE(sheet ? app.sheet_preview.error : app.proof.error);
      EXPECT_TRUE(pending()) << "a render asked for again";
      ASSERT_TRUE(eventually("the render asked for after the reading", [&] {
        take();
        return !pending();
      }));
      EXPECT_TRUE(drawn()) << (sheet ? app.sheet_preview.error : app.proof.error).value_or("");
      EXPECT_TRUE(cached());
    }
  }
}

TEST_F(Previews, SheetPreviewArrivesAndZoomUsesItsPdf) {
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name\nAnn\n"));
  editor.app.commit([&](Project& p) { p.data.csv_path = dir / "data.csv"; });
  view.zoom = 0.5f;
  ASSERT_TRUE(round(true));
  const SheetPreviewState& preview = editor.app.sheet_preview;
  ASSERT_TRUE(preview.shown) << preview.error.value_or("");
  ASSERT_TRUE(preview.cache);
  EXPECT_TRUE(editor.host.textures().get("sheet-preview").id);

  const raster::Bytes pdf = preview.cache->pdf;
  schedule_sheet();
  EXPECT_FALSE(preview.pending);
  view.zoom = 1;
  ASSERT_TRUE(round(true));
  EXPECT_EQ(preview.shown_key->scale, 1);
  EXPECT_EQ(preview.cache->pdf, pdf);
}

// A template of three pages, red, green and blue, whose pages cycle with the
// record, and a data file of three records.
void use_cycling_template(App& app, const TempDir& dir) {
  testing::PdfBuilder builder;
  for (const char* fill : {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg"}) {
    pdf::Dict entries;
    entries.set("MediaBox", pdf::reals({0, 0, 200, 100}));
    builder.add_page(std::string(fill) + " 0 0 200 100 re f", std::move(entries));
  }
  ASSERT_TRUE(files::write_whole(dir / "template.pdf", builder.bytes()));
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "a\nx\ny\nz\n"));
  app.commit([&](Project& p) {
    p.blocks.clear();
    p.instance.reset();
    p.template_ = TemplateRef{};
    p.template_->path = dir / "template.pdf";
    p.template_->pages.kind = PageSource::Cycle{};
    p.data.csv_path = dir / "data.csv";
  });
  app.load_template();
  app.load_data();
}

// With the data preview off (as while editing in place) the proof still shows
// the page the canvas shows for the record, not the placeholder record's.
TEST_F(Previews, WithoutDataTheProofShowsTheRecordsPage) {
  TempDir dir;
  use_cycling_template(editor.app, dir);
  ASSERT_EQ(editor.app.template_pages, 3u);
  editor.app.data_preview = false;
  editor.app.record = 2;
  ASSERT_EQ(page(), 2u);
  ASSERT_TRUE(round());
  const ProofState& proof = editor.app.proof;
  ASSERT_TRUE(proof.pixels) << proof.error.value_or("");
  const std::size_t middle = (std::size_t{proof.pixels->height} / 2 * proof.pixels->width + proof.pixels->width / 2) * 4;
  EXPECT_EQ(proof.pixels->rgba[middle], 0);
  EXPECT_EQ(proof.pixels->rgba[middle + 2], 255) << "the third page, blue";
  EXPECT_EQ(proof.shown_key->template_page, 2u);
}

// When the proof of the record now shown fails, the picture of the record
// before stays kept but is not shown under this one.
TEST_F(Previews, AnotherRecordsPictureIsNotShownWhenThisRecordsFails) {
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "a,b\nx,1\n,2\n"));
  editor.app.commit([&](Project& p) {
    Block symbol = p.blocks.front();
    symbol.text = "{{a}}";
    symbol.barcode = Barcode{Symbology::Code128};
    p.blocks = {symbol};
    p.data.csv_path = dir / "data.csv";
  });
  editor.app.load_data();
  editor.app.data_preview = true;
  const ProofContent first = app::proof_content(editor.app, std::nullopt, page());
  ASSERT_TRUE(round());
  const ProofState& proof = editor.app.proof;
  ASSERT_TRUE(proof.picture_for(first)) << proof.error.value_or("");

  editor.app.record = 1;  // an empty Code 128
  ASSERT_TRUE(round());
  ASSERT_TRUE(proof.error);
  EXPECT_TRUE(proof.shown);
  EXPECT_FALSE(proof.picture_for(app::proof_content(editor.app, std::nullopt, page())));
  EXPECT_TRUE(proof.picture_for(first)) << "back on the first record, its picture serves again";
}

}  // namespace
}  // namespace corvane
