// The frame of the render job: preparation, the measuring pass once, then one
// output file after another, each built whole in memory and written.
#include <algorithm>
#include <limits>
#include <map>

#include "core/format.hpp"
#include "core/job/job.hpp"
#include "core/job/output.hpp"
#include "core/job/passes.hpp"
#include "core/job/prepare.hpp"
#include "core/job/pulse.hpp"
#include "core/job/workers.hpp"
#include "core/pdf/file.hpp"
#include "core/pdf/page.hpp"

namespace corvane::job {

namespace {

// What no output of the job may replace, each known by its file: the job's
// inputs, then, as each output file is done, the pictures it showed and the
// file itself. A picture an earlier file showed stays guarded once it is
// moved away from its name, where the later files no longer find it, and an
// output that a link re-pointed meanwhile leads to again is not lost.
struct Guarded {
  std::vector<JobInput> inputs;
  std::map<std::pair<std::uint64_t, std::uint64_t>, files::FileId> added;  // by device and inode

  explicit Guarded(std::span<const JobInput> job_inputs) : inputs(job_inputs.begin(), job_inputs.end()) {}

  // A file added already is not added again: every file of a batch shows
  // its logo.
  void add(JobInput input) {
    const auto [at, is_new] = added.try_emplace({input.file.device, input.file.inode}, input.file);
    if (!is_new && at->second == input.file) return;
    at->second = input.file;
    inputs.push_back(std::move(input));
  }
};

// What the job holds from its preparation to its last file.
struct Job {
  const Project& project;
  const RenderOptions& options;
  Pulse& pulse;  // every report goes through it
  Warnings& warnings;
  const Dataset& dataset;
  std::span<const PreparedBlock> blocks;
  Size instance;
  const Plan& plan;
  std::span<const JobFont> fonts;
  const FileBase& base;
  const TemplatePages* template_pages;  // null without a template
  image::PatternCache& patterns;        // compiled once for every pass and file
  Workers& workers;                     // started once for every pass and file
  std::span<const std::vector<PreparedBlock>> other_threads;  // the blocks of each thread but the job's
  std::span<const SheetRange> files;                          // the sheets of each output file
  std::span<const Path> outputs;                              // the path of each file
  std::span<const ReplacedFile> replaced;                     // the files there already
  Guarded& guarded;                                           // what no output may replace, so far
  std::string& head_memory;  // each file's, for the objects it holds until it is finished
};

SheetRange clamped_window(const RenderOptions& options, std::uint64_t sheets) {
  if (!options.sheets) return {0, sheets};
  return {std::min(options.sheets->start, sheets), std::min(options.sheets->end, sheets)};
}

Result<Size> instance_size(const Project& project, const std::optional<JobTemplate>& template_) {
  if (project.instance) return *project.instance;
  if (template_) return Size{template_->first.width, template_->first.height};
  return Error::message("blank-template mode requires an explicit instance size");
}

// The reports the assembling of pages makes: their dictionaries are made as
// each page goes to the file, so that only the count remains to be told.
Status report_assembling(std::uint64_t count, const ProgressFn& progress) {
  for (std::uint64_t k = 0; k < count; k += report_every) {
    if (Status status = report(progress, "assembling", k, count); !status) return status;
  }
  return report(progress, "assembling", count, count);
}

// The pictures of one output file as looked at: the files whose heads were read.
std::vector<JobInput> picture_inputs(const FoundPictures& found) {
  std::vector<JobInput> pictures;
  for (const FoundPicture& picture : found.pictures) {
    if (picture.looked_at) pictures.push_back({"picture", picture.listed.path, *picture.looked_at});
  }
  return pictures;
}

// Adds the files the pictures' objects were made from where a picture's path
// led to another file than the one looked at before.
void add_embedded(std::vector<JobInput>& inputs, const FoundPictures& found, const PictureMap& pictures) {
  for (const FoundPicture& picture : found.pictures) {
    const auto embedded = pictures.find(picture.listed.path);
    if (embedded == pictures.end() || embedded->second.file == picture.looked_at) continue;
    inputs.push_back({"picture", picture.listed.path, embedded->second.file});
  }
}

// Visits the pictures that the files of `files` show, found as they are now.
Status visit_pictures_of_files(const PictureInput& job, std::span<const SheetRange> files,
                               const std::function<Status(const ShownPicture&)>& visit,
                               const std::function<Status()>& waiting) {
  image::PatternCache patterns;
  for (const SheetRange& batch : files) {
    PictureInput input = job;
    input.sheets = batch;
    if (Status status = visit_pictures(input, patterns, visit, waiting); !status) return status;
  }
  return {};
}

// Refuses, before any file is written, an output that would replace a picture
// that any file of the job shows: the first file of a batch would otherwise
// replace a picture a later one shows, and a later file one an earlier file
// showed. Each file checks its own pictures again as it is begun, so that
// the job of one file, and one whose outputs replace no file, need not look
// its pictures up before.
Status check_pictures_of_every_file(const PictureInput& job, std::span<const SheetRange> files,
                                    std::span<const ReplacedFile> replaced, std::stop_token stop) {
  if (files.size() < 2 || replaced.empty()) return {};
  const auto not_replaced = [&](const ShownPicture& picture) -> Status {
    const std::optional<files::FileId> file = picture.file ? files::file_id(*picture.file) : std::nullopt;
    if (!file) return {};
    const JobInput input{"picture", *picture.file, *file};
    return check_not_inputs(replaced, {&input, 1});
  };
  // Heeds a refused report every 64 placements: the job keeps its caller
  // hearing from it meanwhile.
  const auto waiting = [&]() -> Status {
    if (stop.stop_requested()) return Error{Error::Cancelled{}};
    return {};
  };
  return visit_pictures_of_files(job, files, not_replaced, waiting);
}

// What stood where output `path` led when the job began; none for a new name.
std::optional<files::FileId> file_at_start(std::span<const ReplacedFile> replaced, const Path& path) {
  const auto found =
      std::find_if(replaced.begin(), replaced.end(), [&](const ReplacedFile& file) { return file.output == path; });
  if (found == replaced.end()) return std::nullopt;
  return found->file;
}

// Refuses `there`, a file where output file `i` leads though it did not when
// the job began (put there, or reached by a link re-pointed, while the job
// ran), when it may be a picture file i or a later file shows. The pictures
// of the files done, and those of file i found as it was begun, are known by
// their files already; the pictures of file i and the later files are looked
// up again only now, so that a job at whose output paths nothing changes
// never looks them up. A picture found there is refused by its name. One
// found nowhere now may have been moved there, away from its name, and then
// nothing is left to tell it by: the file there is refused as well, naming
// the picture, since replacing it might lose it. File i's own count: one of
// its pictures moved there before the file was begun was not found then, and
// is known by nothing else.
Status check_not_picture_from_file(const Job& job, std::size_t i, const files::FileId& there) {
  const Path& output = job.outputs[i];
  std::optional<Error> gone;
  const auto not_there = [&](const ShownPicture& picture) -> Status {
    if (!picture.file) {
      if (!gone) {
        gone = Error::message(fmt::format("the output {} would overwrite a file put there while the job ran, which "
                                          "may be the job's picture {} in {}, not found there now; choose another "
                                          "output path",
                                          {output, picture.name, fmt::path_shown(picture.folder)}));
      }
      return {};
    }
    const std::optional<files::FileId> file = files::file_id(*picture.file);
    if (!file || !(*file == there)) return {};
    const JobInput input{"picture", *picture.file, there};
    return check_target_not_input(output, there, {&input, 1});
  };
  const ProgressFn none;
  const PictureInput input{job.project, job.plan, job.blocks, job.dataset, job.template_pages, {}, none};
  const auto waiting = [&] { return job.pulse.keep_up(); };
  if (Status status = visit_pictures_of_files(input, job.files.subspan(i), not_there, waiting); !status) {
    return status;
  }
  if (gone) return std::move(*gone);
  return {};
}

// Builds and writes output file i, holding the sheets of `batch`. Each
// picture goes to the file as soon as it is loaded and each page as soon as
// it and every page before it are drawn; the objects before the pictures,
// which the document keeps, are written last.
Status write_file(const Job& job, SheetRange batch, std::uint64_t i, RenderReport& made) {
  pdf::Document document = job.base.document;
  const FileFonts fonts = embed_fonts(document, job.fonts);
  const ProgressFn& progress = job.pulse.progress();
  const PictureInput picture_input{job.project, job.plan, job.blocks, job.dataset, job.template_pages, batch, progress};
  PictureReports picture_reports(progress, job.plan.placements.size());
  Result<FoundPictures> listed =
      find_file_pictures(picture_input, job.patterns, job.warnings, job.workers, picture_reports);
  if (!listed) return std::move(listed).error();
  const FoundPictures& found = *listed;
  if (Status status = check_not_inputs(job.replaced, picture_inputs(found)); !status) return status;
  const Size sheet = job.project.layout.oriented_sheet();

  // The pictures' objects come first, then the resources; each page takes
  // two numbers after them, its content stream and then its dictionary; the
  // Info dictionary follows the pages.
  const std::uint64_t sides = job.project.output.duplex == Duplex::Off ? 1 : 2;
  const std::uint64_t count = batch.end > batch.start ? (batch.end - batch.start) * sides : 0;
  const std::uint32_t objects = picture_objects(found);
  PictureOut out;
  const std::uint32_t first_picture = document.reserve(objects);
  const pdf::ObjectId resources = pdf::make_resources(document, job.base.forms,
                                                      picture_resources(found, first_picture), fonts.fonts);
  const std::uint32_t first = resources.number + 1;
  if (std::uint64_t(first) + 2 * count + 1 >= std::numeric_limits<std::uint32_t>::max()) {
    out.failed = Error::message("the file would hold more objects than PDF numbers");
  }
  std::vector<pdf::ObjectId> kids;
  if (!out.failed) {
    kids.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) kids.push_back(pdf::ObjectId{std::uint32_t(first + 2 * k + 1), 0});
  }
  pdf::set_pages(document, job.base.page_tree, kids, sheet.width, sheet.height);

  const Path& path = job.outputs[i];
  // The file's own pictures, whatever its path leads to by the time it is
  // opened or put in place: links may be re-pointed, and files replaced,
  // while the job runs.
  std::vector<JobInput> inputs = picture_inputs(found);
  const std::optional<files::FileId> at_start = file_at_start(job.replaced, path);
  const pdf::TargetCheck not_an_input = [&](const files::FileId& there) -> Status {
    if (Status status = check_target_not_input(path, there, job.guarded.inputs); !status) return status;
    if (Status status = check_target_not_input(path, there, inputs); !status) return status;
    if (at_start && *at_start == there) return {};
    return check_not_picture_from_file(job, i, there);
  };
  pdf::StreamedFile file([&] { return job.pulse.keep_up(); }, &job.head_memory);
  if (!out.failed) {
    if (Status opened = file.open(document, first_picture, path, not_an_input); opened) {
      out.file = &file;
    } else {
      out.failed = std::move(opened).error();
    }
  }
  Result<PictureMap> pictures = write_file_pictures(found, first_picture, out, picture_reports, job.workers);
  if (!pictures) return std::move(pictures).error();
  add_embedded(inputs, found, *pictures);
  std::uint32_t next = first;
  const DrawInput input{
      .project = job.project,
      .plan = job.plan,
      .blocks = job.blocks,
      .dataset = job.dataset,
      .instance = job.instance,
      .fonts = fonts,
      .template_pages = job.template_pages,
      .sheets = batch,
      .progress = progress,
      .pictures = &*pictures,
      .other_threads = job.other_threads,
      .page_out =
          [&](pdf::Stream content) {
            const pdf::ObjectId contents{next, 0};
            next += 2;
            if (Status status = file.add(contents.number, std::move(content)); !status) return status;
            return file.add(contents.number + 1, pdf::page_dict(job.base.page_tree, contents, resources,
                                                                sheet.width, sheet.height));
          },
  };
  Result<DrawnSheets> drawn = draw_sheets(input, job.workers, job.patterns, job.warnings);
  if (!drawn) return std::move(drawn).error();
  std::copy(drawn->instances.begin(), drawn->instances.end(), made.instances_per_sheet.begin() + batch.start);
  if (Status status = report_assembling(count, progress); !status) return status;

  write_info(document, job.project.output.deterministic, pdf::ObjectId{std::uint32_t(first + 2 * count), 0});
  if (Status status = report(progress, "writing", 0, 1); !status) return status;
  const pdf::WriteProgress written_so_far = [&](std::uint64_t written, std::uint64_t expected) {
    progress("writing", written, expected);
  };
  Result<std::uint64_t> written = file.finish(progress ? written_so_far : pdf::WriteProgress());
  if (!written) return std::move(written).error();
  if (Status status = report(progress, "writing", *written, std::max<std::uint64_t>(*written, 1));
      !status) {
    return status;
  }
  made.outputs.push_back(fmt::escape_controls(path));
  if (i + 1 == job.files.size()) return {};  // no file is left to guard them from
  for (JobInput& picture : inputs) job.guarded.add(std::move(picture));
  if (const std::optional<files::FileId> written = file.written_file()) job.guarded.add({"output file", path, *written});
  return {};
}

// A small job is not worth the threads' start and their copies of the faces:
// a proof of one record stays on the job's thread.
constexpr std::uint64_t placements_per_thread = 256;

unsigned job_threads(unsigned threads, const Plan& plan, SheetRange window) {
  const std::uint64_t placements = plan.first_on_sheet(window.end) - plan.first_on_sheet(window.start);
  const std::uint64_t useful = std::max<std::uint64_t>(1, placements / placements_per_thread);
  return unsigned(std::min<std::uint64_t>(threads, useful));
}

std::uint64_t unused_rows(const Dataset& dataset) {
  std::vector<bool> used(dataset.rows.size(), false);
  std::uint64_t distinct = 0;
  for (std::size_t row : dataset.records) {
    if (row < used.size() && !used[row]) {
      used[row] = true;
      ++distinct;
    }
  }
  return dataset.rows.size() - distinct;
}

void fill_counts(RenderReport& report, const Project& project, const Dataset& dataset, const Plan& plan) {
  report.data_rows = dataset.rows.size();
  report.records = dataset.records.size();
  report.rows_unused = unused_rows(dataset);
  report.sheets = plan.sheets;
  report.pages = project.output.duplex == Duplex::Off ? plan.sheets : plan.sheets * 2;
  report.columns = plan.grid.cols;
  report.rows = plan.grid.rows;
  report.per_sheet = plan.grid.per_sheet;
}

// What the job makes ready between reading the data and its first pass.
struct Preparation {
  std::vector<PreparedBlock> blocks;
  std::optional<JobTemplate> template_;
  Size instance;
  Plan plan;
  SheetRange window;
  std::vector<SheetRange> files;  // the sheets of each output file
  std::vector<Path> outputs;      // the path of each
  std::vector<ReplacedFile> replaced;
  std::vector<JobInput> inputs;
  std::vector<std::vector<PreparedBlock>> other_threads;  // the blocks of each thread but the job's
};

// The blocks with their faces, for as many of the job's `threads` as its
// placements keep busy, the template, the plan and the checks made before
// anything is written. Fails with Error::Cancelled once `stop` is asked for.
Result<Preparation> prepare(const Project& project, const RenderOptions& options, unsigned threads,
                            const Dataset& dataset, FontDb& fonts, Warnings& warnings, std::stop_token stop) {
  Preparation made;
  Result<std::vector<PreparedBlock>> blocks =
      prepare_blocks(project, dataset, fallback_font(fonts), fonts, warnings, stop);
  if (!blocks) return std::move(blocks).error();
  made.blocks = std::move(*blocks);
  if (Status checked = check_placeholders(made.blocks, dataset, options.allow_missing_columns, warnings); !checked) {
    return std::move(checked).error();
  }
  if (project.template_) {
    Result<JobTemplate> opened =
        prepare_template(*project.template_, dataset, project.output.duplex != Duplex::Off, warnings);
    if (!opened) return std::move(opened).error();
    made.template_ = std::move(*opened);
  }
  const Result<Size> instance = instance_size(project, made.template_);
  if (!instance) return instance.error();
  made.instance = *instance;
  Result<Plan> plan = layout::plan(project, dataset.records.size(), instance->width, instance->height);
  if (!plan) return std::move(plan).error();
  made.plan = std::move(*plan);
  made.window = clamped_window(options, made.plan.sheets);
  // Every output is checked before the first is written, so that a refused
  // one leaves no files of the job behind. A batch's files are named after
  // the path, so it must name a file as one output's does.
  if (Status status = check_names_a_file(project.output.path); !status) return std::move(status).error();
  made.files = batches(project, made.plan, options, made.window);
  made.outputs = output_paths(project.output.path, made.files.size());
  Result<std::vector<ReplacedFile>> replaced = replaced_files(made.outputs);
  if (!replaced) return std::move(replaced).error();
  made.replaced = std::move(*replaced);
  if (Status status = check_distinct_outputs(made.outputs); !status) return std::move(status).error();
  const std::optional<JobTemplate>& template_ = made.template_;
  made.inputs = job_inputs(project, dataset, template_ ? std::optional(template_->file) : std::nullopt,
                           options.project_file, made.blocks);
  if (Status status = check_not_inputs(made.replaced, made.inputs); !status) return std::move(status).error();
  const PictureInput pictures{project, made.plan, made.blocks, dataset,
                              template_ ? &template_->pages : nullptr, made.window, ProgressFn()};
  if (Status status = check_pictures_of_every_file(pictures, made.files, made.replaced, stop); !status) {
    return std::move(status).error();
  }
  check_bleed(project, made.plan.grid.cols, made.plan.grid.rows,
              template_ ? std::optional(template_->first.bleed_margin) : std::nullopt, warnings);
  if (template_) check_page_boxes(template_->first, warnings);
  Result<std::vector<std::vector<PreparedBlock>>> other_threads =
      blocks_per_thread(made.blocks, job_threads(threads, made.plan, made.window), stop);
  if (!other_threads) return std::move(other_threads).error();
  made.other_threads = std::move(*other_threads);
  return made;
}

}  // namespace

Result<RenderReport> render(const Project& project, const RenderOptions& options) {
  if (Status valid = project.validate(); !valid) return std::move(valid).error();
  Warnings warnings;
  if (!project.data.csv_path) return Error{Error::NoCsv{}};
  Pulse pulse(options.progress);
  const ProgressFn& progress = pulse.progress();
  const data::ReadProgress reading = [&](std::uint64_t done, std::uint64_t total) {
    return progress("reading", done, total);
  };
  Result<Dataset> dataset =
      data::load(*project.data.csv_path, project.data, warnings, progress ? reading : data::ReadProgress());
  if (!dataset) return std::move(dataset).error();

  // Each step until the first pass may take long on large inputs (many
  // blocks, a template of many pages, a large face): the caller hears the
  // last report again meanwhile.
  FontDb fonts;
  Workers workers(thread_count(options.threads));
  Result<Preparation> prepared = keeping_up<Preparation>(pulse, [&](std::stop_token stop) {
    return prepare(project, options, workers.most(), *dataset, fonts, warnings, stop);
  });
  if (!prepared) return std::move(prepared).error();
  Preparation& made = *prepared;
  Result<UsedGlyphs> used = measure(made.plan.placements, made.blocks, *dataset, made.window, progress, workers,
                                    made.other_threads);
  if (!used) return std::move(used).error();
  Result<std::vector<JobFont>> job_fonts = keeping_up<std::vector<JobFont>>(
      pulse, [&](std::stop_token stop) { return prepare_fonts(*used, fonts, stop); });
  if (!job_fonts) return std::move(job_fonts).error();

  RenderReport report;
  report.instances_per_sheet.assign(made.plan.sheets, 0);
  std::optional<JobTemplate>& template_ = made.template_;
  const FileBase base = template_ ? std::move(template_->base) : blank_base();
  image::PatternCache patterns;
  std::string head_memory;
  Guarded guarded(made.inputs);
  const Job job{project,     options,       pulse,       warnings,   *dataset,   made.blocks,
                made.instance, made.plan,   *job_fonts,  base,       template_ ? &template_->pages : nullptr,
                patterns,    workers,       made.other_threads, made.files, made.outputs, made.replaced, guarded,
                head_memory};
  for (std::size_t i = 0; i < made.files.size(); ++i) {
    if (Status status = write_file(job, made.files[i], i, report); !status) return std::move(status).error();
  }

  if (options.strict && !warnings.items.empty()) {
    return Error{Error::Strict{warnings.items.size() + warnings.suppressed}};
  }
  fill_counts(report, project, *dataset, made.plan);
  report.warnings = warnings.texts();
  report.suppressed = warnings.suppressed;
  return report;
}

}  // namespace corvane::job
