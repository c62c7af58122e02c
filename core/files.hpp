// Reading input files whole, so that nothing is read lazily from a file the
// job may be about to replace, and writing files whole, so that no reader sees
// half of one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace corvane::files {

// Which file a path names, after following links: equal for two spellings of
// one file, and for two hard links to it, for as long as the file exists by
// any name or is held open. Once a file is gone its inode number may be given
// to a new one: the birth time, where the file system tells it, keeps the two
// apart.
struct FileId {
  struct Time {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const Time&) const = default;
  };
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<Time> born;  // none where the file system does not tell

  // A birth time known on one side only tells nothing.
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode && (!born || !other.born || *born == *other.born);
  }
};

// What a file's status tells of its bytes at one moment: their count, when
// they were last modified, and when the file last changed in any way. Every
// write moves the change time, which no program may set, also where the size
// stays as it was and the modification time is set back: a file rewritten in
// place at its size is told apart by it.
struct Stamp {
  std::uint64_t size = 0;
  FileId::Time modified;
  FileId::Time changed;
  bool operator==(const Stamp&) const = default;
};

// A regular file open for reading, closed when dropped.
class ReadFile {
public:
  ReadFile() = default;
  ReadFile(int fd, const Stamp& stamp, const FileId& id) : fd_(fd), stamp_(stamp), id_(id) {}
  ReadFile(ReadFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), stamp_(other.stamp_), id_(other.id_) {}
  ReadFile& operator=(ReadFile&& other) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile();

  int fd() const { return fd_; }
  // The size when it was opened.
  std::uint64_t size() const { return stamp_.size; }
  // What its status told when it was opened.
  const Stamp& stamp() const { return stamp_; }
  // Which file was opened, whatever its path leads to by now.
  const FileId& id() const { return id_; }

private:
  int fd_ = -1;
  Stamp stamp_;
  FileId id_;
};

// Opens a regular file; a folder, pipe or device is refused with `Error::Io`,
// since reading one may never end.
Result<ReadFile> open_regular(const Path& path);

// Opens a regular file as `open_regular` does, for a reader that asks once it
// has read it whether it is `unchanged`. The system may stamp a change with
// the time of a clock that moves a tick (a few milliseconds) at a time: a
// file changed in the tick its stamp is taken in could be changed again in
// that tick, its times kept. Such a file's stamp is taken again once that
// clock has passed its last change.
Result<ReadFile> open_settled(const Path& path);

// Whether an open file still has the stamp it was opened with: false once it
// has been written to, or when it cannot be looked at.
bool unchanged(const ReadFile& file);

// Every byte of a regular file; `Error::Io` when it cannot be opened or read.
// A folder, pipe or device is refused: reading one may never end.
Result<std::vector<std::uint8_t>> read_whole(const Path& path);
Result<std::string> read_text(const Path& path);
// Every byte of a file `open_regular` has just opened, for a reader that
// keeps its identity; `path` names it in messages.
Result<std::vector<std::uint8_t>> read_whole(const ReadFile& file, const Path& path);

// The refusal of a file found larger than a reader takes, made of its path
// and its size (for a file that grew while it was read, at least the bytes
// read), in the words of the caller, which knows what the file was to be.
using TooLarge = Error (*)(const Path& path, std::uint64_t size);
// A file of more than `most` bytes is refused before its bytes are held: for
// files that are small by nature, read into a structure in memory.
Result<std::string> read_text(const Path& path, std::uint64_t most, TooLarge too_large);
Result<std::string> read_text(const ReadFile& file, const Path& path, std::uint64_t most, TooLarge too_large);

// Creates or replaces the file with these bytes through a temporary file in
// its folder, flushed and renamed over it: a failure keeps the old file and
// leaves no temporary behind. A replaced file keeps its permissions, owner
// and group (see `Temporary::create`). A symbolic link is followed to its
// file, which is replaced in its own folder: the link, and every other link
// to that file, stays valid. A write that succeeds also removes what earlier
// writes of the same file left when their process was killed part-way: their
// temporaries, and nothing else.
Status write_whole(const Path& target, std::string_view bytes);

// How a folder or a loop of links where a file is to be written is named:
// in the system's words ("Is a directory (os error 21)"), as a save reports
// it, or by what stands there ("a folder is there, not a regular file"), as
// a job's output path is.
enum class Naming { system, what_stands_there };

// The file a write of `path` replaces: `path` followed through symbolic
// links, so that the links stay links. It must be a regular file or a name
// not taken yet: a folder, pipe, device, socket or a loop of links is refused
// with `Error::Io`, since writing there would replace it, hang, or never end.
Result<Path> replaceable_target(const Path& path, Naming naming = Naming::system);

// Refuses a path a reader is to open that names no regular file, saying what
// it names: nothing (also where its links lead to nothing), in the system's
// words; a folder, pipe, device, socket or a loop of links, in the words of
// `replaceable_target`, rather than that it cannot be read; or why it cannot
// be looked at. It is looked at, never opened: opening a named pipe waits for
// a writer, and opening a device may do something.
Status file_to_read(const Path& path);

// What stands at a path that is neither a regular file nor missing: the path
// its symbolic links lead to (the path itself when it is none, or when they
// lead round) and what stands there in words: "a folder", "a named pipe", "a
// device", "a socket", "a loop of links".
struct NotAFile {
  Path target;
  std::string_view what;
};
// None for a regular file, for nothing, and for a path that cannot be looked
// at.
std::optional<NotAFile> not_a_file(const Path& path);

// The path the symbolic links at `path` lead to when nothing stands there;
// none when `path` is no link, or its links lead to something or round.
std::optional<Path> dangling_link(const Path& path);

// The file `path` names; none when nothing is there or it cannot be seen.
std::optional<FileId> file_id(const Path& path);
// The file open as `fd`, whatever its path leads to by now.
std::optional<FileId> open_file_id(int fd);

// A folder held open, closed when dropped: what is made, looked at and
// renamed relative to it stays in that one folder, however the links on the
// path it was opened by are re-pointed meanwhile.
class Folder {
public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  int fd() const { return fd_; }

private:
  int fd_ = -1;
};

// Where a write puts its file: the folder that holds the file the path leads
// to, held open, and the file's name in it, which was no link when looked at.
struct Place {
  Folder folder;
  FileId folder_id;
  std::string name;
  Path target;                 // the file's path as its links spell it, for messages
  std::optional<FileId> file;  // what stands at the name: none for a new one

  // Whether both lead to one name in one folder, however either was spelled.
  bool same_as(const Place& other) const { return folder_id == other.folder_id && name == other.name; }
};

// The place a write of `path` puts its file. Each folder on the way is
// opened once, and each symbolic link at the end of the path read in the
// folder that holds it, so that the place is one folder and a name in it
// even while links on the path are re-pointed. What stands at the end is
// refused as `replaceable_target` refuses it. With `make_folders` the missing
// folders are made; without, a missing folder is `Error::Io` for `path`. A
// folder on the way that cannot be opened or made is named in the system's
// words, or with Naming::what_stands_there as `write_refusal` names it.
Result<Place> place_of(const Path& path, Naming naming, bool make_folders);

// The refusal of a write of `path` that failed with the error number `error`
// on the way to `spelled`, the path its links at the end lead to, in the
// words `place_of` gives Naming::what_stands_there: a folder on the way that
// is none ("{folder} on its path is a file, not a folder", "… is a loop of
// links, not a folder", "… leads to {target}, a file, not a folder"), or that
// may not be opened or written in, is named; else the system's words.
Error write_refusal(const Path& path, const Path& spelled, int error);

// Removes the temporary files in `folder` named "{prefix}{pid}-{n}.tmp" that
// no writer holds: writes killed part-way leave them. A writer holds its
// temporary's lock from the moment it is made until it is put in place or
// removed, so that a write under way in any process, also one on another
// machine sharing the folder or in another process namespace, whose process
// id says nothing here, is left to it. On a file system without locks nothing
// is removed.
void remove_abandoned_temporaries(const Folder& folder, std::string_view prefix);

// A new file "{prefix}{pid}-{n}.tmp" in a held folder, written in place of a
// file there or in another folder, and removed from the folder it was made
// in when dropped before it was put in place. It stays open, and locked, until
// then, so that no other write's sweep takes it for abandoned. While it
// exists it is noted, so that a process that ends without waiting for its
// writing threads can remove it (`remove_temporaries`).
class Temporary {
public:
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary();

  // Makes the file under the first free n: 0, or the error number. When a
  // regular file stands at `replaced` in `folder`, the new one is made for
  // its owner alone to read and write, takes that file's owner and group at
  // once (as far as the process may give them), and its mode just before it
  // is put in place: a private file's replacement is never readable by
  // others, and a sweep by a later write of the same user can open the
  // temporary of a write killed part-way, whatever that file's mode, to see
  // that no writer holds it. Else it gets the mode new files get.
  int create(const Folder& folder, std::string_view prefix, const std::string& replaced);
  int fd() const { return fd_; }
  // Forces the file to disk: 0, or the error number.
  int sync();
  // Gives the file the mode of the file it replaces, renames it to `name` in
  // `folder`, then closes it: 0, or the error number.
  int put_in_place(const Folder& folder, const std::string& name);

private:
  Folder folder_;  // a copy of the descriptor of the folder it was made in
  std::string name_;
  int fd_ = -1;
  std::optional<mode_t> mode_;  // the replaced file's, given just before the rename
};

// Removes every noted temporary and refuses new ones (ECANCELED): the last
// step of a process that ends with writers still at work.
void remove_temporaries();

}  // namespace corvane::files
