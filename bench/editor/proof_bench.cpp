// proof-bench [PROJECT [RECORD]]: the instance proof stage by stage, best of
// five, on the project filled from its data at RECORD (default 0): the job's
// render with its PDF written (split at the job's own stages), the PDF read
// back, the region rasterised (MuPDF opens the bytes, clips to the region,
// draws and unpremultiplies in one call, so the clip is not timed on its own),
// the unpremultiplying alone, the whole worker run, and the re-rasterising of
// the cached PDF that zoom and scroll cost. Without a project: the example
// card (examples/cards/cards.corv.json), then the same card on a 200-page
// template the bench writes first (the card itself rendered one per page), at
// a record whose template page is the last, to show what a big template costs
// a proof.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "gui/preview.hpp"
#include "gui/proof.hpp"
#include "gui/raster.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5;

// The fastest of `rounds` runs of `step`, in milliseconds; a failed run ends
// the program, since a time for a failure means nothing.
double best_ms(const char* stage, const std::function<Status()>& step) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    const Status status = step();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!status) {
      std::fprintf(stderr, "%s failed: %s\n", stage, status.error().text().c_str());
      std::exit(1);
    }
    best = std::min(best, ms);
  }
  std::printf("  %-34s %9.2f ms\n", stage, best);
  return best;
}

Status as_status(const PreviewResult& result) {
  if (const auto* text = std::get_if<std::string>(&result)) return Error::message(*text);
  return {};
}

// The template's page count, as the editor reads it when it loads the template.
std::uint64_t template_pages(const Project& project) {
  if (!project.template_) return 0;
  auto bytes = files::read_whole(project.template_->path);
  if (!bytes) return 0;
  auto sizes = raster::page_sizes(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)),
                                  project.template_->path);
  return sizes ? sizes->size() : 0;
}

// The whole instance at `scale`, as the canvas asks for it; rendered again
// unless `cached` is set.
ProofRequest whole_instance(const Project& project, std::uint64_t record, Size instance, float scale,
                            raster::Bytes cached) {
  ProofRequest request;
  request.project = project;
  request.record = record;
  request.template_page = proof::cycled_front_page(project, template_pages(project), record);
  request.use_data = true;
  request.instance_width = instance.width;
  request.instance_height = instance.height;
  request.region = {0, 0, instance.width, instance.height};
  request.scale = scale;
  request.cached_pdf = std::move(cached);
  return request;
}

// One whole worker run, waited for here.
Status run_proof(ProofRequest request) {
  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  request.reply = std::move(sender);
  proof::run(std::move(request));
  auto polled = receiver.try_receive();
  const auto* result = std::get_if<PreviewResult>(&polled);
  if (!result) return Error::message("the proof sent nothing");
  return as_status(*result);
}

// When the job first reported each of its stages.
struct StageMark {
  std::string stage;
  Clock::time_point at;
};

// The job's render with its PDF written, best of `rounds`, then the fastest
// run split where the job first reported each stage: what comes before the
// first (the data, the fonts, the template opened and its pages embedded),
// then measuring, drawing, assembling and writing.
void bench_render(const Project& job, RenderOptions options) {
  std::vector<StageMark> marks, best_marks;
  options.progress = [&](std::string_view stage, std::uint64_t, std::uint64_t) {
    if (marks.empty() || marks.back().stage != stage) marks.push_back({std::string(stage), Clock::now()});
    return true;
  };
  Clock::duration best = Clock::duration::max();
  Clock::time_point best_start, best_end;
  for (int i = 0; i < rounds; ++i) {
    marks.clear();
    const auto start = Clock::now();
    auto report = job::render(job, options);
    const auto end = Clock::now();
    if (!report) {
      std::fprintf(stderr, "render failed: %s\n", report.error().text().c_str());
      std::exit(1);
    }
    if (end - start < best) {
      best = end - start;
      best_marks = marks;
      best_start = start;
      best_end = end;
    }
  }
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("  %-34s %9.2f ms\n", "render (job, PDF written)", ms(best));
  Clock::time_point from = best_start;
  std::string stage = "before the first stage";
  for (const StageMark& mark : best_marks) {
    std::printf("    %-32s %9.2f ms\n", stage.c_str(), ms(mark.at - from));
    stage = mark.stage;
    from = mark.at;
  }
  std::printf("    %-32s %9.2f ms\n", stage.c_str(), ms(best_end - from));
}

// The stages and the whole worker run on `project` at `record`; false when a
// stage could not be set up.
bool bench_project(const std::string& title, const Project& project, std::uint64_t record) {
  const Size instance = project.instance.value_or(Size{612, 792});
  const ProofRequest request = whole_instance(project, record, instance, 2, nullptr);

  auto folder = preview::make_folder();
  if (!folder) {
    std::fprintf(stderr, "%s\n", folder.error().text().c_str());
    return false;
  }
  const Path pdf_path = (*folder / "proof-bench.pdf").string();
  const Project job = proof::job_project(request, pdf_path);
  RenderOptions options;
  options.sheets = SheetRange{record, record + 1};
  options.allow_missing_columns = true;
  const Rect upward = preview::upward(request.region, instance.height);
  const std::size_t page = preview::page_for_side(request.project, 0);

  std::printf("%s, record %llu, instance %.2f x %.2f pt, best of %d\n", title.c_str(),
              static_cast<unsigned long long>(record), instance.width, instance.height, rounds);
  bench_render(job, options);
  raster::Bytes pdf;
  best_ms("read the PDF", [&]() -> Status {
    auto bytes = files::read_whole(pdf_path);
    if (!bytes) return bytes.error();
    pdf = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    return {};
  });
  std::printf("  %-34s %9.1f KB\n", "proof PDF", pdf->size() / 1024.0);
  std::error_code ignored;
  std::filesystem::remove(pdf_path, ignored);

  for (const float scale : {1.0f, 2.0f, 8.0f}) {
    raster::Image image;
    const std::string label = "raster, clip + unpremultiply @" + std::to_string(static_cast<int>(scale));
    best_ms(label.c_str(), [&]() -> Status {
      auto rendered = raster::render_region(*pdf, page, upward, scale);
      if (!rendered) return rendered.error();
      image = std::move(*rendered);
      return {};
    });
    const std::string pixels = "  unpremultiply alone (" + std::to_string(image.width) + "x" +
                               std::to_string(image.height) + ")";
    best_ms(pixels.c_str(), [&]() -> Status {
      const auto straight = raster::unpremultiply(image.rgba);
      if (straight.size() != image.rgba.size()) return Error::message("size changed");
      return {};
    });
  }

  best_ms("proof::run whole @2", [&] { return run_proof(whole_instance(project, record, instance, 2, nullptr)); });
  for (const float scale : {2.0f, 8.0f}) {
    const std::string label = "proof::run from the cached PDF @" + std::to_string(static_cast<int>(scale));
    best_ms(label.c_str(), [&] { return run_proof(whole_instance(project, record, instance, scale, pdf)); });
  }
  return true;
}

// A template of `pages` pages written by the job itself: the card, one record
// per page at the instance's size, so every page differs as a real variable
// template's would.
Result<Path> write_big_template(const Project& card, const std::filesystem::path& folder, std::uint64_t pages) {
  const Size instance = card.instance.value_or(Size{612, 792});
  const Path path = (folder / "template.pdf").string();
  const Project job = proof::job_project(whole_instance(card, 0, instance, 1, nullptr), path);
  RenderOptions options;
  options.sheets = SheetRange{0, pages};
  auto report = job::render(job, options);
  if (!report) return report.error();
  if (report->pages < pages) return Error::message("the card's data gives fewer than the template's pages");
  return path;
}

// The card on `pdf` as its template, each record on the page of its number.
Project on_template(Project card, const Path& pdf) {
  TemplateRef ref;
  ref.path = pdf;
  ref.pages.kind = PageSource::Cycle{};
  card.template_ = ref;
  return card;
}

Result<Project> open(const Path& path) {
  auto project = model::open_project(path);
  if (!project) return Error::message(path + ": " + project.error().text());
  return project;
}

int bench_big_template(const Project& card) {
  constexpr std::uint64_t pages = 200;
  const auto folder = std::filesystem::temp_directory_path() / ("proof-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto start = Clock::now();
  auto pdf = write_big_template(card, folder, pages);
  bool done = false;
  if (!pdf) {
    std::fprintf(stderr, "the %llu-page template: %s\n", static_cast<unsigned long long>(pages),
                 pdf.error().text().c_str());
  } else {
    std::printf("\n%llu-page template written in %.0f ms, %.1f MB\n", static_cast<unsigned long long>(pages),
                std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                std::filesystem::file_size(*pdf) / 1048576.0);
    done = bench_project("the card on the " + std::to_string(pages) + "-page template", on_template(card, *pdf),
                         pages - 1);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::uint64_t record = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    auto project = open(argv[1]);
    if (!project) {
      std::fprintf(stderr, "%s\n", project.error().text().c_str());
      return 1;
    }
    return bench_project(argv[1], *project, record) ? 0 : 1;
  }
  const Path example = "examples/cards/cards.corv.json";
  auto card = open(example);
  if (!card) {
    std::fprintf(stderr, "%s\n", card.error().text().c_str());
    return 1;
  }
  if (!bench_project(example, *card, 0)) return 1;
  return bench_big_template(*card);
}
