#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/image.hpp"
#include "core/model/model.hpp"
#include "core/utf8.hpp"

namespace corvane::model {

namespace {

// Trailing separators and "." names, which do not count as components.
std::string_view trim_tail(std::string_view path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (!path.ends_with("/.")) return path;
    path.remove_suffix(1);
  }
}

// The folder part of a path's text: empty for a bare file name, nothing for
// the root or the empty path.
std::optional<std::string_view> parent(std::string_view path) {
  const std::string_view trimmed = trim_tail(path);
  if (trimmed.empty() || trimmed == "/") return std::nullopt;
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string_view();
  return trim_tail(trimmed.substr(0, slash + 1));
}

std::string_view folder_of(std::string_view path) { return parent(path).value_or("."); }

// Far more than a project of thousands of blocks needs. A larger file is not
// a project; reading it would hold the editor for seconds and take memory
// many times its size.
constexpr std::uint64_t largest_project_file = 16 << 20;

Error too_large(const Path& path, std::uint64_t size) {
  return Error::message(
      fmt::format("{}: the project file of {} bytes is larger than the {} bytes ({} MiB) a project may be",
                  {path, size, largest_project_file, largest_project_file >> 20}));
}

// The first limit of the model the project passes over. A block text past its
// limit is refused here, before anything parses its tags: the job would refuse
// it anyway, and the editor would first spend its first frames and memory many
// times the text's size laying it out.
std::optional<std::string> past_a_limit(const Project& project) {
  if (project.blocks.size() > max_blocks) {
    return fmt::format("the project holds {} blocks, more than the {} a project may hold",
                       {std::uint64_t(project.blocks.size()), std::uint64_t(max_blocks)});
  }
  for (const Block& block : project.blocks) {
    if (block.text.size() > max_block_text) return text_too_long(block.id, block.text.size());
  }
  return std::nullopt;
}

// A file the project reads, which a save of the project may not replace,
// with what it is to the project.
struct OwnFile {
  std::string_view what;
  Path path;
};

// The pictures a block shows whatever the records hold: its rules' pictures
// and its fallback, found in its folder as the job finds them. A relative
// folder is looked in as it means now and as it will mean in the saved
// file's folder, `target_folder`.
void add_named_pictures(const ImageRef& picture, std::string_view target_folder, std::vector<OwnFile>& own) {
  std::vector<Path> folders{picture.folder};
  if (!picture.folder.starts_with('/')) folders.push_back(Path(target_folder) + "/" + picture.folder);
  std::vector<std::string_view> names{picture.fallback};
  for (const ImageRule& rule : picture.rules) names.push_back(rule.image);
  for (const Path& folder : folders) {
    for (const std::string_view name : names) {
      if (auto file = image::resolve(folder, name)) own.push_back({"picture", std::move(*file)});
    }
  }
}

// The project's data file, template, the font files its blocks name, each
// once (many blocks share a few fonts), the pictures its blocks name and
// those the caller knows its records show.
std::vector<OwnFile> own_files(const Project& project, std::string_view target_folder,
                               std::span<const Path> pictures) {
  std::vector<OwnFile> own;
  if (project.data.csv_path) own.push_back({"data file", *project.data.csv_path});
  if (project.template_) own.push_back({"template", project.template_->path});
  std::set<std::string_view> fonts;
  for (const Block& block : project.blocks) {
    const auto* font = std::get_if<FontRef::File>(&block.font.kind);
    if (font && fonts.insert(font->path).second) own.push_back({"font file", font->path});
  }
  for (const Block& block : project.blocks) {
    if (block.image) add_named_pictures(*block.image, target_folder, own);
  }
  for (const Path& picture : pictures) own.push_back({"picture", picture});
  return own;
}

// Refuses a save at `path` that would replace a file the project reads, as a
// job refuses an output that would replace one of its inputs: the same file,
// however either path is spelled, through links or as a hard link. A
// relative path of the project means the working directory until the save
// and the saved file's folder once the file is opened again: the file it
// names either way is kept.
Status check_not_own_file(const Project& project, const Path& path, std::span<const Path> pictures) {
  const std::optional<files::FileId> replaced = files::file_id(path);
  if (!replaced) return {};
  for (const OwnFile& own : own_files(project, folder_of(path), pictures)) {
    std::vector<Path> meanings{own.path};
    if (!own.path.starts_with('/')) meanings.push_back(Path(folder_of(path)) + "/" + own.path);
    for (const Path& meaning : meanings) {
      if (files::file_id(meaning) != replaced) continue;
      return Error::message(fmt::format("the project file {} would overwrite the project's {} {}; choose another path",
                                        {path, own.what, meaning}));
    }
  }
  return {};
}

}  // namespace

Result<OpenedProject> open_project_file(const Path& path) {
  // A pipe or device is named, where the read would only find it invalid.
  if (Status status = files::file_to_read(path); !status) return std::move(status).error();
  const Result<files::ReadFile> file = files::open_regular(path);
  if (!file) return file.error();
  auto text = files::read_text(*file, path, largest_project_file, too_large);
  if (!text) return text.error();
  if (!utf8::valid(*text)) return Error{Error::Io{path, "stream did not contain valid UTF-8"}};
  auto project = Project::deserialize(*text);
  if (!project) return Error{Error::Json{path, project.error().text()}};
  if (const auto refused = past_a_limit(*project)) return Error::message(fmt::format("{}: {}", {path, *refused}));
  if (project->schema_version > Project::current_schema_version) {
    return Error{Error::SchemaVersion{path, project->schema_version, Project::current_schema_version}};
  }
  project->resolve_paths(folder_of(path));
  OutputConfig& output = project->output;
  if (!output.batch && output.split_every.value_or(0) != 0) output.batch = Batch{*output.split_every, BatchBy::Sheets};
  output.split_every.reset();
  return OpenedProject{std::move(*project), file->id()};
}

Result<Project> open_project(const Path& path) {
  Result<OpenedProject> opened = open_project_file(path);
  if (!opened) return std::move(opened).error();
  return std::move(opened->project);
}

Status save_project(const Project& project, const Path& path, std::span<const Path> pictures) {
  if (Status own = check_not_own_file(project, path, pictures); !own) return own;
  Project copy = project;
  copy.schema_version = Project::current_schema_version;
  copy.relativize_paths(folder_of(path));
  const auto text = copy.serialize();
  if (!text) return Error{Error::Json{path, text.error().text()}};
  return files::write_whole(path, *text);
}

Project reopened_paths(Project project, const Path& path) {
  const std::string_view folder = folder_of(path);
  project.relativize_paths(folder);
  project.resolve_paths(folder);
  return project;
}

}  // namespace corvane::model
