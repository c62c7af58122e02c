#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "core/format.hpp"
#include "core/files.hpp"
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

// Writes the whole text and flushes it to the disk: 0, or the error number.
int write_synced(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(std::size_t(n));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A new file in the folder of `target`, never one that exists already. Its
// name does not grow with the target's, which may be as long as names go.
Result<std::pair<Path, int>> create_temporary(const Path& target) {
  static std::atomic<std::uint64_t> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string_view folder = slash == Path::npos ? "" : std::string_view(target).substr(0, slash + 1);
  for (int attempt = 0;; ++attempt) {
    const Path temp =
        fmt::format("{}.corvane-save-{}-{}.tmp", {folder, std::int64_t(::getpid()), std::uint64_t(counter++)});
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{temp, fd};
    if (errno != EEXIST || attempt == 100) return Error::io(target, errno);
  }
}

// Writes the text to a temporary file, flushes it and renames it over the
// target: no reader ever sees half a file, and a failure keeps the old one.
Status replace_file(const Path& target, std::string_view text) {
  const auto temp = create_temporary(target);
  if (!temp) return temp.error();
  const auto& [temp_path, fd] = *temp;
  // The replacement keeps the permissions of the file it replaces.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  int error = write_synced(fd, text);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp_path.c_str(), target.c_str()) != 0) error = errno;
  if (error == 0) return {};
  ::unlink(temp_path.c_str());
  return Error::io(target, error);
}

}  // namespace

Result<Project> open_project(const Path& path) {
  auto text = files::read_text(path);
  if (!text) return text.error();
  if (!utf8::valid(*text)) return Error{Error::Io{path, "stream did not contain valid UTF-8"}};
  auto project = Project::deserialize(*text);
  if (!project) return Error{Error::Json{path, project.error().text()}};
  if (project->schema_version > Project::current_schema_version) {
    return Error{Error::SchemaVersion{path, project->schema_version, Project::current_schema_version}};
  }
  project->resolve_paths(folder_of(path));
  OutputConfig& output = project->output;
  if (!output.batch && output.split_every.value_or(0) != 0) output.batch = Batch{*output.split_every, BatchBy::Sheets};
  output.split_every.reset();
  return project;
}

Status save_project(const Project& project, const Path& path) {
  Project copy = project;
  copy.schema_version = Project::current_schema_version;
  copy.relativize_paths(folder_of(path));
  const auto text = copy.serialize();
  if (!text) return Error{Error::Json{path, text.error().text()}};
  return replace_file(path, *text);
}

}  // namespace corvane::model
