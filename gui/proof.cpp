/*
 * Makes one instance proof on a worker thread. job_project turns a copy of the project into a
 * single instance on a sheet of its own size. render writes that to a numbered temporary PDF,
 * after first writing a placeholder CSV when no data is used. It then reads the PDF back, deletes
 * both files, rasterises the wanted region and hands the PDF back with the picture. run sends the
 * one result and asks the host for a repaint.
 */
#include "gui/proof.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/format.hpp"
#include "core/text.hpp"

namespace corvane::proof {

namespace {

// Shared by every proof worker: fetch_add gives each proof its own number, and next_number reads
// it.
std::atomic<std::uint64_t> proofs_made{0};

std::string file_name(std::string_view pattern, std::uint64_t n) {
  // The process id and the proof number together keep apart the files of two running processes and
  // of two proofs in one process.
  return fmt::format(pattern, {static_cast<std::uint64_t>(::getpid()), n});
}

// Fills the placeholders with their own names, so that a proof made without
// data shows where each one goes.
Result<Path> write_placeholder_data(const Project& job, const std::filesystem::path& folder, std::uint64_t n) {
  const Path path = (folder / file_name("tokens-{}-{}.csv", n)).string();
  auto written = files::write_whole(path, placeholder_csv(placeholder_names(job)));
  if (!written) return Error::message(preview::failure_text(written.error()));
  return path;
}

void use_placeholder_data(Project& job, const Path& csv) {
  // The whole data configuration is replaced, so no column mapping or option of the real data
  // carries over, and the file's first row is read as the header.
  job.data = DataConfig{};
  job.data.csv_path = csv;
  job.data.has_header = true;
}

PreviewResult render(const ProofRequest& request) {
  const Rect region = preview::upward(request.region, request.instance_height);
  const std::size_t page = preview::page_for_side(request.project, request.side);
  // A cached PDF skips the job, the folder and the counter: only the region or scale is rasterised
  // again.
  if (request.cached_pdf) return preview::rasterise(request.cached_pdf, page, region, request.scale);

  const std::uint64_t n = proofs_made.fetch_add(1);
  auto folder = preview::make_folder();
  if (!folder) return folder.error().text();
  const Path pdf_path = (*folder / file_name("proof-{}-{}.pdf", n)).string();
  Project job = job_project(request, pdf_path);
  std::optional<Path> placeholder_data;
  if (!request.use_data) {
    auto csv = write_placeholder_data(job, *folder, n);
    if (!csv) return csv.error().text();
    use_placeholder_data(job, *csv);
    placeholder_data = *csv;
  }

  // The placeholder file holds a single record, so without data sheet 0 is the only one; the range
  // [sheet, sheet + 1) renders exactly one sheet.
  const std::uint64_t sheet = request.use_data ? request.record : 0;
  RenderOptions options;
  options.sheets = SheetRange{sheet, sheet + 1};
  options.allow_missing_columns = true;
  const auto rendered = job::render(job, options);
  // When the job fails, the read is skipped and bytes carries the job's error, so the removal
  // below runs in both cases.
  auto bytes = rendered ? files::read_whole(pdf_path) : Result<std::vector<std::uint8_t>>(rendered.error());
  // Both files have been read by now: removed whatever the outcome.
  std::error_code ignored;
  std::filesystem::remove(pdf_path, ignored);
  if (placeholder_data) std::filesystem::remove(*placeholder_data, ignored);
  if (!rendered) return rendered.error().text();
  if (!bytes) return preview::failure_text(bytes.error());

  auto pdf = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  PreviewResult result = preview::rasterise(pdf, page, region, request.scale);
  // The PDF is attached only to a picture, so the canvas can rasterise it again at another zoom
  // without a new job.
  if (auto* image = std::get_if<PreviewImage>(&result)) image->pdf = std::move(pdf);
  return result;
}

}  // namespace

void thread_entry(ProofRequest request) { run(std::move(request)); }

void run(ProofRequest request) {
  // The repaint is asked for after the send, so the frame it wakes finds the result waiting.
  request.reply.send(render(request));
  request.context.request_repaint();
}

std::string csv_field(std::string_view text) {
  // Example: a"b becomes "a""b" and x,y becomes "x,y", with each inner double quote doubled.
  if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

Project job_project(const ProofRequest& request, const Path& pdf_path) {
  Project job = request.project;
  LayoutConfig& layout = job.layout;
  layout.sheet = {request.instance_width, request.instance_height};
  layout.orientation =
      request.instance_height < request.instance_width ? Orientation::Landscape : Orientation::Portrait;
  layout.margins = {0, 0, 0, 0};
  layout.gap = {0, 0};
  layout.grid.kind = GridMode::Pinned{1, 1};
  layout.start_cell = 0;
  layout.repeat_mode.reset();
  layout.flow = Flow{};
  layout.last_sheet = LastSheet::Blank;
  layout.align_h = SheetAlign::Start;
  layout.align_v = SheetAlign::Start;

  // The same page the record would show, chosen the same way: a fixed page
  // has the same back page as a cycled one (the next, if any).
  if (request.template_page && job.template_) {
    job.template_->pages.kind = PageSource::Fixed{};
    job.template_->page_index = *request.template_page;
  }

  job.output.path = pdf_path;
  job.output.crop_marks.reset();
  job.output.cut_guides = false;
  job.output.split_every.reset();
  job.output.deterministic = true;
  job.data.copies_column.reset();

  // The block is dropped whole rather than emptied: an empty barcode or a
  // picture that must exist would fail every proof made while it is dragged.
  if (request.omit_block && *request.omit_block < job.blocks.size()) {
    job.blocks.erase(job.blocks.begin() + static_cast<std::ptrdiff_t>(*request.omit_block));
  }
  return job;
}

std::optional<std::uint64_t> cycled_front_page(const Project& project, std::uint64_t pages, std::uint64_t record) {
  if (!project.template_ || pages == 0) return std::nullopt;
  if (!std::holds_alternative<PageSource::Cycle>(project.template_->pages.kind)) return std::nullopt;
  const bool two_sided = project.output.duplex != Duplex::Off;
  // Two-sided output uses two pages per record: with 4 pages, record 3 starts on page 6 % 4 = 2,
  // or on page 3 when one-sided.
  return (two_sided ? record * 2 : record) % pages;
}

std::vector<std::string> placeholder_names(const Project& project) {
  std::vector<std::string> names;
  for (const Block& block : project.blocks) {
    for (const std::string& name : text::parse(block.text).fields()) {
      // Names keep the order in which they are first met, and a name used by two blocks is kept
      // once.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  // This gives the file at least one column, so the header is never empty.
  if (names.empty()) names.push_back("Column");
  return names;
}

std::string placeholder_csv(const std::vector<std::string>& names) {
  std::string header, values;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (i > 0) {
      header += ',';
      values += ',';
    }
    header += csv_field(name);
    values += csv_field("{{" + name + "}}");
  }
  // Example: names a and b give a header line a,b and a value line {{a}},{{b}}, each ended by a
  // line feed.
  return header + '\n' + values + '\n';
}

// Another worker that starts between this read and its own fetch_add takes this number first.
std::uint64_t next_number() { return proofs_made.load(); }

}  // namespace corvane::proof
