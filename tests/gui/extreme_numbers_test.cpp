// Numbers a project file may hold, however far from anything sensible: every
// number of a project set in turn to each extreme value, the project opened,
// drawn through every view and tab, and rendered by the core's job. Nothing
// crashes or hangs, and the file is never written.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "editor_support.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/canvas/geometry.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

// A project with a number in every place the file has one: a template with
// page boxes, an explicit instance, text, turned and barcode blocks, a pinned
// grid, crop marks, a record range and batches.
Project rich_project(const TempDir& dir) {
  Project p = app::starter_project();
  p.template_ = TemplateRef{};
  p.template_->path = dir / "template.pdf";
  p.template_->boxes.trim = Rect{10, 10, 268, 124};
  p.template_->boxes.bleed = Rect{1, 1, 286, 142};
  p.instance = Size{288, 144};
  p.bleed = 9;
  Block text = canvas::new_text_block("text", Rect{20, 20, 200, 60});
  text.text = "Dear <b>{{Name}}</b>";
  text.letter_spacing = 0.5;
  text.overflow = Overflow{Overflow::Shrink{4}};
  Block turned = canvas::new_text_block("turned", Rect{40, 80, 120, 30});
  turned.text = "turned";
  turned.rotation_deg = 30;
  turned.line_height = LineHeight{LineHeight::Absolute{14}};
  turned.color = Color{Color::Cmyk{0.1, 0.2, 0.3, 0.4}};
  turned.side = Side::Back;
  turned.page = 0;
  Block code = canvas::new_text_block("code", Rect{200, 60, 60, 60});
  code.text = "{{Name}}";
  code.barcode = Barcode{Symbology::Qr, 4, EcLevel::Medium, true};
  code.color = Color{Color::Rgb{0.1, 0.2, 0.3}};
  p.blocks = {text, turned, code};
  p.data.csv_path = dir / "data.csv";
  p.data.range = RecordRange{1, 2};
  p.layout.margins = {10, 12, 14, 16};
  p.layout.gap = {6, 8};
  p.layout.grid.kind = GridMode::Pinned{2, 3};
  p.layout.start_cell = 1;
  p.output.path = dir / "out.pdf";
  p.output.crop_marks = CropMarks{10, 3, 0.5};
  p.output.batch = Batch{4, BatchBy::Records};
  p.output.duplex = Duplex::LongEdge;
  return p;
}

// Where each number of a JSON text lies: offset and length.
std::vector<std::pair<std::size_t, std::size_t>> numbers_in(const std::string& json) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < json.size() && std::string_view("+-0123456789.eE").find(json[end]) != std::string_view::npos) ++end;
      found.emplace_back(i, end - i);
      i = end - 1;
    }
  }
  return found;
}

constexpr const char* extremes[] = {"1e308", "-1e308", "1e-308", "1e20", "18446744073709551615"};

// Every view and tab, one frame each, with the pointer over the canvas: each
// block selected under each inspector tab, the sidebar's tabs in turn, then
// the sheet of either side.
void every_view(Editor& editor) {
  App& app = editor.app;
  const auto frame = [&] {
    const ScreenRect& c = app.canvas_rect;
    if (c.width() > 0 && c.height() > 0) editor.host.mouse_move((c.min.x + c.max.x) / 2, (c.min.y + c.max.y) / 2);
    editor.frame();
  };
  constexpr SidebarTab sidebar[] = {SidebarTab::Template, SidebarTab::Data, SidebarTab::Layout, SidebarTab::Snap};
  app.show_page_boxes = true;
  app.view = ViewMode::Instance;
  std::size_t step = 0;
  for (std::size_t block = 0; block < app.doc.project.blocks.size(); ++block) {
    for (const InspectorTab tab : {InspectorTab::Block, InspectorTab::Barcode, InspectorTab::Images}) {
      app.selection = block;
      app.inspector_tab = tab;
      app.sidebar_tab = sidebar[step++ % 4];
      frame();
    }
  }
  for (const int side : {0, 1}) {
    app.side = side;
    app.view = ViewMode::Sheet;
    frame();
  }
  app.view = ViewMode::Instance;
  app.side = 0;
}

// The core's job on the project as the file gives it, when it opens.
void render_once(const Path& path) {
  auto project = model::open_project(path);
  if (!project) return;
  RenderOptions options;
  options.sheets = SheetRange{0, 1};
  options.allow_missing_columns = true;
  (void)job::render(*project, options);
}

TEST(ExtremeNumbers, NoNumberAProjectHoldsCrashesOrHangsTheEditorOrTheJob) {
  TempDir dir;
  ASSERT_TRUE(files::write_whole(dir / "template.pdf", testing::one_page_pdf()));
  ASSERT_TRUE(files::write_whole(dir / "data.csv", "Name\nAnn\nBob\nCy\n"));
  auto serialized = rich_project(dir).serialize();
  ASSERT_TRUE(serialized) << serialized.error().text();
  const std::string json = *serialized;
  const auto numbers = numbers_in(json);
  ASSERT_GT(numbers.size(), 40u);

  // The first project is given at start, the others are opened as File >
  // Open does.
  const std::string path = dir / "job.corv.json";
  ASSERT_TRUE(files::write_whole(path, json));
  Editor editor(path);
  for (const auto& [at, length] : numbers) {
    for (const char* value : extremes) {
      const std::string text = json.substr(0, at) + value + json.substr(at + length);
      SCOPED_TRACE(::testing::Message() << value << " in place of " << json.substr(at, length) << " at "
                                      << json.substr(at > 60 ? at - 60 : 0, std::min<std::size_t>(at, 60)));
      ASSERT_TRUE(files::write_whole(path, text));
      editor.app.apply_dialog_result(editor.host, DialogKind::OpenProject, 0, path);
      every_view(editor);
      render_once(path);
      EXPECT_EQ(*files::read_text(path), text);
    }
  }
}

}  // namespace
}  // namespace corvane
