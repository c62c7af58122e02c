/*
 * Renders one imposed sheet's preview on a worker thread. With a PDF already in the request,
 * render only rasterises the wanted region of the page for the asked side; otherwise it runs the
 * export job for that one sheet into a temporary file, reads the file back, deletes it and
 * rasterises the bytes. It returns the PDF with the image so a later request can pass it back.
 * Failures come back as their text in place of an image.
 */
#include "gui/sheet_preview.hpp"

#include <unistd.h>

#include <atomic>
#include <memory>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/job/job.hpp"

namespace corvane::sheet_preview {

namespace {

std::atomic<std::uint64_t> previews_made{0};

PreviewResult render(const SheetPreviewRequest& request) {
  const double sheet_height = request.project.layout.oriented_sheet().height;
  const Rect region = preview::upward(request.region, sheet_height);
  const std::size_t page = preview::page_for_side(request.project, request.side);
  if (request.cached_pdf) return preview::rasterise(request.cached_pdf, page, region, request.scale);

  // Shared by all threads, and the process id goes into the name too, so each render writes a file
  // of its own even when several processes use the folder.
  const std::uint64_t n = previews_made.fetch_add(1);
  auto folder = preview::make_folder();
  if (!folder) return folder.error().text();
  const std::string name = fmt::format("sheet-{}-{}.pdf", {static_cast<std::uint64_t>(::getpid()), n});
  const Path pdf_path = (*folder / name).string();

  RenderOptions options;
  options.sheets = SheetRange{request.sheet, request.sheet + 1};
  options.allow_missing_columns = true;
  if (auto rendered = job::render(job_project(request.project, pdf_path), options); !rendered) {
    return rendered.error().text();
  }
  // Left in place when it cannot be read: the sweep at the next start takes it.
  auto bytes = files::read_whole(pdf_path);
  if (!bytes) return preview::failure_text(bytes.error());
  std::error_code ignored;
  std::filesystem::remove(pdf_path, ignored);

  auto pdf = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  PreviewResult result = preview::rasterise(pdf, page, region, request.scale);
  if (auto* image = std::get_if<PreviewImage>(&result)) image->pdf = std::move(pdf);
  return result;
}

}  // namespace

void run(SheetPreviewRequest request) {
  request.reply.send(render(request));
  request.context.request_repaint();
}

Project job_project(const Project& project, const Path& pdf_path) {
  Project job = project;
  job.output.path = pdf_path;
  job.output.split_every.reset();
  job.output.deterministic = true;
  return job;
}

// Reads the counter without taking a number.
std::uint64_t next_number() { return previews_made.load(); }

}  // namespace corvane::sheet_preview
