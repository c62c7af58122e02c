// The sheet view in the headless host: the header's navigation, its bounds
// and its controls' places whatever the rendering shows, a view without a
// plan, and the rendered sheet drawn only over the sheet it was made for.
#include "gui/app/sheet_view.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui/imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "core/files.hpp"
#include "core/layout.hpp"
#include "editor_support.hpp"
#include "gui/app/previews.hpp"
#include "gui/canvas/geometry.hpp"

namespace corvane {
namespace {

// A frame of the sheet view alone, in a window of its own.
platform::HeadlessHost::FrameFn sheet_window(App& app) {
  return [&app](platform::Host& host) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1200, 800});
    ImGui::Begin("sheet view");
    app::sheet_view(app, host);
    ImGui::End();
  };
}

struct SheetView : ::testing::Test {
  Editor editor;
  platform::HeadlessHost::FrameFn body = sheet_window(editor.app);

  void plan_records(std::uint64_t records) {
    const Project& project = editor.app.doc.project;
    editor.app.plan = layout::plan(project, records, project.instance->width, project.instance->height).value();
    editor.app.show_render = false;
  }
  void frames() { editor.host.frames(body); }
  bool click(std::string_view label) {
    frames();
    if (!editor.host.click(label)) return false;
    frames();
    return true;
  }
};

TEST_F(SheetView, NavigationStaysWithinTheSheets) {
  plan_records(1);
  plan_records(2 * editor.app.plan->grid.per_sheet + 1);
  ASSERT_EQ(editor.app.plan->sheets, 3u);
  ASSERT_TRUE(click("◀"));
  EXPECT_EQ(editor.app.sheet_index, 0u);
  ASSERT_TRUE(click("▶"));
  ASSERT_TRUE(click("▶"));
  EXPECT_EQ(editor.app.sheet_index, 2u);
  ASSERT_TRUE(click("▶"));
  EXPECT_EQ(editor.app.sheet_index, 2u);
  ASSERT_TRUE(click("◀"));
  EXPECT_EQ(editor.app.sheet_index, 1u);
}

// Five presses of "▶" from sheet 7 of 12 advance five sheets, the button
// standing where it stood as the number gains a digit.
TEST_F(SheetView, TheNextButtonStaysPutAsTheSheetNumberGrows) {
  plan_records(1);
  plan_records(12 * editor.app.plan->grid.per_sheet);
  ASSERT_EQ(editor.app.plan->sheets, 12u);
  editor.app.sheet_index = 6;
  frames();
  const auto before = editor.host.items().find("▶");
  ASSERT_TRUE(before);
  for (std::uint64_t sheet = 8; sheet <= 12; ++sheet) {
    ASSERT_TRUE(click("▶"));
    EXPECT_EQ(editor.app.sheet_index + 1, sheet);
    const auto after = editor.host.items().find("▶");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x0, before->x0) << "on sheet " << sheet;
    EXPECT_EQ(after->x1, before->x1) << "on sheet " << sheet;
  }
}

TEST_F(SheetView, OneSheetHasNoNavigation) {
  plan_records(3);
  frames();
  EXPECT_FALSE(editor.host.click("◀"));
  EXPECT_FALSE(editor.host.click("▶"));
  EXPECT_TRUE(editor.host.click("order"));
  frames();
  EXPECT_FALSE(editor.app.show_order);
}

TEST_F(SheetView, WithoutAPlanTheCanvasIsLeftAlone) {
  editor.app.plan.reset();
  editor.app.plan_error = "does not fit";
  const ScreenRect before = editor.app.canvas_rect;
  frames();
  EXPECT_EQ(editor.app.canvas_rect.min.x, before.min.x);
  EXPECT_FALSE(editor.host.click("render"));
}

TEST_F(SheetView, FitCentresTheSheetWithItsMargin) {
  plan_records(3);
  editor.app.fit_countdown[1] = 3;
  frames();
  frames();
  EXPECT_EQ(editor.app.fit_countdown[1], 0u);
  const ScreenRect& c = editor.app.canvas_rect;
  const float expected = std::min((c.width() - 48) / 612, (c.height() - 48) / 792);
  EXPECT_NEAR(editor.app.sheet_zoom, expected, 1e-4);
}

// Ctrl+wheel zooms the sheet about the pointer, 1.2 a turn in and 0.8 out, as
// far for turns that reach one frame together as for the same turns one
// frame each.
TEST_F(SheetView, TurnsOfTheWheelZoomAsFarTogetherAsOneByOne) {
  plan_records(3);
  editor.app.fit_countdown[1] = 0;
  frames();
  const ScreenRect c = editor.app.canvas_rect;
  const Vec2 pointer{std::floor((c.min.x + c.max.x) / 2), std::floor((c.min.y + c.max.y) / 2)};
  const canvas::View start{{c.min.x + 20, c.min.y + 20}, 0.5f};
  platform::HeadlessHost& host = editor.host;
  for (const int turns : {1, 3, 4, 5, -1, -3, -4, -5}) {
    SCOPED_TRACE(turns);
    const float way = turns > 0 ? 1 : -1;
    const auto turn = [&](bool one_by_one) {
      editor.app.sheet_pan = start.pan;
      editor.app.sheet_zoom = start.zoom;
      host.push(platform::KeyEvent{GLFW_KEY_LEFT_CONTROL, 0, true});
      host.mouse_move(pointer.x, pointer.y);
      for (int i = 0; i < std::abs(turns); ++i) {
        host.wheel(way);
        if (one_by_one) frames();
      }
      host.push(platform::KeyEvent{GLFW_KEY_LEFT_CONTROL, platform::ModCtrl, false});
      frames();
      return canvas::View{editor.app.sheet_pan, editor.app.sheet_zoom};
    };
    const canvas::View apart = turn(true), together = turn(false);
    float expected = start.zoom;
    for (int i = 0; i < std::abs(turns); ++i) expected *= way > 0 ? 1.2f : 0.8f;
    EXPECT_NEAR(apart.zoom, expected, 1e-5);
    EXPECT_NEAR(together.zoom, apart.zoom, 1e-5);
    EXPECT_NEAR(together.pan.x, apart.pan.x, 1e-2);
    EXPECT_NEAR(together.pan.y, apart.pan.y, 1e-2);
    const Vec2 before = canvas::to_page(start, pointer), after = canvas::to_page(together, pointer);
    EXPECT_NEAR(after.x, before.x, 1e-2);
    EXPECT_NEAR(after.y, before.y, 1e-2);
  }
}

// Zoomed in with the sheet's corner above the canvas, the sheet is drawn only
// below the header: every shape of it is clipped to the canvas.
TEST_F(SheetView, TheSheetStaysBelowTheHeader) {
  plan_records(3);
  frames();
  const ScreenRect canvas = editor.app.canvas_rect;
  ASSERT_GT(canvas.min.y, 10);
  editor.app.sheet_zoom = 4;
  editor.app.sheet_pan = {canvas.min.x - 100, canvas.min.y - 300};
  editor.host.frame(body);
  const ImDrawData* data = ImGui::GetDrawData();
  const ImVec2 corner{editor.app.sheet_pan.x, editor.app.sheet_pan.y};
  bool sheet_found = false;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
        if (v.col != IM_COL32_WHITE || v.pos.x != corner.x || v.pos.y != corner.y) continue;
        sheet_found = true;
        EXPECT_GE(cmd.ClipRect.y, canvas.min.y) << "the white sheet is clipped below the header";
      }
    }
  }
  EXPECT_TRUE(sheet_found);
}

// The sheet view of a two-sided job of three sheets with its rendering on, in
// a window of its own, on a screen of `scale` pixels per point; the test
// answers its preview requests.
struct RenderedHeader {
  Editor editor;
  platform::Sender<PreviewResult> answer;  // of the request under way, while it holds it

  explicit RenderedHeader(float scale) : editor(std::nullopt, platform::HeadlessOptions{.content_scale = scale}) {
    App& app = editor.app;
    app.commit([](Project& p) { p.output.duplex = Duplex::LongEdge; });
    const Project& project = app.doc.project;
    const auto plan = layout::plan(project, 1, project.instance->width, project.instance->height).value();
    app.plan = layout::plan(project, 3 * plan.grid.per_sheet, project.instance->width, project.instance->height).value();
    app.show_render = true;
  }
  ~RenderedHeader() { answer = {}; }  // before the editor waits for the request's end

  platform::HeadlessHost::FrameFn body = sheet_window(editor.app);
  // One frame: one that asks for a preview takes none.
  void frame() { editor.host.frame(body); }
  void frames() { editor.host.frames(body); }
  // Takes over the request under way from its worker, whose end is awaited:
  // its answer is the test's.
  ::testing::AssertionResult take_over() {
    PreviewResult ignored;
    return corvane::take_over(editor.app.sheet_preview.pending, answer, ignored);
  }
  // Where the header's controls stand in the last frame: left, top, right
  // and bottom of each.
  std::map<std::string, std::array<float, 4>> controls() const {
    std::map<std::string, std::array<float, 4>> found;
    for (const char* label : {"render", "order", "◀", "▶", "sheet-side/Front", "sheet-side/Back"}) {
      if (const auto r = editor.host.items().find(label)) found[label] = {r->x0, r->y0, r->x1, r->y1};
    }
    return found;
  }
};

// The header's buttons and side switch stand where they stood whether the
// sheet is rendering (spinner), rendered or failed with a long message, which
// is shown whole or shortened below them, over none.
TEST(SheetHeader, ControlsKeepTheirPlaceWhateverThePreviewShows) {
  const std::string failure = "record 1: the picture \"" + std::string(300, 'p') + ".jpg\" is an arithmetic-coded JPEG";
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE("content scale " + std::to_string(scale));
    RenderedHeader header(scale);
    SheetPreviewState& preview = header.editor.app.sheet_preview;
    header.frame();
    ASSERT_TRUE(header.take_over());
    header.frames();
    ASSERT_TRUE(preview.pending);
    const auto rendering = header.controls();
    ASSERT_EQ(rendering.size(), 6u) << "every control is drawn";

    header.answer.send(PreviewImage{{0, 0, 0, 255}, 1, 1, nullptr});
    header.answer = {};
    header.frames();
    ASSERT_FALSE(preview.pending);
    ASSERT_TRUE(preview.shown);
    EXPECT_EQ(header.controls(), rendering) << "rendered";

    preview.forget();  // asked for again, and failing
    header.frame();
    ASSERT_TRUE(header.take_over());
    header.answer.send(failure);
    header.answer = {};
    header.frames();
    ASSERT_FALSE(preview.pending);
    ASSERT_EQ(preview.error, failure);
    const auto failed = header.controls();
    EXPECT_EQ(failed, rendering) << "failed";

    const auto& texts = header.editor.host.items().texts;
    const auto shown = std::find_if(texts.begin(), texts.end(),
                                    [](const platform::DrawnText& t) { return t.text.starts_with("record 1: the"); });
    ASSERT_NE(shown, texts.end()) << "the message is shown";
    const platform::ItemRect& m = shown->bounds;
    for (const auto& [label, r] : failed) {
      EXPECT_TRUE(m.x1 <= r[0] || r[2] <= m.x0 || m.y1 <= r[1] || r[3] <= m.y0)
          << "the message from (" << m.x0 << ", " << m.y0 << ") to (" << m.x1 << ", " << m.y1 << ") over " << label;
    }
  }
}

// A JPEG of one grey pixel whose frame header says arithmetic coding, which
// the core refuses to place: PDF readers draw no such picture.
std::string arithmetic_jpeg() {
  const unsigned char bytes[] = {
      0xFF, 0xD8,                                                 // start of image
      0xFF, 0xC9, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0,            // frame: 1 x 1, one channel
      0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0x34,            // scan and its data
      0xFF, 0xD9};                                                // end of image
  return std::string(std::begin(bytes), std::end(bytes));
}

// The starter project as badges whose photo each record names: three sheets,
// and the first record of the second sheet names a photo the core refuses,
// so that sheet fails to render while the others render.
struct SheetPictures : ::testing::Test {
  TempDir dir;
  Editor editor;
  std::uint64_t per_sheet = 0;

  void SetUp() override {
    App& app = editor.app;
    const Project& starter = app.doc.project;
    per_sheet = layout::plan(starter, 1, starter.instance->width, starter.instance->height)->grid.per_sheet;
    ASSERT_TRUE(files::write_whole(dir / "bad.jpg", arithmetic_jpeg()));
    std::string csv = "Name,photo\n";
    for (std::uint64_t record = 0; record < 3 * per_sheet; ++record) {
      csv += "person " + std::to_string(record + 1) + (record == per_sheet ? ",bad.jpg\n" : ",\n");
    }
    ASSERT_TRUE(files::write_whole(dir / "data.csv", csv));
    app.commit([&](Project& p) {
      Block photo = p.blocks.front();
      photo.id = "photo";
      photo.text = "{{photo}}";
      photo.image = ImageRef{};
      photo.image->folder = dir.path.string();
      p.blocks = {photo};
      p.data.csv_path = dir / "data.csv";
    });
    app.load_data();
    ASSERT_TRUE(editor.data_read());
    app.view = ViewMode::Sheet;
    app.show_render = true;
    editor.frames();
    ASSERT_TRUE(app.plan);
    ASSERT_EQ(app.plan->sheets, 3u);
  }

  // Frames until the preview asked for the sheet, side and revision shown
  // has come back: its picture or its error.
  ::testing::AssertionResult preview_settled() {
    return editor.frames_until("the sheet preview of the sheet shown", [&] {
      editor.frames();
      const SheetPreviewState& preview = editor.app.sheet_preview;
      return !preview.pending && preview.shown_key &&
             preview.shown_key->content() == app::sheet_content(editor.app);
    });
  }
  // Whether the last frame drew anything from the sheet picture's texture.
  bool picture_drawn() const {
    const auto& texture = editor.app.sheet_preview.texture;
    if (!texture) return false;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawCmd& command : data->CmdLists[l]->CmdBuffer) {
        if (command.TextureId == texture->id && command.ElemCount > 0) return true;
      }
    }
    return false;
  }
  // The first sheet rendered and its picture drawn.
  void show_first_sheet() {
    ASSERT_TRUE(preview_settled());
    ASSERT_FALSE(editor.app.sheet_preview.error) << *editor.app.sheet_preview.error;
    ASSERT_TRUE(picture_drawn());
  }
};

// The sheet that fails shows its cells with the error, never the picture of
// the sheet shown before it, coming from before or after it.
TEST_F(SheetPictures, AFailedSheetShowsNoOtherSheetsPicture) {
  show_first_sheet();
  const SheetPreviewState& preview = editor.app.sheet_preview;
  ASSERT_TRUE(editor.click("▶"));
  ASSERT_TRUE(preview_settled());
  ASSERT_EQ(editor.app.sheet_index, 1u);
  ASSERT_TRUE(preview.error);
  EXPECT_NE(preview.error->find("an arithmetic-coded JPEG"), std::string::npos) << *preview.error;
  EXPECT_TRUE(preview.shown) << "the first sheet's picture is kept";
  EXPECT_FALSE(picture_drawn()) << "the first sheet's picture over the second";

  ASSERT_TRUE(editor.click("▶"));
  ASSERT_TRUE(preview_settled());
  EXPECT_FALSE(preview.error);
  EXPECT_TRUE(picture_drawn()) << "the third sheet's own picture";

  ASSERT_TRUE(editor.click("◀"));
  ASSERT_TRUE(preview_settled());
  ASSERT_EQ(editor.app.sheet_index, 1u);
  EXPECT_TRUE(preview.error);
  EXPECT_FALSE(picture_drawn()) << "the third sheet's picture over the second";
}

// Until the other side's picture arrives, the first side's is not drawn over it.
TEST_F(SheetPictures, AnotherSidesPictureIsNotDrawn) {
  editor.app.commit([](Project& p) { p.output.duplex = Duplex::LongEdge; });
  show_first_sheet();
  editor.app.side = 1;
  editor.frame();
  ASSERT_TRUE(editor.app.sheet_preview.pending) << "the back is asked for";
  EXPECT_FALSE(picture_drawn()) << "the front's picture over the back";
  ASSERT_TRUE(preview_settled());
  EXPECT_TRUE(picture_drawn()) << "the back's own picture";
}

// An edit after which the sheet fails leaves the picture of the sheet as it
// was, which is not drawn over the sheet as it is now.
TEST_F(SheetPictures, AnEarlierRevisionsPictureIsNotDrawn) {
  show_first_sheet();
  editor.app.commit([](Project& p) { p.blocks.front().text = "bad.jpg"; });
  ASSERT_TRUE(preview_settled());
  EXPECT_TRUE(editor.app.sheet_preview.error);
  EXPECT_FALSE(picture_drawn()) << "the picture made before the edit";
}

// A data file read again makes the picture of the rows read before it stale:
// it is not drawn over the sheet of the new rows, here one that fails.
TEST_F(SheetPictures, APictureOfTheDataReadBeforeIsNotDrawn) {
  show_first_sheet();
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name,photo\nperson 1,bad.jpg\n"));
  editor.app.load_data();
  ASSERT_TRUE(editor.data_read());
  ASSERT_TRUE(preview_settled());
  EXPECT_TRUE(editor.app.sheet_preview.error);
  EXPECT_FALSE(picture_drawn()) << "the picture of the rows read before";
}

// A sheet rendering while the data file is replaced and read again: its
// picture, of the rows read before, is neither drawn when it lands nor kept
// to rasterise again; the sheet of the rows read now is rendered, and fails.
TEST_F(SheetPictures, ARenderUnderWayWhenTheDataIsReadAgainIsNeitherDrawnNorKept) {
  show_first_sheet();
  App& app = editor.app;
  SheetPreviewState& preview = app.sheet_preview;
  editor.edit_project();
  ASSERT_TRUE(editor.frames_until("the sheet asked for again", [&] {
    editor.frame();
    return preview.pending && preview.pending->key.revision == app.doc.revision;
  }));
  app.show_render = false;  // its result waits in its channel
  ASSERT_TRUE(held_until_sent(preview.pending));
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name,photo\nperson 1,bad.jpg\n"));
  app.load_data();
  ASSERT_TRUE(editor.data_read());
  app.show_render = true;
  ASSERT_TRUE(preview_settled());
  EXPECT_TRUE(preview.error) << "the sheet of the rows read now";
  EXPECT_FALSE(picture_drawn()) << "the rows read before";
  EXPECT_FALSE(preview.cache) << "their PDF";
}

}  // namespace
}  // namespace corvane
