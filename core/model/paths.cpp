#include <vector>

#include "core/model/model.hpp"

namespace corvane {

namespace {

// Calls visit(path, is_picture_folder) for every path the project names, in
// the order template, data file, output, then each block's font file and
// picture folder.
template <class Visit>
void for_each_path(Project& project, Visit visit) {
  if (project.template_) visit(project.template_->path, false);
  if (project.data.csv_path) visit(*project.data.csv_path, false);
  visit(project.output.path, false);
  for (Block& block : project.blocks) {
    if (auto* file = std::get_if<FontRef::File>(&block.font.kind)) visit(file->path, false);
    if (block.image) visit(block.image->folder, true);
  }
}

struct Component {
  std::string_view name;  // "/" for the root
  std::size_t end;        // offset just past the name in the path's text
};

// The root, then each name between separators; empty names are skipped and so
// is every "." except one at the very start of a relative path.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') out.push_back({"/", pos = 1});
  while (pos < path.size()) {
    if (path[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(pos, end - pos);
    if (name != "." || pos == 0) out.push_back({name, end});
    pos = end;
  }
  return out;
}

// The rest of the path after `prefix_end`, without the separators and "."
// names that begin it. A separator that ends it stays: "sub/" names a folder
// where "sub" may name a file, and the project file must mean what the
// editor meant.
std::string_view remainder(std::string_view path, std::size_t prefix_end) {
  std::string_view rest = path.substr(prefix_end);
  while (!rest.empty()) {
    if (rest[0] == '/') {
      rest.remove_prefix(1);
    } else if (rest == "." || rest.starts_with("./")) {
      rest.remove_prefix(1);
    } else {
      break;
    }
  }
  return rest;
}

// An empty picture folder means the working directory, so the base itself
// is written as ".", which comes back as the base.
void relativize(Path& path, std::string_view base, bool picture_folder) {
  const auto base_parts = components(base);
  const auto path_parts = components(path);
  if (base_parts.empty() || base_parts.size() > path_parts.size()) return;
  for (std::size_t i = 0; i < base_parts.size(); ++i) {
    if (base_parts[i].name != path_parts[i].name) return;
  }
  path = Path(remainder(path, path_parts[base_parts.size() - 1].end));
  if (picture_folder && path.empty()) path.assign(1, '.');  // a literal assigned here GCC 12 takes for an overlapping copy
}

void resolve(Path& path, std::string_view base) {
  if (!path.empty() && path[0] == '/') return;
  Path joined(base);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  path = joined + path;
}

}  // namespace

void Project::resolve_paths(std::string_view base) {
  for_each_path(*this, [&](Path& path, bool picture_folder) {
    if (!(picture_folder && path.empty())) resolve(path, base);
  });
}

void Project::relativize_paths(std::string_view base) {
  for_each_path(*this, [&](Path& path, bool picture_folder) { relativize(path, base, picture_folder); });
}

}  // namespace corvane
