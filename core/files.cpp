#include "core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "core/format.hpp"

namespace corvane::files {

namespace {

// The size of a file found growing while it was read: at least the bytes read.
std::uint64_t grown_size(int fd, std::uint64_t read) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? std::max(read, std::uint64_t(info.st_size)) : read;
}

// The refusal of the readers that take a file of any size, which never comes.
Error no_limit(const Path& path, std::uint64_t) { return Error::io(path, EFBIG); }

template <class Bytes>
Result<Bytes> read_into(const Path& path, std::uint64_t most, TooLarge too_large) {
  Result<ReadFile> file = open_regular(path);
  if (!file) return std::move(file).error();
  if (file->size() > most) return too_large(path, file->size());
  // One byte more than the file's size, so that the read that finds the end
  // needs no larger buffer; a file that grows meanwhile is read to its end.
  Bytes bytes(std::max<std::size_t>(std::size_t(file->size()) + 1, 4096), 0);
  std::size_t size = 0;
  while (true) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t count = ::read(file->fd(), bytes.data() + size, bytes.size() - size);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error::io(path, errno);
    }
    size += std::size_t(count);
    if (size > most) return too_large(path, grown_size(file->fd(), size));
  }
  bytes.resize(size);
  return bytes;
}

// Writes all the bytes and flushes them to the disk: 0, or the error number.
int write_synced(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The folder part of `path`, with its final slash; empty for a bare name.
std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The start of the names of the temporary files that replace `target`: the
// target's file name is carried as a hash, so that the name does not grow
// with the target's, which may be as long as names go, and yet says which
// file the temporary was for.
std::string temporary_prefix(const Path& target) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : std::string_view(target).substr(folder_of(target).size())) hash = (hash ^ c) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", unsigned(hash));
  return fmt::format(".corvane-save-{}-", {std::string_view(tag, 8)});
}

// A new file in the folder of `target`, never one that exists already.
Result<std::pair<Path, int>> new_temporary(const Path& target) {
  static std::atomic<std::uint64_t> counter{0};
  const std::string_view folder = folder_of(target);
  const std::string prefix = temporary_prefix(target);
  for (int attempt = 0;; ++attempt) {
    const Path temp = fmt::format("{}{}{}-{}.tmp", {folder, prefix, std::int64_t(::getpid()), std::uint64_t(counter++)});
    const int fd = create_temporary(temp);
    if (fd >= 0) return std::pair{temp, fd};
    if (errno != EEXIST || attempt == 100) return Error::io(target, errno);
  }
}

// The file that `target` leads to through any symbolic links, so that a save
// replaces that file and the links stay links. Relative links are read from
// the folder of the link. As many links are followed as the system follows.
Result<Path> follow_links(const Path& target) {
  constexpr int most_links = 40;
  Path path = target;
  for (int followed = 0; followed <= most_links; ++followed) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(std::max<std::size_t>(std::size_t(info.st_size), 256), '\0');
    while (true) {
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) return Error::io(target, errno);
      if (std::size_t(n) < link.size()) {
        link.resize(std::size_t(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    path = link.starts_with('/') ? link : Path(folder_of(path)) + link;
  }
  return Error::io(target, ELOOP);
}

// The process that wrote a temporary named "{prefix}{pid}-{n}.tmp", when the
// name is one.
std::optional<pid_t> temporary_writer(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return std::nullopt;
  name = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  if (name.substr(dash + 1).find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return pid;
}

// What stands at a path, in words, when it is not a regular file.
const char* kind_in_words(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

}  // namespace

Result<Path> replaceable_target(const Path& path) {
  Result<Path> target = follow_links(path);
  if (!target) return target;
  struct stat info {};
  // Nothing there is a new name; a path that cannot be looked at is left to
  // the write, which reports why.
  if (::lstat(target->c_str(), &info) != 0 || S_ISREG(info.st_mode)) return target;
  if (S_ISDIR(info.st_mode)) return Error::io(path, EISDIR);
  const std::string_view what = kind_in_words(info.st_mode);
  const std::string source = *target == path
                                 ? fmt::format("{} is there, not a regular file", {what})
                                 : fmt::format("it leads to {}, {}, not a regular file", {*target, what});
  return Error{Error::Io{path, source}};
}

Status regular_or_missing(const Path& path) {
  if (Result<Path> target = replaceable_target(path); !target) return std::move(target).error();
  return {};
}

std::optional<NotAFile> not_a_file(const Path& path) {
  const Result<Path> target = follow_links(path);
  struct stat info {};
  if (!target) {
    // Links that lead round to themselves have no end to name.
    const bool loop = ::stat(path.c_str(), &info) != 0 && errno == ELOOP;
    return loop ? std::optional(NotAFile{path, "a loop of links"}) : std::nullopt;
  }
  if (::lstat(target->c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  return NotAFile{*target, kind_in_words(info.st_mode)};
}

std::optional<Path> dangling_link(const Path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  const Result<Path> target = follow_links(path);
  if (!target || ::lstat(target->c_str(), &info) == 0) return std::nullopt;
  // Nothing there: the name is missing, or a folder on its way is missing or
  // a file. Any other failure tells nothing of what is there.
  if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
  return *target;
}

std::optional<FileId> file_id(const Path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

void remove_abandoned_temporaries(const Path& folder, std::string_view prefix) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const std::string slashed = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const auto pid = temporary_writer(entry->d_name, prefix);
    if (!pid || *pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    const Path path = slashed + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

Status write_whole(const Path& link_or_target, std::string_view bytes) {
  const auto followed = replaceable_target(link_or_target);
  if (!followed) return followed.error();
  const Path& target = *followed;
  const auto temp = new_temporary(target);
  if (!temp) return temp.error();
  const auto& [temp_path, fd] = *temp;
  // The replacement keeps the permissions of the file it replaces.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  int error = write_synced(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp_path.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp_path.c_str());
  forget_temporary(temp_path);
  if (error != 0) return Error::io(target, error);
  remove_abandoned_temporaries(Path(folder_of(target)), temporary_prefix(target));
  return {};
}

namespace {

// Never destroyed: a writing thread may still use it while the process ends.
struct Temporaries {
  std::mutex mutex;
  std::vector<Path> paths;
  bool closed = false;
};

Temporaries& temporaries() {
  static Temporaries* noted = new Temporaries;
  return *noted;
}

}  // namespace

int create_temporary(const Path& path) {
  Temporaries& noted = temporaries();
  // Created under the lock, so that a file is never made after the removal
  // of the noted ones has looked.
  std::lock_guard lock(noted.mutex);
  if (noted.closed) {
    errno = ECANCELED;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) noted.paths.push_back(path);
  return fd;
}

void forget_temporary(const Path& path) {
  Temporaries& noted = temporaries();
  std::lock_guard lock(noted.mutex);
  std::erase(noted.paths, path);
}

void remove_temporaries() {
  Temporaries& noted = temporaries();
  std::lock_guard lock(noted.mutex);
  // A writer renaming its file at this moment either finds it gone and
  // fails, or has put it in place, and then there is nothing here to remove.
  for (const Path& path : noted.paths) ::unlink(path.c_str());
  noted.paths.clear();
  noted.closed = true;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ReadFile> open_regular(const Path& path) {
  // Opened without blocking, so that a pipe cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error::io(path, errno);
  struct stat info {};
  const int error = ::fstat(fd, &info) != 0   ? errno
                    : S_ISDIR(info.st_mode)  ? EISDIR
                    : !S_ISREG(info.st_mode) ? EINVAL
                                             : 0;
  ReadFile file(fd, error == 0 ? std::uint64_t(info.st_size) : 0);
  if (error != 0) return Error::io(path, error);
  return file;
}

Result<std::vector<std::uint8_t>> read_whole(const Path& path) {
  return read_into<std::vector<std::uint8_t>>(path, std::numeric_limits<std::uint64_t>::max(), no_limit);
}

Result<std::string> read_text(const Path& path) {
  return read_into<std::string>(path, std::numeric_limits<std::uint64_t>::max(), no_limit);
}

Result<std::string> read_text(const Path& path, std::uint64_t most, TooLarge too_large) {
  return read_into<std::string>(path, most, too_large);
}

}  // namespace corvane::files
