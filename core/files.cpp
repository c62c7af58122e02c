#include "core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "core/format.hpp"
#include "core/threads.hpp"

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
Result<Bytes> read_into(const ReadFile& file, const Path& path, std::uint64_t most, TooLarge too_large) {
  if (file.size() > most) return too_large(path, file.size());
  // One byte more than the file's size, so that the read that finds the end
  // needs no larger buffer; a file that grows meanwhile is read to its end.
  Bytes bytes(std::max<std::size_t>(std::size_t(file.size()) + 1, 4096), 0);
  std::size_t size = 0;
  while (true) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t count = ::read(file.fd(), bytes.data() + size, bytes.size() - size);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error::io(path, errno);
    }
    size += std::size_t(count);
    if (size > most) return too_large(path, grown_size(file.fd(), size));
  }
  bytes.resize(size);
  return bytes;
}

template <class Bytes>
Result<Bytes> read_into(const Path& path, std::uint64_t most, TooLarge too_large) {
  Result<ReadFile> file = open_regular(path);
  if (!file) return std::move(file).error();
  return read_into<Bytes>(*file, path, most, too_large);
}

// Writes all the bytes: 0, or the error number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return 0;
}

// The folder part of `path`, with its final slash; empty for a bare name.
std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The start of the names of the temporary files that replace the file
// `name`: the name is carried as a hash, so that the temporary's does not
// grow with it, which may be as long as names go, and yet says which file
// the temporary was for.
std::string temporary_prefix(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", unsigned(hash));
  return fmt::format(".corvane-save-{}-", {std::string_view(tag, 8)});
}

// The refusal of links that lead round, or further than the system follows.
Error too_many_links(const Path& path, Naming naming) {
  if (naming == Naming::system) return Error::io(path, ELOOP);
  return Error{Error::Io{path, "a loop of links is there, not a regular file"}};
}

// As many links are followed as the system follows.
constexpr int most_links = 40;

// The file that `target` leads to through any symbolic links, so that a save
// replaces that file and the links stay links. Relative links are read from
// the folder of the link.
Result<Path> follow_links(const Path& target, Naming naming = Naming::system) {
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
  return too_many_links(target, naming);
}

// Whether `name` is that of a temporary, "{prefix}{pid}-{n}.tmp".
bool is_temporary_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
  name = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return false;
  const auto digits = [](std::string_view text) { return text.find_first_not_of("0123456789") == text.npos; };
  return digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

// What stands at a path, in words.
const char* kind_in_words(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

// The refusal of what stands at `target`, which `path` leads to, when it is
// not a regular file.
Error unreplaceable(const Path& path, const Path& target, mode_t mode, Naming naming) {
  if (S_ISDIR(mode) && naming == Naming::system) return Error::io(path, EISDIR);
  const std::string_view what = kind_in_words(mode);
  const std::string source = target == path
                                 ? fmt::format("{} is there, not a regular file", {what})
                                 : fmt::format("it leads to {}, {}, not a regular file", {target, what});
  return Error{Error::Io{path, source}};
}

// A folder on the way to a file that is none, in words: what stands there,
// and where its links lead.
std::string not_a_folder(const Path& folder, mode_t mode) {
  const std::string_view what = kind_in_words(mode);
  const Result<Path> target = follow_links(folder);
  if (target && *target != folder) {
    return fmt::format("{} on its path leads to {}, {}, not a folder", {folder, *target, what});
  }
  return fmt::format("{} on its path is {}, not a folder", {folder, what});
}

// Whether the process may do `access` (as access(2) asks) in `folder`, by
// its permissions.
bool may(const Path& folder, int access) { return ::faccessat(AT_FDCWD, folder.c_str(), access, AT_EACCESS) == 0; }

// What is wrong, in words, with the folders on the way to `spelled` when a
// write there failed with `error`: the first that is not a folder or may not
// be opened, or the last found when it may not be written in. None when none
// of them is at fault: the failure lies elsewhere, or its cause is not the
// permissions (another security module, say).
std::optional<std::string> folder_in_words(const Path& spelled, int error) {
  if (error != ENOTDIR && error != ELOOP && error != EACCES) return std::nullopt;
  const std::string_view folders = folder_of(spelled);
  Path last = spelled.starts_with('/') ? "/" : "";
  for (std::size_t slash = folders.find('/', 1); slash != std::string_view::npos; slash = folders.find('/', slash + 1)) {
    if (folders[slash - 1] == '/') continue;
    const Path folder(folders.substr(0, slash));
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
      if (errno == ELOOP) return fmt::format("{} on its path is a loop of links, not a folder", {folder});
      break;  // missing: the rest are to be made
    }
    if (!S_ISDIR(info.st_mode)) return not_a_folder(folder, info.st_mode);
    if (error == EACCES && !may(folder, X_OK)) return fmt::format("the folder {} may not be opened", {folder});
    last = folder;
  }
  if (error == EACCES && !last.empty() && !may(last, W_OK)) {
    return fmt::format("the folder {} may not be written in", {last});
  }
  return std::nullopt;
}

}  // namespace

Error write_refusal(const Path& path, const Path& spelled, int error) {
  if (std::optional<std::string> words = folder_in_words(spelled, error)) return Error{Error::Io{path, *words}};
  return Error::io(path, error);
}

Result<Path> replaceable_target(const Path& path, Naming naming) {
  Result<Path> target = follow_links(path, naming);
  if (!target) return target;
  struct stat info {};
  // Nothing there is a new name; a path that cannot be looked at is left to
  // the write, which reports why.
  if (::lstat(target->c_str(), &info) != 0 || S_ISREG(info.st_mode)) return target;
  return unreplaceable(path, *target, info.st_mode, naming);
}

Status file_to_read(const Path& path) {
  if (Result<Path> target = replaceable_target(path); !target) return std::move(target).error();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Error::io(path, errno);
  // Replaced by something else since it was looked at.
  if (!S_ISREG(info.st_mode)) return unreplaceable(path, path, info.st_mode, Naming::system);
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

namespace {

// What statx tells of a file at `name` relative to `at`: its kind, which
// file it is and its stamp; false with errno set when it cannot be looked at.
bool look_at(int at, const char* name, int flags, struct statx& info) {
  return ::statx(at, name, flags, STATX_TYPE | STATX_SIZE | STATX_INO | STATX_BTIME | STATX_MTIME | STATX_CTIME,
                 &info) == 0;
}

FileId::Time time_of(const struct statx_timestamp& time) { return {time.tv_sec, time.tv_nsec}; }

Stamp stamp_of(const struct statx& info) {
  return {std::uint64_t(info.stx_size), time_of(info.stx_mtime), time_of(info.stx_ctime)};
}

FileId id_of(const struct statx& info) {
  FileId id{std::uint64_t(makedev(info.stx_dev_major, info.stx_dev_minor)), std::uint64_t(info.stx_ino), {}};
  if (info.stx_mask & STATX_BTIME) id.born = time_of(info.stx_btime);
  return id;
}

}  // namespace

std::optional<FileId> file_id(const Path& path) {
  struct statx info {};
  if (!look_at(AT_FDCWD, path.c_str(), 0, info)) return std::nullopt;
  return id_of(info);
}

std::optional<FileId> open_file_id(int fd) {
  struct statx info {};
  if (!look_at(fd, "", AT_EMPTY_PATH, info)) return std::nullopt;
  return id_of(info);
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Held only to name things relative to it, where the system can: a folder
// that may be written but not listed can still be held.
#ifdef O_PATH
constexpr int held = O_PATH;
#else
constexpr int held = O_RDONLY;
#endif

// A path cut before its last name: the folder keeps its final slash, and is
// empty for a bare name.
struct LastName {
  std::string folder;
  std::string name;
};

LastName last_name(std::string_view path) {
  const std::string_view folder = folder_of(path);
  return LastName{std::string(folder), std::string(path.substr(folder.size()))};
}

// Opens `folder`, relative to the held folder `from` unless it is absolute;
// the folder of a bare name is `from` itself. With `make`, a missing folder
// is made first, found by its spelling `spelled`. A failure is named as
// `naming` says: in the system's words for the folder that could not be made
// or for `path`, or by the folder on the way that is at fault.
Result<Folder> open_folder(const Folder* from, const std::string& folder, const Path& spelled, bool make,
                           const Path& path, Naming naming) {
  const int at = from == nullptr || folder.starts_with('/') ? AT_FDCWD : from->fd();
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd = ::openat(at, name, held | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && make) {
    const std::filesystem::path made = std::filesystem::path(spelled).parent_path();
    std::error_code error;
    if (!made.empty()) std::filesystem::create_directories(made, error);
    if (error && naming == Naming::system) return Error::io(made.string(), error.value());
    if (error) return write_refusal(path, spelled, error.value());
    fd = ::openat(at, name, held | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return naming == Naming::system ? Error::io(path, errno) : write_refusal(path, spelled, errno);
  return Folder(fd);
}

// The text of the symbolic link `name` in `folder`.
Result<std::string> read_link(const Folder& folder, const std::string& name, std::size_t size, const Path& path) {
  std::string link(std::max<std::size_t>(size, 256), '\0');
  while (true) {
    const ssize_t n = ::readlinkat(folder.fd(), name.c_str(), link.data(), link.size());
    if (n < 0) return Error::io(path, errno);
    if (std::size_t(n) < link.size()) {
      link.resize(std::size_t(n));
      return link;
    }
    link.resize(link.size() * 2);
  }
}

// The refusal of a path that names no file in its folder ("", "out/", "."):
// what stands there, or why it cannot be looked at.
Error no_file_name(const Path& path, const Path& spelled, Naming naming) {
  struct stat info {};
  if (::stat(spelled.c_str(), &info) != 0) return Error::io(path, errno);
  if (S_ISDIR(info.st_mode)) return unreplaceable(path, spelled, info.st_mode, naming);
  return Error::io(path, ENOTDIR);
}

}  // namespace

Result<Place> place_of(const Path& path, Naming naming, bool make_folders) {
  Path spelled = path;
  LastName part = last_name(spelled);
  Result<Folder> folder = open_folder(nullptr, part.folder, spelled, make_folders, path, naming);
  if (!folder) return std::move(folder).error();
  struct stat info {};
  for (int followed = 0;; ++followed) {
    if (part.name.empty() || part.name == "." || part.name == "..") return no_file_name(path, spelled, naming);
    if (::fstatat(folder->fd(), part.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) break;
    if (followed == most_links) return too_many_links(path, naming);
    Result<std::string> link = read_link(*folder, part.name, std::size_t(info.st_size), path);
    if (!link) return std::move(link).error();
    spelled = link->starts_with('/') ? *link : Path(folder_of(spelled)) + *link;
    part = last_name(*link);
    if (part.folder.empty()) continue;
    Result<Folder> next = open_folder(&*folder, part.folder, spelled, make_folders, path, naming);
    if (!next) return std::move(next).error();
    *folder = std::move(*next);
  }
  Place place{std::move(*folder), {}, std::move(part.name), std::move(spelled), std::nullopt};
  // Nothing there is a new name; a name that cannot be looked at is left to
  // the write, which reports why.
  struct statx there {};
  const bool found = look_at(place.folder.fd(), place.name.c_str(), AT_SYMLINK_NOFOLLOW, there);
  if (found && !S_ISREG(there.stx_mode)) return unreplaceable(path, place.target, there.stx_mode, naming);
  if (found) place.file = id_of(there);
  if (!look_at(place.folder.fd(), "", AT_EMPTY_PATH, there)) return Error::io(path, errno);
  place.folder_id = id_of(there);
  return place;
}

namespace {

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Opens the temporary `name` in `folder` for reading, to test its lock. One
// of the user's own whose mode keeps its owner from reading it is first
// given its owner's permission to read: a write killed after giving its
// temporary the mode of a file its owner may not read (0000, 0200) and
// before putting it in place leaves one. The permission goes to the file
// the name led to, held however the name is re-pointed meanwhile; `lent`
// is then the mode to give it back unless it is removed. None but its owner
// may read it meanwhile, who may give themselves that permission anyway.
int open_to_test(const Folder& folder, const char* name, std::optional<mode_t>& lent) {
  const int fd = ::openat(folder.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
#ifdef O_PATH
  const int held_file = ::openat(folder.fd(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held_file < 0) return -1;
  const std::string through = fmt::format("/proc/self/fd/{}", {std::int64_t(held_file)});
  struct stat info {};
  int opened = -1;
  if (::fstat(held_file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      ::chmod(through.c_str(), (info.st_mode & 07777) | S_IRUSR) == 0) {
    opened = ::open(through.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened >= 0) {
      lent = info.st_mode & 07777;
    } else {
      ::chmod(through.c_str(), info.st_mode & 07777);
    }
  }
  ::close(held_file);
  return opened;
#else
  return -1;
#endif
}

// Removes the temporary `name` in `folder` when no writer holds its lock. The
// lock taken to find out is shared: it needs a descriptor open for reading
// only, also where locks go over the network, and still cannot be had while
// a writer holds its own. Held, it keeps a writer that made the file a moment
// ago from claiming it (see `claim`); the name is removed only while it still
// names the file locked, which a writer that has just put it in place
// renamed.
void remove_if_abandoned(const Folder& folder, const char* name) {
  struct stat named {};
  // Only a regular file is opened: opening a device may do something.
  if (::fstatat(folder.fd(), name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  std::optional<mode_t> lent;
  const int fd = open_to_test(folder, name, lent);
  if (fd < 0) return;
  struct stat locked {};
  if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0 &&
      ::fstatat(folder.fd(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, locked) &&
      ::unlinkat(folder.fd(), name, 0) == 0) {
    lent.reset();
  }
  if (lent) ::fchmod(fd, *lent);
  ::close(fd);
}

}  // namespace

void remove_abandoned_temporaries(const Folder& folder, std::string_view prefix) {
  // Listed through a descriptor of its own, which the listing closes.
  const int listed = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (is_temporary_name(entry->d_name, prefix)) remove_if_abandoned(folder, entry->d_name);
  }
  ::closedir(dir);
}

Status write_whole(const Path& link_or_target, std::string_view bytes) {
  const Result<Place> place = place_of(link_or_target, Naming::system, false);
  if (!place) return place.error();
  const std::string prefix = temporary_prefix(place->name);
  Temporary temporary;
  if (int error = temporary.create(place->folder, prefix, place->name); error != 0) {
    return Error::io(place->target, error);
  }
  int error = write_all(temporary.fd(), bytes);
  if (error == 0) error = temporary.sync();
  if (error == 0) error = temporary.put_in_place(place->folder, place->name);
  if (error != 0) return Error::io(place->target, error);
  remove_abandoned_temporaries(place->folder, prefix);
  return {};
}

namespace {

// A temporary that exists, with a descriptor of its own of the folder it is
// in: the writer's may be closed while the process ends.
struct Noted {
  int folder;
  std::string name;
};

// Never destroyed: a writing thread may still use it while the process ends.
struct Temporaries {
  std::mutex mutex;
  std::vector<Noted> noted;
  bool closed = false;
};

Temporaries& temporaries() {
  static Temporaries* noted = new Temporaries;
  return *noted;
}

// Creates the new file `name` in `folder` as openat(2) with O_CREAT and
// O_EXCL does, with the permissions `mode`, and notes it: the descriptor, or
// -1 with errno set.
int create_noted(const Folder& folder, const std::string& name, mode_t mode) {
  Temporaries& noted = temporaries();
  // Created under the lock, so that a file is never made after the removal
  // of the noted ones has looked.
  std::lock_guard lock(noted.mutex);
  if (noted.closed) {
    errno = ECANCELED;
    return -1;
  }
  const int fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fd;
  const int kept = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (kept < 0) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(folder.fd(), name.c_str(), 0);
    errno = error;
    return -1;
  }
  noted.noted.push_back(Noted{kept, name});
  return fd;
}

// The noted file was renamed into place or removed. Names are never used
// twice by one process, so the name alone finds it.
void forget_noted(const std::string& name) {
  Temporaries& noted = temporaries();
  std::lock_guard lock(noted.mutex);
  const auto found = std::find_if(noted.noted.begin(), noted.noted.end(),
                                  [&](const Noted& entry) { return entry.name == name; });
  if (found == noted.noted.end()) return;
  ::close(found->folder);
  noted.noted.erase(found);
}

}  // namespace

void remove_temporaries() {
  Temporaries& noted = temporaries();
  std::lock_guard lock(noted.mutex);
  // A writer renaming its file at this moment either finds it gone and
  // fails, or has put it in place, and then there is nothing here to remove.
  for (const Noted& entry : noted.noted) {
    ::unlinkat(entry.folder, entry.name.c_str(), 0);
    ::close(entry.folder);
  }
  noted.noted.clear();
  noted.closed = true;
}

namespace {

// Locks the new temporary `name`, open as `fd`, for as long as it is open.
// A sweep may have met the file between its creation and the lock: then the
// sweep's lock refuses this one, or the name no longer names the file once
// the lock is held, and the file is the sweep's to remove. A file system
// without locks leaves the file unlocked, and its sweeps remove nothing.
bool claim(const Folder& folder, const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat named {};
  struct stat held {};
  return ::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
         same_file(named, held);
}

// Gives a new file the owner and group of the file it replaces. Where the
// process may not give the owner (only a privileged one may), the group
// alone is tried, which a member of it may give; what it may not give stays
// its own.
void take_owner(int fd, const struct stat& replaced) {
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && errno == EPERM) {
    ::fchown(fd, uid_t(-1), replaced.st_gid);
  }
}

}  // namespace

int Temporary::create(const Folder& folder, std::string_view prefix, const std::string& replaced) {
  // One count for the whole process, so that no two temporaries of it are
  // ever named alike; the process id keeps other processes apart.
  static std::atomic<std::uint64_t> counter{0};
  const int kept = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return errno;
  folder_ = Folder(kept);
  struct stat old {};
  const bool replacing = ::fstatat(folder_.fd(), replaced.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(old.st_mode);
  // Made for its owner alone, so that no one else may open it before it has
  // the owner and mode it takes; and readable by its owner whatever that
  // mode, so that a sweep can open it (`remove_if_abandoned`).
  const mode_t mode = replacing ? S_IRUSR | S_IWUSR : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = fmt::format("{}{}-{}.tmp", {prefix, std::int64_t(::getpid()), std::uint64_t(counter++)});
    const int fd = create_noted(folder_, name, mode);
    if (fd < 0 && errno != EEXIST) return errno;
    if (fd < 0) continue;
    if (!claim(folder_, name, fd)) {
      ::close(fd);
      forget_noted(name);
      continue;
    }
    if (replacing) {
      take_owner(fd, old);
      mode_ = old.st_mode & 07777;
    }
    fd_ = fd;
    name_ = std::move(name);
    return 0;
  }
  return EEXIST;
}

int Temporary::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

namespace {

// The file at `name` in `folder`, held so that a rename over it does not
// free it; -1 where there is none, or it may not be held.
int hold_replaced(const Folder& folder, const std::string& name) {
#ifdef O_PATH
  return ::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
  return ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#endif
}

// Lets go of a replaced file on a thread of its own: the file system frees
// its blocks as the last reference to it goes, which takes about a second
// for a file of gigabytes, and the caller would hear nothing meanwhile.
void release_later(int fd) {
  if (fd < 0) return;
  if (threads::start_detached([fd] { ::close(fd); }) != 0) ::close(fd);
}

}  // namespace

int Temporary::put_in_place(const Folder& folder, const std::string& name) {
  // Given after the owner, whose change clears the set-user-ID and
  // set-group-ID bits, which the mode sets again.
  if (mode_) ::fchmod(fd_, *mode_);
  const int replaced = hold_replaced(folder, name);
  if (::renameat(folder_.fd(), name_.c_str(), folder.fd(), name.c_str()) != 0) {
    const int error = errno;
    if (replaced >= 0) ::close(replaced);
    return error;
  }
  release_later(replaced);
  forget_noted(name_);
  name_.clear();
  // Closed, and its lock let go, only now that it is no temporary any more.
  // The bytes are on disk already: a failure to close changes nothing there.
  ::close(std::exchange(fd_, -1));
  return 0;
}

Temporary::~Temporary() {
  // Removed while still locked, so that the name is never an unlocked
  // temporary of this process's.
  if (!name_.empty()) {
    ::unlinkat(folder_.fd(), name_.c_str(), 0);
    forget_noted(name_);
  }
  if (fd_ >= 0) ::close(fd_);
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    stamp_ = other.stamp_;
    id_ = other.id_;
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The nanoseconds of a time since 1970, or of a span.
std::int64_t nanoseconds(std::int64_t seconds, std::int64_t part) { return seconds * 1'000'000'000 + part; }

// Looks at the open file `fd` until the clock the system stamps changes with
// has moved past its last change: a change after that moves its change
// time. That clock moves a tick (a few milliseconds) at a time, and a change
// may be stamped with a finer time a tick or two ahead of it. A change time
// a tenth of a second ahead is another clock's (a file server's), which no
// wait brings nearer; a file changed again and again is taken as it looks
// after a few changes, and `unchanged` then tells that it changed meanwhile.
// A clock late to move on, as on a busy virtual machine, is waited for.
bool look_settled(int fd, struct statx& info) {
  constexpr int most_changes = 3;
  constexpr std::int64_t most_ahead = 100'000'000;
  timespec resolution{};
  ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
  const std::int64_t tick = nanoseconds(resolution.tv_sec, resolution.tv_nsec);
  std::int64_t last_change = 0;
  for (int looks = 1, changes = 0;; ++looks) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (!look_at(fd, "", AT_EMPTY_PATH, info)) return false;
    const std::int64_t changed = nanoseconds(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
    const std::int64_t ahead = changed - nanoseconds(now.tv_sec, now.tv_nsec);
    const bool settled = ahead < 0 || ahead > most_ahead;
    if (looks > 1 && changed != last_change) ++changes;
    if (settled || !S_ISREG(info.stx_mode) || changes == most_changes) return true;
    last_change = changed;
    const std::int64_t pause = ahead + tick;
    const timespec wait{time_t(pause / 1'000'000'000), long(pause % 1'000'000'000)};
    ::nanosleep(&wait, nullptr);
  }
}

Result<ReadFile> open_file(const Path& path, bool settled) {
  // Opened without blocking, so that a pipe cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error::io(path, errno);
  struct statx info {};
  const bool looked = settled ? look_settled(fd, info) : look_at(fd, "", AT_EMPTY_PATH, info);
  const int error = !looked                   ? errno
                    : S_ISDIR(info.stx_mode)  ? EISDIR
                    : !S_ISREG(info.stx_mode) ? EINVAL
                                              : 0;
  ReadFile file(fd, error == 0 ? stamp_of(info) : Stamp{}, id_of(info));
  if (error != 0) return Error::io(path, error);
  return file;
}

}  // namespace

Result<ReadFile> open_regular(const Path& path) { return open_file(path, false); }

Result<ReadFile> open_settled(const Path& path) { return open_file(path, true); }

bool unchanged(const ReadFile& file) {
  struct statx info {};
  return look_at(file.fd(), "", AT_EMPTY_PATH, info) && stamp_of(info) == file.stamp();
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

Result<std::vector<std::uint8_t>> read_whole(const ReadFile& file, const Path& path) {
  return read_into<std::vector<std::uint8_t>>(file, path, std::numeric_limits<std::uint64_t>::max(), no_limit);
}

Result<std::string> read_text(const ReadFile& file, const Path& path, std::uint64_t most, TooLarge too_large) {
  return read_into<std::string>(file, path, most, too_large);
}

}  // namespace corvane::files
