// editor-frames [PROJECT] [--scenario NAME] [--frames N] [--blocks N] [--template-project PATH]
// [--faces-project PATH] [--scale S]:
// the editor's frame update in the headless host, as the window runs it but
// without drawing. The first line is the time from start to the end of the
// first frame, then the CPU per frame (median and worst) over N frames of
// PROJECT (examples/cards/cards.corv.json from the repository's root unless
// given); --blocks N first fills it with N copies of its first block, the
// first of them selected; --scale S puts the window on a screen of content
// scale S (fonts and previews at S pixels per point).
// Then one line per situation of the scenario NAME, all of them unless given:
//   drag       200 blocks, one selected: idle frames, then frames dragging it
//   zoom       each frame where a zoom crosses a width bucket of the template
//              page's raster; on the template project when PROJECT has none
//              (examples/cards/cards-template.corv.json unless given)
//   zoom200    PROJECT's card on a 200-page template written first (one
//              record a page), its last page shown: zooming in through every
//              width bucket of the page's raster and out again, each bucket
//              waited for until its picture landed (the frame crossing into
//              it, the frames waiting with the nearest bucket scaled, the
//              frame taking the new picture)
//   live       idle frames with 100 and 200 live blocks, none or one selected
//   keystroke  a keystroke in the in-place editor of a 2,000-character block,
//              and zoom steps while it is open
//   inspector  the inspector's first frames on a block and with a span's size
//              changing, then showing and editing a 5,000-character text
//   picker     the font picker's first opening, until the font list arrived
//   face       a new face: B pressed on the in-place editor's text, then a key
//              typed every frame, until the bold face is built
//   spansize   new span sizes in the in-place editor, each until it is built
//   faces      a project whose blocks use four fonts (bench/editor/four-faces.corv.json
//              unless given): start to first frame, and to its four faces drawn
//   rows       the project's data file made 1,000,000 rows long: the frames
//              of a Reload until the rows are shown, then frames of edits
// CPU is the GUI thread's; the process's is given beside it because the
// proof, sheet-preview and font-list workers run on threads of their own.
// Exits 1 when a scenario did not do what it measures (a block that did not
// move, keys that did not land, a font list that never came).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/job/job.hpp"
#include "gui/app/app.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"
#include "gui/proof.hpp"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

struct Options {
  Path project = "examples/cards/cards.corv.json";
  Path template_project = "examples/cards/cards-template.corv.json";
  Path faces_project = "bench/editor/four-faces.corv.json";
  std::string scenario = "all";
  int frames = 300;
  std::size_t blocks = 0;
  float scale = 1;
};

double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU spent on the GUI thread and in the whole process since construction.
struct Stopwatch {
  double thread0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
  double process0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
  double thread() const { return cpu_ms(CLOCK_THREAD_CPUTIME_ID) - thread0; }
  double process() const { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - process0; }
};

struct FrameCost {
  double thread = 0, process = 0;
};

struct Series {
  std::vector<double> thread, process;
  void add(FrameCost cost) {
    thread.push_back(cost.thread);
    process.push_back(cost.process);
  }
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void report(std::string_view what, const Series& series, std::string_view note = {}) {
  std::printf("%.*s: %zu frames: CPU median %.3f ms, worst %.3f ms (process median %.3f ms, worst %.3f ms)",
              int(what.size()), what.data(), series.thread.size(), median(series.thread), worst(series.thread),
              median(series.process), worst(series.process));
  if (!note.empty()) std::printf("; %.*s", int(note.size()), note.data());
  std::printf("\n");
}

// The editor in the headless host, with the frame the window runs.
struct Session {
  platform::HeadlessHost host;
  App app;

  Session(const Path& project, float scale)
      : host(platform::HeadlessOptions{.content_scale = scale}), app(App::create(host, project)) {
    frame();
  }
  // Workers still running when the program ends would meet static objects
  // being destroyed.
  ~Session() {
    if (app.proof.pending) drain(app.proof.pending->result);
    if (app.sheet_preview.pending) drain(app.sheet_preview.pending->result);
    if (app.font_list_rx) drain(*app.font_list_rx);
    if (app.template_raster.pending) drain(app.template_raster.pending->result);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  template <class T>
  static void drain(platform::Receiver<T>& receiver) {
    for (int i = 0; i < 400; ++i) {
      if (std::holds_alternative<platform::Closed>(receiver.receive_for(50ms))) return;
    }
  }

  void frame() {
    host.frame([&](platform::Host& h) { app.take_shortcuts(h); }, [&](platform::Host& h) { app.update(h); });
  }
  FrameCost timed_frame() {
    const Stopwatch watch;
    frame();
    return {watch.thread(), watch.process()};
  }
  bool workers_busy() const {
    return app.proof.pending || app.sheet_preview.pending || app.font_list_rx || app.template_raster.pending;
  }
  // Frames until no worker is on its way (at most 20 s), so that idle frames
  // are idle; then a few more for what arrived.
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (workers_busy() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
      frame();
    }
    for (int i = 0; i < 3; ++i) frame();
  }
  Series idle_frames(int count) {
    Series series;
    for (int i = 0; i < count; ++i) series.add(timed_frame());
    return series;
  }
  Block& first_block() { return app.doc.project.blocks.at(0); }
};

// N copies of the first block on a grid over the instance.
void fill_with_blocks(App& app, std::size_t count) {
  Project& project = app.doc.project;
  if (project.blocks.empty()) return;
  const Block first = project.blocks.front();
  const Size size = app.instance_size().value_or(Size{288, 144});
  project.blocks.clear();
  const std::size_t per_row = 20;
  for (std::size_t i = 0; i < count; ++i) {
    Block block = first;
    block.id = "block" + std::to_string(i);
    block.rect = Rect{(i % per_row) * size.width / per_row, (i / per_row) * size.height / 10.0,
                      size.width / per_row, size.height / 10.0};
    project.blocks.push_back(std::move(block));
  }
  app.selection = 0;
  app.doc.revision += 1;
}

// Plain prose of `length` characters (ASCII: bytes are characters), a new
// paragraph every few sentences.
std::string prose(std::size_t length) {
  constexpr std::string_view sentence = "The quick brown fox jumps over the lazy dog. ";
  std::string text;
  for (int i = 0; text.size() < length; ++i) {
    text += sentence;
    if (i % 6 == 5) text.back() = '\n';
  }
  text.resize(length);
  return text;
}

// The first block holds `length` characters of prose over most of the
// instance and is selected; the data preview is off, as while text is edited.
void long_first_block(Session& s, std::size_t length) {
  const Size size = s.app.instance_size().value_or(Size{288, 144});
  s.first_block().text = prose(length);
  s.first_block().rect = Rect{10, 10, size.width - 20, size.height - 20};
  s.app.selection = 0;
  s.app.data_preview = false;
  s.app.doc.revision += 1;
}

// The first line: start to first frame and plain frames of the project as given.
void startup_line(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  Session s(o.project, o.scale);
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (o.blocks > 0) fill_with_blocks(s.app, o.blocks);
  s.frame();  // the derived state of the filled project
  const Series series = s.idle_frames(o.frames);
  std::printf("%s: %zu blocks; start to first frame %.1f ms; %d frames: CPU median %.3f ms, worst %.3f ms\n",
              o.project.c_str(), s.app.doc.project.blocks.size(), first_ms, o.frames, median(series.thread),
              worst(series.thread));
}

// Presses the middle of the selected first block, moves the pointer 300 × 100
// screen points in even steps, one a frame, and lets go.
bool drag_scenario(const Options& o) {
  Session s(o.project, o.scale);
  fill_with_blocks(s.app, 200);
  s.settle();
  report("drag: 200 blocks, one selected, idle", s.idle_frames(o.frames));

  const Rect before = s.first_block().rect;
  const canvas::View view{s.app.instance_pan, s.app.instance_zoom};
  const Vec2 from = canvas::to_screen(view, before.x + before.width / 2, before.y + before.height / 2);
  s.host.mouse_move(from.x, from.y);
  s.frame();
  s.host.mouse_button(0, true);
  s.frame();
  Series moving;
  for (int i = 1; i <= o.frames; ++i) {
    const float t = float(i) / float(o.frames);
    s.host.mouse_move(from.x + 300 * t, from.y + 100 * t);
    moving.add(s.timed_frame());
  }
  s.host.mouse_button(0, false);
  s.frame();

  const Rect after = s.first_block().rect;
  const double dx = after.x - before.x, dy = after.y - before.y;
  const bool moved = std::abs(dx * view.zoom - 300) < 12 && std::abs(dy * view.zoom - 100) < 12;
  char note[128];
  std::snprintf(note, sizeof note, "the block moved %.1f x %.1f pt at zoom %.2f%s", dx, dy, view.zoom,
                moved ? "" : ", NOT as far as the pointer");
  report("drag: 200 blocks, dragging the selected one", moving, note);
  return moved;
}

std::uint32_t raster_bucket(const App& app) {
  return app.template_raster.key ? app.template_raster.key->width_bucket : 0;
}

// Zooms in by 10 % a frame up to 12, then out to 0.2, and sorts the frames
// into those where the template page's raster changed width bucket (asked
// of its worker) and the others.
bool zoom_frames(Session& s, const Path& project) {
  s.settle();
  if (!s.app.doc.project.template_ || !s.app.template_raster.texture) {
    std::printf("zoom: %s has no template page image\n", project.c_str());
    return false;
  }
  Series crossing, within;
  std::string crossings;
  auto step = [&](float factor) {
    const std::uint32_t was = raster_bucket(s.app);
    s.app.zoom_by(factor);
    const FrameCost cost = s.timed_frame();
    if (raster_bucket(s.app) == was) return within.add(cost);
    crossing.add(cost);
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s%u px %.1f ms", crossings.empty() ? "" : ", ", raster_bucket(s.app),
                  cost.thread);
    crossings += entry;
  };
  while (s.app.instance_zoom < 12) step(1.1f);
  while (s.app.instance_zoom > 0.2f) step(1 / 1.1f);
  report("zoom: frames crossing a raster bucket (" + project + ")", crossing, "CPU by bucket: " + crossings);
  report("zoom: other zoom frames", within);
  return !crossing.thread.empty();
}

// The zoom frames on PROJECT when it has a template page, else on the
// template project.
bool zoom_scenario(const Options& o) {
  const bool has_template = bool(Session(o.project, o.scale).app.doc.project.template_);
  const Path& project = has_template ? o.project : o.template_project;
  Session s(project, o.scale);
  return zoom_frames(s, project);
}

// A template of `pages` pages written by the job itself: `card` one record a
// page at the instance's size, so that every page differs as a real variable
// template's would.
Result<Path> write_big_template(const Project& card, Size instance, const std::filesystem::path& folder,
                                std::uint64_t pages) {
  ProofRequest request;
  request.project = card;
  request.use_data = true;
  request.instance_width = instance.width;
  request.instance_height = instance.height;
  request.region = {0, 0, instance.width, instance.height};
  const Path path = (folder / "template.pdf").string();
  RenderOptions options;
  options.sheets = SheetRange{0, pages};
  auto report = job::render(proof::job_project(request, path), options);
  if (!report) return report.error();
  if (report->pages < pages) return Error::message("the card's data gives fewer records than the template's pages");
  return path;
}

// The template page's picture of the bucket the view wants is the one shown.
bool bucket_landed(const App& app) {
  const TemplateRaster& raster = app.template_raster;
  return raster.key && raster.shown == raster.key;
}

// The frames of one bucket: the zoom step crossing into it, then frames (one
// every 2 ms, at most 20 s) until its picture is shown; the frame that took
// it is the last of them.
struct BucketFrames {
  FrameCost crossing, taking;
  Series waiting;
  double ms = 0;
  bool landed = false;
};

BucketFrames into_next_bucket(Session& s, float factor) {
  BucketFrames b;
  const std::uint32_t was = raster_bucket(s.app);
  do {
    s.app.zoom_by(factor);
    b.crossing = s.timed_frame();
  } while (raster_bucket(s.app) == was && s.app.instance_zoom > 0.05f && s.app.instance_zoom < 16);
  const auto start = std::chrono::steady_clock::now();
  while (!bucket_landed(s.app) && std::chrono::steady_clock::now() < start + 20s) {
    std::this_thread::sleep_for(2ms);
    const FrameCost cost = s.timed_frame();
    if (bucket_landed(s.app)) {
      b.taking = cost;
    } else {
      b.waiting.add(cost);
    }
  }
  b.landed = bucket_landed(s.app);
  b.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return b;
}

// From the narrowest bucket to the widest and back, each bucket waited for.
bool zoom_through_buckets(Session& s, const std::string& what) {
  constexpr std::uint32_t narrowest = 256, widest = 3072;
  s.settle();
  for (int i = 0; i < 40 && raster_bucket(s.app) != narrowest; ++i) {
    s.app.zoom_by(0.8f);
    s.frame();
  }
  s.settle();
  if (!bucket_landed(s.app) || raster_bucket(s.app) != narrowest) {
    std::printf("zoom200: the template page's narrowest picture NEVER came\n");
    return false;
  }
  Series crossing, taking, waiting;
  std::string by_bucket;
  bool all_landed = true;
  for (const float factor : {1.1f, 1 / 1.1f}) {
    const std::uint32_t end = factor > 1 ? widest : narrowest;
    while (raster_bucket(s.app) != end) {
      const BucketFrames b = into_next_bucket(s, factor);
      crossing.add(b.crossing);
      taking.add(b.taking);
      for (std::size_t i = 0; i < b.waiting.thread.size(); ++i) waiting.add({b.waiting.thread[i], b.waiting.process[i]});
      char entry[96];
      std::snprintf(entry, sizeof entry, "%s%u px %.2f/%.2f ms in %.0f ms%s", by_bucket.empty() ? "" : ", ",
                    raster_bucket(s.app), b.crossing.thread, b.taking.thread, b.ms, b.landed ? "" : " NOT landed");
      by_bucket += entry;
      all_landed = all_landed && b.landed;
      if (!b.landed) break;
    }
  }
  report("zoom200: frames crossing into a bucket (" + what + ")", crossing,
         "by bucket, crossing/taking CPU and the wait: " + by_bucket);
  report("zoom200: frames taking the bucket's picture", taking,
         "the headless host keeps no pixels: the GPU upload is not in these figures");
  report("zoom200: frames waiting, the nearest bucket scaled", waiting);
  return all_landed && crossing.thread.size() >= 2;
}

// The project's card on a 200-page template of its own, the record on the
// last page shown.
bool zoom200_scenario(const Options& o) {
  constexpr std::uint64_t pages = 200;
  Session s(o.project, o.scale);
  const std::optional<Size> instance = s.app.instance_size();
  if (!instance || s.app.doc.project.template_) {
    std::printf("zoom200: %s needs an instance size of its own and no template\n", o.project.c_str());
    return false;
  }
  const auto folder = std::filesystem::temp_directory_path() / ("editor-frames-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto written = write_big_template(s.app.doc.project, *instance, folder, pages);
  bool did = false;
  if (!written) {
    std::printf("zoom200: the %llu-page template: %s\n", static_cast<unsigned long long>(pages),
                written.error().text().c_str());
  } else {
    TemplateRef ref;
    ref.path = *written;
    ref.pages.kind = PageSource::Cycle{};
    s.app.doc.project.template_ = ref;
    s.app.doc.revision += 1;
    s.app.load_template();
    s.app.record = pages - 1;
    did = s.app.template_pages == pages && s.app.template_page_for_record() == pages - 1 &&
          zoom_through_buckets(s, std::to_string(pages) + "-page template, page " + std::to_string(pages));
    if (s.app.template_pages != pages) std::printf("zoom200: the template did NOT open with %llu pages\n", static_cast<unsigned long long>(pages));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return did;
}

// Idle frames with 100 and 200 live blocks, nothing selected and the first one selected.
bool live_scenario(const Options& o) {
  for (const std::size_t count : {100, 200}) {
    Session s(o.project, o.scale);
    fill_with_blocks(s.app, count);
    s.app.selection.reset();
    s.settle();
    report("live: " + std::to_string(count) + " blocks, none selected, idle", s.idle_frames(o.frames));
    s.app.selection = 0;
    s.settle();
    report("live: " + std::to_string(count) + " blocks, one selected, idle", s.idle_frames(o.frames));
  }
  return true;
}

// Types one character at a time into the block edited in place, timing the
// frame that handles the key and the one after it (where the caret is
// placed); then zooms in with the editor open, whose text follows the zoom.
bool keystroke_scenario(const Options& o) {
  Session s(o.project, o.scale);
  long_first_block(s, 2000);
  s.app.inline_edit = InlineSession{0};
  s.settle();
  const std::size_t length = s.first_block().text.size();
  Series handling, next;
  for (int i = 0; i < o.frames; ++i) {
    s.host.type(U"x");
    handling.add(s.timed_frame());
    next.add(s.timed_frame());
  }
  const bool landed = s.first_block().text.size() == length + std::size_t(o.frames) && s.app.inline_edit;
  report("keystroke: in-place editor, 2,000 characters, the frame handling the key", handling,
         landed ? "" : "NOT every key landed");
  report("keystroke: in-place editor, 2,000 characters, the frame after", next);

  Series zooming;
  for (int i = 0; i < 10; ++i) {
    s.app.zoom_by(1.1f);
    zooming.add(s.timed_frame());
  }
  report("keystroke: in-place editor, 2,000 characters, zooming in 10 % a frame", zooming);
  return landed;
}

// A span whose size changes every frame, as while the span-size field is
// dragged: the inspector's field shows each size in a font built at it.
void span_size_frames(Session& s) {
  Series series;
  for (int i = 0; i < 20; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "Some [size=%g]larger[/size] text", 10 + 0.5 * i);
    s.first_block().text = text;
    s.app.doc.revision += 1;
    series.add(s.timed_frame());
  }
  report("inspector: a span's size changed every frame, 20 sizes", series);
}

// Typing into the inspector's focused block-text field.
bool typing_frames(Session& s, int keys) {
  s.host.click("block-text");
  s.settle();
  const std::size_t length = s.first_block().text.size();
  Series handling, next;
  for (int i = 0; i < keys; ++i) {
    s.host.type(U"x");
    handling.add(s.timed_frame());
    next.add(s.timed_frame());
  }
  const bool landed = s.first_block().text.size() == length + std::size_t(keys);
  report("inspector: 5,000-character block text, the frame handling a typed key", handling,
         landed ? "" : "NOT every key landed");
  report("inspector: 5,000-character block text, the frame after", next);
  return landed;
}

// The inspector's first frames on the project's own first block and with a
// span's size changing, then with a 5,000-character block text: idle, then
// typing into its field.
bool inspector_scenario(const Options& o) {
  Session s(o.project, o.scale);
  s.settle();
  s.app.selection = 0;
  report("inspector: the first 5 frames showing the project's first block", s.idle_frames(5),
         "new text sizes and faces are built into the font atlas");
  span_size_frames(s);
  long_first_block(s, 5000);
  s.settle();
  report("inspector: 5,000-character block text, idle", s.idle_frames(o.frames));
  return typing_frames(s, o.frames);
}

// The font list is forgotten, as before the picker's first opening, and
// the picker clicked open: every frame from the click until the list is
// shown counts. Frames run every 2 ms, more often than a waiting window
// would draw them, to catch the worst.
bool picker_scenario(const Options& o) {
  Session s(o.project, o.scale);
  s.app.selection = 0;
  s.settle();
  if (!s.host.items().find("face")) {
    std::printf("picker: the font picker's button is not shown\n");
    return false;
  }
  s.app.font_families.reset();
  const auto start = std::chrono::steady_clock::now();
  s.host.click("face");
  Series frames;
  auto shown = [&] { return s.app.font_families && s.host.items().find("font-picker/(block font)"); };
  while (!shown() && std::chrono::steady_clock::now() < start + 20s) {
    frames.add(s.timed_frame());
    std::this_thread::sleep_for(2ms);
  }
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  char note[128];
  std::snprintf(note, sizeof note, "%zu families shown %.0f ms after the click",
                s.app.font_families ? s.app.font_families->size() : 0, waited);
  report("picker: first opening, click to list", frames, shown() ? note : "the list NEVER arrived");
  return shown();
}

// Whether every font pair asked for is in the atlas drawn with.
bool fonts_settled(platform::Fonts& fonts) { return !fonts.dirty() && !fonts.building(); }

struct Waited {
  Series frames;
  double ms = 0;
  bool done = false;
  int atlases = 0;  // swapped in on the way
};

// Frames, each after `between` ran, until the fonts are settled and every
// face the document registered is usable (at most 10 s), then 3 more; a frame
// comes every 2 ms, more often than a waiting window would draw them.
Waited frames_until_fonts(Session& s, const std::function<void()>& between = {}) {
  Waited w;
  const int generation = s.host.fonts().generation();
  const auto start = std::chrono::steady_clock::now();
  auto settled = [&] {
    return fonts_settled(s.host.fonts()) && s.app.preview_fonts.pending.empty();
  };
  do {
    if (between) between();
    w.frames.add(s.timed_frame());
    std::this_thread::sleep_for(2ms);
  } while (!settled() && std::chrono::steady_clock::now() < start + 10s);
  w.done = settled();
  w.atlases = s.host.fonts().generation() - generation;
  w.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (int i = 0; i < 3; ++i) {
    if (between) between();
    w.frames.add(s.timed_frame());
  }
  return w;
}

std::string waited_note(const Waited& w) {
  char note[128];
  std::snprintf(note, sizeof note, w.done ? "built and shown %.0f ms after (%d atlases swapped in)" : "NOT built within %.0f ms (%d atlases swapped in)", w.ms, w.atlases);
  return note;
}

// The in-place editor open on the first block's plain text, the caret at its end.
void edit_plain_text(Session& s, std::string text) {
  const Size size = s.app.instance_size().value_or(Size{288, 144});
  s.first_block().text = std::move(text);
  s.first_block().font.kind = FontRef::Family{"DejaVu Sans"};
  s.first_block().rect = Rect{10, 10, size.width - 20, size.height - 20};
  s.app.data_preview = false;
  s.app.selection = 0;
  s.app.doc.revision += 1;
  InlineSession session{0};
  session.anchor = session.caret = s.first_block().text.size();
  s.app.inline_edit = session;
  s.settle();
  (void)frames_until_fonts(s);
}

// The in-place editor's text turned bold, as its B button writes it: the
// bold face is new to the toolkit; a key is typed every frame after it until
// the face is built.
bool face_scenario(const Options& o) {
  Session s(o.project, o.scale);
  edit_plain_text(s, "Plain words that become bold");
  s.first_block().text = "[b]" + s.first_block().text + "[/b]";
  s.app.doc.revision += 1;
  Series press;
  press.add(s.timed_frame());
  const std::size_t length = s.first_block().text.size();
  Waited w = frames_until_fonts(s, [&] { s.host.type(U"x"); });
  const bool typed = s.first_block().text.size() == length + w.frames.thread.size();
  report("face: text turned bold in the in-place editor, the frame showing it", press);
  report("face: typing a key every frame until the bold face is built", w.frames,
         waited_note(w) + (typed ? "" : "; NOT every key landed"));
  return typed && w.done;
}

// Spans of sizes the in-place editor has not shown yet, one after another,
// each until its size is built.
bool spansize_scenario(const Options& o) {
  Session s(o.project, o.scale);
  edit_plain_text(s, "Some words in a span");
  Series all;
  std::string notes;
  bool done = true;
  for (const double size : {17.0, 23.0, 31.0, 47.0}) {
    char text[96];
    std::snprintf(text, sizeof text, "Some [size=%g]words in a[/size] span", size);
    s.first_block().text = text;
    s.app.doc.revision += 1;
    const Waited w = frames_until_fonts(s);
    for (std::size_t i = 0; i < w.frames.thread.size(); ++i) all.add({w.frames.thread[i], w.frames.process[i]});
    char note[64];
    std::snprintf(note, sizeof note, "%s%g pt %.0f ms (%d atlases)", notes.empty() ? "" : ", ", size, w.ms, w.atlases);
    notes += note;
    done = done && w.done;
  }
  report("spansize: a new span size, every frame until it is built", all,
         (done ? "built after: " : "NOT all built: ") + notes);
  return done;
}

// Start to the first frame of a project whose blocks use four fonts, and on
// to the frame that draws them all in their own faces.
bool faces_scenario(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  Session s(o.faces_project, o.scale);
  const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const Waited w = frames_until_fonts(s);
  char note[160];
  std::snprintf(note, sizeof note, "start to first frame %.1f ms; %zu faces %s start", first_ms,
                s.app.preview_fonts.registered.size(),
                waited_note(Waited{{}, first_ms + w.ms, w.done, w.atlases}).c_str());
  report("faces: a project in four faces, frames until all are built", w.frames, note);
  return w.done && s.app.preview_fonts.registered.size() >= 4;
}

// The project's data file repeated to 1,000,000 rows in a temporary folder.
std::optional<Path> million_rows(const App& app) {
  const auto& path = app.doc.project.data.csv_path;
  std::ifstream in(path ? *path : Path{});
  std::string header, line;
  std::vector<std::string> rows;
  if (!std::getline(in, header)) return std::nullopt;
  while (std::getline(in, line)) rows.push_back(line);
  if (rows.empty()) return std::nullopt;
  const Path out = std::filesystem::temp_directory_path() / "editor-frames-million.csv";
  std::ofstream file(out, std::ios::binary);
  file << header << '\n';
  for (std::size_t i = 0; i < 1'000'000; ++i) file << rows[i % rows.size()] << '\n';
  return file ? std::optional<Path>(out) : std::nullopt;
}

// Clicks the Data tab's "Reload" on a 1,000,000-row data file and times every
// frame until the rows are shown, then the frames of edits that move a block
// (each edit a commit, as a panel makes it).
bool rows_scenario(const Options& o) {
  Session s(o.project, o.scale);
  const auto csv = million_rows(s.app);
  if (!csv) {
    std::printf("rows: %s has no data file to repeat\n", o.project.c_str());
    return false;
  }
  s.app.doc.project.data.csv_path = *csv;
  s.app.sidebar_tab = SidebarTab::Data;
  s.settle();
  bool all_loaded = true;
  for (const char* what : {"from the example's rows", "again"}) {
    const auto start = std::chrono::steady_clock::now();
    s.host.click("Reload");
    Series loading;
    bool started = false;
    auto loaded = [&] {
      started = started || s.app.data_reading;
      return started && !s.app.data_reading && s.app.dataset && s.app.dataset->records.size() == 1'000'000;
    };
    while (!loaded() && std::chrono::steady_clock::now() < start + 120s) {
      loading.add(s.timed_frame());
      std::this_thread::sleep_for(2ms);
    }
    const double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    loading.add(s.timed_frame());
    char note[96];
    std::snprintf(note, sizeof note, "rows shown %.0f ms after the click", waited);
    report(std::string("rows: Reload of 1,000,000 rows ") + what + ", click to rows shown", loading,
           loaded() ? note : "the rows NEVER arrived");
    all_loaded = all_loaded && loaded();
    s.settle();
  }
  Series edits;
  for (int i = 0; i < o.frames; ++i) {
    s.app.commit([&](Project& p) { p.blocks.at(0).rect.x += (i % 2 == 0) ? 1 : -1; });
    edits.add(s.timed_frame());
  }
  report("rows: an edit a frame with 1,000,000 rows", edits);
  std::filesystem::remove(*csv);
  return all_loaded;
}

using Scenario = bool (*)(const Options&);
struct Named {
  std::string_view name;
  Scenario run;
};
constexpr Named scenarios[] = {
    {"drag", drag_scenario},           {"zoom", zoom_scenario},           {"zoom200", zoom200_scenario},
    {"live", live_scenario},           {"keystroke", keystroke_scenario}, {"inspector", inspector_scenario},
    {"picker", picker_scenario},       {"face", face_scenario},           {"spansize", spansize_scenario},
    {"faces", faces_scenario},         {"rows", rows_scenario},
};

bool parse(int argc, char** argv, Options& o) {
  int i = 1;
  if (i < argc && std::strncmp(argv[i], "--", 2) != 0) o.project = argv[i++];
  for (; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--frames") o.frames = std::max(1, std::atoi(argv[i + 1]));
    else if (name == "--blocks") o.blocks = std::strtoull(argv[i + 1], nullptr, 10);
    else if (name == "--scenario") o.scenario = argv[i + 1];
    else if (name == "--template-project") o.template_project = argv[i + 1];
    else if (name == "--faces-project") o.faces_project = argv[i + 1];
    else if (name == "--scale") o.scale = std::strtof(argv[i + 1], nullptr);
    else return false;
  }
  return i == argc && o.scale > 0 && o.scale <= 8 && (o.scenario == "all" || std::any_of(std::begin(scenarios), std::end(scenarios),
                                                          [&](const Named& n) { return n.name == o.scenario; }));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: editor-frames [PROJECT] [--frames N] [--blocks N] [--template-project PATH]\n"
                 "                     [--faces-project PATH] [--scale S]\n"
                 "                     [--scenario drag|zoom|zoom200|live|keystroke|inspector|picker|face|spansize|faces|rows|all]\n");
    return 2;
  }
  startup_line(options);
  bool all_did = true;
  for (const Named& scenario : scenarios) {
    if (options.scenario != "all" && options.scenario != scenario.name) continue;
    all_did = scenario.run(options) && all_did;
    std::fflush(stdout);
  }
  return all_did ? 0 : 1;
}
