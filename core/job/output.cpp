#include "core/job/output.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "core/format.hpp"
#include "core/job/passes.hpp"
#include "core/pdf/file.hpp"
#include "core/utf8.hpp"

namespace corvane::job {

namespace {

struct SplitPath {
  std::string folder;  // up to and including the separator before the name
  std::string name;    // empty when the path names no file
};

// The last component is the name, unless it is "." or ".."; separators at
// the end belong to no component.
SplitPath split(const Path& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return SplitPath{path, ""};
  const std::size_t slash = path.find_last_of('/', end - 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(start, end - start);
  if (name == "." || name == "..") return SplitPath{path.back() == '/' ? path : path + "/", ""};
  return SplitPath{path.substr(0, start), std::move(name)};
}

}  // namespace

Path output_path(const Path& configured, std::uint64_t i, std::uint64_t n) {
  if (n <= 1) return configured;
  const SplitPath parts = split(configured);
  const std::size_t dot = parts.name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  std::string stem = has_extension ? parts.name.substr(0, dot) : parts.name;
  std::string extension = has_extension ? parts.name.substr(dot + 1) : "pdf";
  if (stem.empty() || !utf8::valid(stem)) stem = "out";
  if (!utf8::valid(extension)) extension = "pdf";
  std::string number = std::to_string(i + 1);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return parts.folder + stem + "_" + number + "." + extension;
}

std::vector<Path> output_paths(const Path& configured, std::uint64_t n) {
  std::vector<Path> paths;
  for (std::uint64_t i = 0; i < n; ++i) paths.push_back(output_path(configured, i, n));
  return paths;
}

std::string pdf_date(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds instant{seconds * 1s};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  std::string text = "D:";
  const auto two = [&](long value) {
    if (value < 10) text += '0';
    text += std::to_string(value);
  };
  std::string year = std::to_string(int(date.year()));
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  text += year;
  two(long(unsigned(date.month())));
  two(long(unsigned(date.day())));
  two(long(time.hours().count()));
  two(long(time.minutes().count()));
  two(long(time.seconds().count()));
  return text + "Z";
}

namespace {

pdf::Dict info_dict(bool deterministic) {
  pdf::Dict info;
  info.set("Producer", pdf::literal("corvane 0.1.0"));
  if (!deterministic) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    info.set("CreationDate", pdf::literal(pdf_date(now.time_since_epoch().count())));
  }
  return info;
}

void refer_info(pdf::Document& document, bool deterministic, pdf::ObjectId id) {
  document.trailer.set("Info", id);
  if (deterministic) {
    const pdf::String zeros{std::string(16, '\0'), true};
    document.trailer.set("ID", pdf::Array{zeros, zeros});
  }
}

}  // namespace

void write_info(pdf::Document& document, bool deterministic) {
  refer_info(document, deterministic, document.add(info_dict(deterministic)));
}

void write_info(pdf::Document& document, bool deterministic, pdf::ObjectId id) {
  document.put(id, info_dict(deterministic));
  refer_info(document, deterministic, id);
}

pdf::Document new_document() { return pdf::Document{}; }

std::vector<JobInput> job_inputs(const Project& project, const Dataset& dataset,
                                 const std::optional<files::FileId>& template_file,
                                 const std::optional<ProjectFile>& project_file, std::span<const PreparedBlock> blocks) {
  std::vector<JobInput> inputs;
  if (project.data.csv_path && dataset.file) inputs.push_back({"data file", *project.data.csv_path, *dataset.file});
  if (project.template_ && template_file) inputs.push_back({"template", project.template_->path, *template_file});
  if (project_file) inputs.push_back({"project file", project_file->path, project_file->file});
  // Many blocks share a few faces: each file is listed once, since every
  // check compares the outputs with each input.
  std::set<Path> fonts;
  for (const PreparedBlock& block : blocks) {
    for (const SharedFont& face : block.shaper.fonts) {
      if (face->read_from && fonts.insert(face->key.path).second) {
        inputs.push_back({"font file", face->key.path, *face->read_from});
      }
    }
  }
  return inputs;
}

namespace {

// Whether the last name of a path is none: "", "sub/", ".", "a/..".
bool ends_in_a_folder(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  return name.empty() || name == "." || name == "..";
}

}  // namespace

Status check_names_a_file(const Path& output) {
  if (output.empty()) return Error::message("no output file is named: the output path is empty");
  // Where links lead to nothing, the name is the last link's.
  struct stat info {};
  const bool folder = ends_in_a_folder(files::dangling_link(output).value_or(output)) ||
                      (::stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  if (!folder) return {};
  return Error::message(fmt::format("the output path {} names a folder; it needs a file name", {output}));
}

Result<std::vector<ReplacedFile>> replaced_files(std::span<const Path> outputs) {
  std::vector<ReplacedFile> replaced;
  for (const Path& output : outputs) {
    const Result<Path> target = files::replaceable_target(output, files::Naming::what_stands_there);
    if (!target) return target.error();
    if (const std::optional<files::FileId> file = files::file_id(*target)) replaced.push_back({output, *file});
  }
  return replaced;
}

namespace {

// What an output leads to, by which two outputs that lead to one file are
// found: the file there, known by its device and inode (two files that
// exist at once are never alike in both), or the name in a folder, known by
// the folder's.
using Lead = std::tuple<std::uint64_t, std::uint64_t, std::string>;

// What `output` leads to: the file at its place and the name there, or,
// where a folder on the way is missing (nothing stands there then), the path
// its links lead to, spelled plainly.
std::vector<Lead> leads_of(const Path& output) {
  const Result<files::Place> place = files::place_of(output, files::Naming::what_stands_there, false);
  if (!place) {
    const std::filesystem::path target = files::dangling_link(output).value_or(output);
    std::error_code unknown;
    const std::filesystem::path absolute = std::filesystem::absolute(target, unknown);
    return {Lead{0, 0, (unknown ? target : absolute).lexically_normal().string()}};
  }
  std::vector<Lead> leads{Lead{place->folder_id.device, place->folder_id.inode, place->name}};
  if (place->file) leads.push_back(Lead{place->file->device, place->file->inode, ""});
  return leads;
}

}  // namespace

Status check_distinct_outputs(std::span<const Path> outputs) {
  if (outputs.size() < 2) return {};
  std::map<Lead, std::size_t> first;  // the first output that leads there
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (Lead& lead : leads_of(outputs[i])) {
      const auto [at, added] = first.try_emplace(std::move(lead), i);
      if (added || at->second == i) continue;
      return Error::message(fmt::format("the outputs {} and {} lead to one file; choose another output path",
                                        {outputs[at->second], outputs[i]}));
    }
  }
  return {};
}

Status check_not_inputs(std::span<const ReplacedFile> replaced, std::span<const JobInput> inputs) {
  for (const JobInput& input : inputs) {
    for (const ReplacedFile& output : replaced) {
      if (output.file != input.file) continue;
      return Error::message(fmt::format("the output {} would overwrite the job's {} {}; choose another output path",
                                        {output.output, input.what, input.path}));
    }
  }
  return {};
}

Status check_target_not_input(const Path& output, const files::FileId& replaced, std::span<const JobInput> inputs) {
  const ReplacedFile file{output, replaced};
  return check_not_inputs({&file, 1}, inputs);
}

Result<std::uint64_t> write_output(const pdf::Document& document, const Path& path, const ProgressFn& progress) {
  if (Status status = report(progress, "writing", 0, 1); !status) return std::move(status).error();
  const pdf::WriteProgress written_so_far = [&](std::uint64_t written, std::uint64_t expected) {
    if (progress) progress("writing", written, expected);
  };
  Result<std::uint64_t> written = pdf::write_file(document, path, progress ? written_so_far : pdf::WriteProgress());
  if (!written) return written;
  if (Status status = report(progress, "writing", *written, std::max<std::uint64_t>(*written, 1)); !status) {
    return std::move(status).error();
  }
  return written;
}

}  // namespace corvane::job
