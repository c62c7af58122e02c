#include "core/pdf/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/pdf/serialize.hpp"

namespace corvane::pdf {

namespace {

// The temporary files are named "{prefix}{pid}-{n}.tmp".
constexpr std::string_view temporary_prefix = ".corvane-";

class ProgressWriter {
public:
  // `written` counts bytes that went out before, which the reports include.
  ProgressWriter(int fd, const Path& path, const WriteProgress& progress, std::uint64_t expected,
                 std::uint64_t written = 0)
      : fd_(fd), path_(path), progress_(progress), expected_(expected), written_(written),
        next_(written + progress_step) {}

  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::io(path_, errno);
      if (n == 0) return Error{Error::Io{path_, "failed to write whole buffer"}};
      bytes.remove_prefix(std::size_t(n));
      accepted(std::uint64_t(n));
    }
    return {};
  }

  std::uint64_t written() const { return written_; }

private:
  void accepted(std::uint64_t n) {
    written_ += n;
    if (written_ < next_) return;
    next_ = written_ + progress_step;
    if (progress_) progress_(written_, expected_);
  }

  int fd_;
  const Path& path_;
  const WriteProgress& progress_;
  std::uint64_t expected_;
  std::uint64_t written_ = 0;
  std::uint64_t next_ = 0;
};

// The place of the file that a write of `path` replaces (see
// files::place_of), with its folders made when missing, what stands there
// given to `check`, and the temporaries that writes killed part-way left
// there removed.
Result<files::Place> prepare_place(const Path& path, const TargetCheck& check) {
  Result<files::Place> place = files::place_of(path, files::Naming::what_stands_there, true);
  if (!place) return place;
  if (check && place->file) {
    if (Status status = check(*place->file); !status) return std::move(status).error();
  }
  files::remove_abandoned_temporaries(place->folder, temporary_prefix);
  return place;
}

// The path of the file at `place` with the links of its folder resolved, so
// that a re-pointed folder link shows where it leads; as spelled when the
// folder cannot be found.
Path resolved_path(const files::Place& place) {
  const Path folder = place.target.substr(0, place.target.size() - place.name.size());
  char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (resolved == nullptr) return place.target;
  Path shown = resolved;
  std::free(resolved);
  if (!shown.ends_with('/')) shown += '/';
  return shown + place.name;
}

// Puts the complete file in place of what `path` leads to now. What stands
// there is looked at again, as at the start: a link, pipe or device put there
// while the document was made would otherwise be replaced by the file. A path
// that leads elsewhere than at the start, to another folder or name however
// it is spelled, may be followed only to a new file: an existing one there
// was never checked against the job's inputs. The file there, whichever it
// is, is given to `check` once more. The file is renamed relative to the
// folders held open, so that no link re-pointed meanwhile can turn the
// rename elsewhere.
Status put_in_place(files::Temporary& file, const Path& path, const files::Place& first, const TargetCheck& check) {
  const Result<files::Place> now = files::place_of(path, files::Naming::what_stands_there, false);
  if (!now) return now.error();
  if (check && now->file) {
    if (Status status = check(*now->file); !status) return status;
  }
  const bool moved = !now->same_as(first);
  if (moved && now->file) {
    return Error{Error::Io{path, fmt::format("it leads to {} now, where it did not lead when the job began",
                                             {resolved_path(*now)})}};
  }
  const files::Place& place = moved ? *now : first;
  if (int error = file.put_in_place(place.folder, place.name); error != 0) return Error::io(path, error);
  return {};
}

}  // namespace

Result<std::uint64_t> write_file(const Document& document, const Path& path, const WriteProgress& progress) {
  const Result<files::Place> place = prepare_place(path, {});
  if (!place) return place.error();
  files::Temporary file;
  if (int error = file.create(place->folder, temporary_prefix, place->name); error != 0) {
    return files::write_refusal(path, place->target, error);
  }
  ProgressWriter writer(file.fd(), path, progress, estimate_size(document));
  if (Status status = serialize(document, [&](std::string_view bytes) { return writer.write_all(bytes); }); !status) {
    if (status.error().is<Error::Io>()) return std::move(status).error();
    return Error{Error::Io{path, status.error().text()}};
  }
  if (int error = file.sync(); error != 0) return Error::io(path, error);
  if (Status status = put_in_place(file, path, *place, {}); !status) return std::move(status).error();
  return writer.written();
}


struct StreamedFile::State {
  const Document* document = nullptr;
  Path path;
  files::Place place;          // where `path` led when opened, in whose folder the file is made
  TargetCheck check;           // given the file there, and the one `path` leads to at the end
  std::uint32_t first_streamed = 0;
  std::uint32_t next = 0;      // the lowest number that may be written next
  std::uint32_t highest = 0;   // the highest number given one by one
  std::string head;            // the header and the objects below first_streamed
  std::vector<XrefEntry> entries;
  std::uint64_t end = 0;       // where the next bytes go
  std::uint64_t handed_over = 0;  // the bytes before it are on their way to the disk
  std::uint64_t on_disk = 0;      // and those before this one are there
  std::unique_ptr<files::Temporary> file = std::make_unique<files::Temporary>();
  std::string scratch;         // one object's bytes, reused
  std::optional<files::FileId> written;  // the file put in place
};

StreamedFile::StreamedFile(std::function<Status()> between_pieces, std::string* head_memory)
    : between_pieces_(std::move(between_pieces)), head_memory_(head_memory) {}

StreamedFile::~StreamedFile() {
  if (!head_memory_ || !state_) return;
  state_->head.clear();
  head_memory_->swap(state_->head);
}

Status StreamedFile::open(const Document& document, std::uint32_t first_streamed, const Path& path,
                          const TargetCheck& check) {
  state_ = std::make_unique<State>();
  State& state = *state_;
  state.document = &document;
  state.path = path;
  state.first_streamed = first_streamed;
  state.next = first_streamed;
  state.check = check;
  Result<files::Place> place = prepare_place(path, check);
  if (!place) return std::move(place).error();
  state.place = std::move(*place);
  if (int error = state.file->create(state.place.folder, temporary_prefix, state.place.name); error != 0) {
    return files::write_refusal(path, state.place.target, error);
  }
  if (head_memory_) state.head.swap(*head_memory_);
  state.head.clear();
  append_header(state.head, document.version);
  // A template of many pages makes many bytes here.
  std::uint64_t next_piece = write_piece;
  for (const auto& [number, indirect] : document.objects()) {
    if (number >= first_streamed) break;
    state.entries.push_back(XrefEntry{number, indirect.generation, state.head.size()});
    if (Status status = append_object(state.head, number, indirect); !status) return status;
    if (state.head.size() < next_piece) continue;
    next_piece = state.head.size() + write_piece;
    if (Status status = between_pieces(); !status) return status;
  }
  // The objects below the streamed ones are written last, in the room left here.
  state.end = state.head.size();
  state.handed_over = state.end;
  state.on_disk = state.end;
  if (::lseek(state.file->fd(), off_t(state.end), SEEK_SET) < 0) return Error::io(path, errno);
  return {};
}

Status StreamedFile::write_out(std::string_view bytes) {
  State& state = *state_;
  const WriteProgress no_reports;  // the writer keeps a reference to it
  for (;;) {
    const std::string_view piece = bytes.substr(0, write_piece);
    ProgressWriter writer(state.file->fd(), state.path, no_reports, 0);
    if (Status status = writer.write_all(piece); !status) return status;
    if (Status status = hand_to_disk(piece.size()); !status) return status;
    bytes.remove_prefix(piece.size());
    if (bytes.empty()) return {};
    if (Status status = between_pieces(); !status) return status;
  }
}

Status StreamedFile::hand_to_disk(std::uint64_t written) {
  // Every so often the system is asked to start putting the bytes on the
  // disk, and the job waits for the bytes it handed over the time before:
  // so no more than two steps are ever on their way, and the flush that
  // completes a large file waits for those alone rather than for all the
  // bytes a busy disk has not caught up with.
  constexpr std::uint64_t writeback_step = std::uint64_t(32) << 20;
  State& state = *state_;
  state.end += written;
  if (state.end - state.handed_over < writeback_step) return {};
  if (Status status = wait_for_disk(state.on_disk, state.handed_over); !status) return status;
  state.on_disk = state.handed_over;
  // A length of 0 would mean the whole rest of the file.
  ::sync_file_range(state.file->fd(), off_t(state.handed_over), off_t(state.end - state.handed_over),
                    SYNC_FILE_RANGE_WRITE);
  state.handed_over = state.end;
  return {};
}

// A piece at a time, with the call between them, so that a caller hears
// from the job however slowly a busy disk takes the bytes. Failures are the
// flush's to report.
Status StreamedFile::wait_for_disk(std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t at = from; at < to;) {
    const std::uint64_t piece = std::min(write_piece, to - at);
    ::sync_file_range(state_->file->fd(), off_t(at), off_t(piece),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    at += piece;
    if (at == to) return {};
    if (Status status = between_pieces(); !status) return status;
  }
  return {};
}

Status StreamedFile::between_pieces() { return between_pieces_ ? between_pieces_() : Status(); }

Status StreamedFile::write_object(std::uint32_t number, const Indirect& indirect) {
  State& state = *state_;
  state.scratch.clear();
  state.entries.push_back(XrefEntry{number, indirect.generation, state.end});
  // A large stream's content goes out from the stream itself: copied into
  // the scratch, a picture's would be held twice, and kept there after.
  constexpr std::size_t copied_whole = std::size_t(1) << 16;
  const Stream* stream = indirect.object.as<Stream>();
  if (!stream || stream->data.size() < copied_whole) {
    if (Status status = append_object(state.scratch, number, indirect); !status) return status;
    return write_out(state.scratch);
  }
  if (Status status = append_stream_head(state.scratch, number, indirect.generation, stream->dict, stream->data.size());
      !status) {
    return status;
  }
  if (Status status = write_out(state.scratch); !status) return status;
  if (Status status = write_out(stream->data); !status) return status;
  return write_out(stream_tail);
}

Status StreamedFile::write_document_below(std::uint32_t number) {
  State& state = *state_;
  const auto& objects = state.document->objects();
  for (auto it = objects.lower_bound(state.next); it != objects.end() && it->first < number; ++it) {
    if (Status status = write_object(it->first, it->second); !status) return status;
  }
  state.next = std::max(state.next, number);
  return {};
}

Status StreamedFile::add(std::uint32_t number, Object object) {
  if (Status status = write_document_below(number); !status) return status;
  if (Status status = write_object(number, Indirect{0, std::move(object)}); !status) return status;
  state_->next = number + 1;
  state_->highest = number;
  return {};
}

namespace {

// How a copy failed, and whether it was the reading of the source.
struct CopyFailure {
  int error = 0;  // the system's error number; 0 for a source that ended early
  bool reading = false;
};

// Copies `size` bytes of one open file, from `start` on, to where the other
// stands: inside the kernel where the system can, else, and where the
// kernel's copy fails, through a buffer, whose reads and writes tell which
// file failed.
std::optional<CopyFailure> copy_bytes(int from, std::uint64_t start, int to, std::uint64_t size) {
  const std::uint64_t end = start + size;
  off_t at = off_t(start);
  while (std::uint64_t(at) < end) {
    const ssize_t n = ::copy_file_range(from, &at, to, nullptr, std::size_t(end - std::uint64_t(at)), 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0) return CopyFailure{0, true};
    break;
  }
  std::vector<char> buffer(std::size_t(1) << 18);
  for (std::uint64_t done = std::uint64_t(at); done < end;) {
    const ssize_t n = ::pread(from, buffer.data(), std::min<std::uint64_t>(buffer.size(), end - done), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return CopyFailure{n < 0 ? errno : 0, true};
    for (ssize_t out = 0; out < n;) {
      const ssize_t w = ::write(to, buffer.data() + out, std::size_t(n - out));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return CopyFailure{w < 0 ? errno : EIO, false};
      out += w;
    }
    done += std::uint64_t(n);
  }
  return std::nullopt;
}

}  // namespace

Status StreamedFile::add_copy(std::uint32_t number, const Dict& dict, const files::ReadFile& content,
                              const ContentFailure& content_failure) {
  State& state = *state_;
  if (Status status = write_document_below(number); !status) return status;
  state.scratch.clear();
  state.entries.push_back(XrefEntry{number, 0, state.end});
  if (Status status = append_stream_head(state.scratch, number, 0, dict, content.size()); !status) return status;
  if (Status status = write_out(state.scratch); !status) return status;
  if (Status status = copy_out(content, content_failure); !status) return status;
  if (Status status = write_out(stream_tail); !status) return status;
  state.next = number + 1;
  state.highest = number;
  return {};
}

// After each piece the source must be as it was opened: one cut short ends
// early, but one rewritten in place, longer or at its size, does not, and
// its pieces would be partly those of each file.
Status StreamedFile::copy_out(const files::ReadFile& from, const ContentFailure& content_failure) {
  State& state = *state_;
  const std::uint64_t size = from.size();
  for (std::uint64_t at = 0;;) {
    const std::uint64_t piece = std::min(write_piece, size - at);
    if (const auto failed = copy_bytes(from.fd(), at, state.file->fd(), piece)) {
      if (!failed->reading) return Error::io(state.path, failed->error);
      return content_failure(failed->error != 0 ? std::optional(failed->error) : std::nullopt);
    }
    if (!files::unchanged(from)) return content_failure(std::nullopt);
    if (Status status = hand_to_disk(piece); !status) return status;
    at += piece;
    if (at == size) return {};
    if (Status status = between_pieces(); !status) return status;
  }
}

// The folder, and the temporary file with it, may have been removed while
// the pages were drawn, which a whole-file write would not have met: the
// place is found again, its folder made again, and the pages are copied
// there from the file still open, as a whole-file write begun now would find
// things.
Status StreamedFile::recover_removed() {
  State& state = *state_;
  struct stat info {};
  if (::fstat(state.file->fd(), &info) != 0) return Error::io(state.path, errno);
  if (info.st_nlink > 0) return {};
  Result<files::Place> place = files::place_of(state.path, files::Naming::what_stands_there, true);
  if (!place) return std::move(place).error();
  const int old = ::open(("/proc/self/fd/" + std::to_string(state.file->fd())).c_str(), O_RDONLY | O_CLOEXEC);
  if (old < 0) return Error::io(state.path, ENOENT);
  auto fresh = std::make_unique<files::Temporary>();
  int error = fresh->create(place->folder, temporary_prefix, place->name);
  if (error == 0) {
    if (const auto failed = copy_bytes(old, 0, fresh->fd(), state.end)) error = failed->error != 0 ? failed->error : EIO;
  }
  ::close(old);
  if (error != 0) return Error::io(state.path, error);
  state.file = std::move(fresh);
  state.place = std::move(*place);
  return {};
}

Result<std::uint64_t> StreamedFile::finish(const WriteProgress& progress) {
  constexpr std::size_t piece = 65536;
  State& state = *state_;
  if (Status status = write_document_below(std::numeric_limits<std::uint32_t>::max()); !status) {
    return std::move(status).error();
  }
  if (Status status = recover_removed(); !status) return std::move(status).error();
  std::string& tail = state.scratch;
  tail.clear();
  const auto& objects = state.document->objects();
  const std::uint32_t highest = std::max(objects.empty() ? 0 : objects.rbegin()->first, state.highest);
  if (Status status = append_ending(tail, state.entries, state.document->trailer, highest, state.end); !status) {
    return std::move(status).error();
  }
  const std::uint64_t total = state.end + tail.size();
  const std::uint64_t streamed = state.end - state.head.size();
  ProgressWriter writer(state.file->fd(), state.path, progress, total, streamed);
  if (Status status = writer.write_all(tail); !status) return std::move(status).error();
  if (::lseek(state.file->fd(), 0, SEEK_SET) < 0) return Error::io(state.path, errno);
  // In pieces, so that the reports come while the bytes go out.
  for (std::string_view rest = state.head; !rest.empty(); rest.remove_prefix(std::min(rest.size(), piece))) {
    if (Status status = writer.write_all(rest.substr(0, piece)); !status) return std::move(status).error();
  }
  // Only what the disk still lacks is left for the flush that completes the
  // file, which cannot be waited for in pieces.
  if (Status status = wait_for_disk(0, total); !status) return std::move(status).error();
  if (int error = state.file->sync(); error != 0) return Error::io(state.path, error);
  // Taken while it is open: once in place it is known by its path alone.
  const std::optional<files::FileId> written = files::open_file_id(state.file->fd());
  if (Status status = put_in_place(*state.file, state.path, state.place, state.check); !status) {
    state.file.reset();  // refused: the temporary goes at once, not when the file is dropped
    return std::move(status).error();
  }
  state.written = written;
  return total;
}

std::optional<files::FileId> StreamedFile::written_file() const {
  return state_ ? state_->written : std::nullopt;
}

}  // namespace corvane::pdf
