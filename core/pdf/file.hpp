// Writing a document to a file, whole or not at all, with progress reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// Called while a file's bytes go out, each time another 256 KiB have been
// written: the bytes written so far and the expected size of the file
// (`estimate_size`, which the count may exceed).
using WriteProgress = std::function<void(std::uint64_t written, std::uint64_t expected)>;

inline constexpr std::uint64_t progress_step = 262144;

// Refuses a file the writer must not replace, given the file that stands
// where a write's path leads, in the caller's words.
using TargetCheck = std::function<Status(const files::FileId& replaced)>;

// The error of a copy's content file, which is the caller's to name: given
// the system's error number of a read that failed, or none when the file
// ended before the size it was opened with or is found changed as it is
// copied (files::unchanged: it was cut short or rewritten meanwhile).
using ContentFailure = std::function<Error(std::optional<int> read_error)>;

// Writes the document to `path`, creating the missing folders above it. The
// bytes go to a new temporary file in the same folder, which replaces `path`
// only once it is complete and on disk; on any failure `path` is left as it
// was and the temporary file is removed. Gives the number of bytes written.
// A symbolic link at `path` is followed, and the file it leads to replaced in
// its own folder, so that the link stays; what is neither a regular file nor
// a new name is refused (files::replaceable_target), when the writing starts
// and again just before the file is put in place. The folder is held open
// from the start (files::place_of): the temporary is made, and renamed into
// place, in that folder, whatever links on the path are re-pointed meanwhile;
// a path that leads elsewhere by then may lead only to a new name. A
// replaced file's mode, owner and group go to the new one
// (files::Temporary::create). The temporaries that writes killed part-way
// left in that folder are removed first; those of writes under way, in any
// process, are left to them. A folder on the way that is none, or may not be
// written in, is named (files::write_refusal).
Result<std::uint64_t> write_file(const Document& document, const Path& path, const WriteProgress& progress = {});

// A file whose objects go to disk as they are made, so that a long document
// never stands whole in memory. The document holds the objects numbered
// below `first_streamed`, and may hold more above them; the objects given one
// by one come in ascending numbers from `first_streamed` on, each written at
// once, after the document's objects numbered below it that are not written
// yet. The bytes are those `write_file` writes for the document with every
// object given added to it. The objects below `first_streamed` are written
// last, in the room left for them at the start. Like `write_file`, it writes
// a temporary file beside the file `path` leads to, which it replaces only
// once complete, after looking again at what stands there; dropped
// unfinished, or refused then, it leaves nothing.
class StreamedFile {
public:
  // `between_pieces`, when set, is called while the file is made and
  // written, each time another write_piece bytes are, so that a caller can
  // report while many bytes go out; its failure ends the write and is its
  // answer. `head_memory`, when set, lends the file its memory for the
  // objects below `first_streamed` until the file is dropped: a job that
  // writes file after file then reuses the memory of a large template's
  // objects, where each file would touch fresh pages, which costs as much as
  // writing them.
  explicit StreamedFile(std::function<Status()> between_pieces = {}, std::string* head_memory = nullptr);
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;
  ~StreamedFile();

  // Creates the folders above `path` and the temporary file. Only the size
  // of the objects below `first_streamed` is known now; they are written last.
  // The file that stands where `path` leads is given to `check` now, before
  // anything is made, and again just before the file is put in place: a
  // refusal then leaves nothing behind.
  Status open(const Document& document, std::uint32_t first_streamed, const Path& path,
              const TargetCheck& check = {});
  // Writes an object under `number`, above every number written so far.
  Status add(std::uint32_t number, Object object);
  // Writes a stream object whose content is an open file's bytes, copied
  // into the file without being held. A failure of the content file is not
  // this file's: it fails with the error `content_failure` makes of it. So
  // does a content file changed since it was opened, checked once its last
  // byte is copied: the bytes copied could be partly those of each content.
  Status add_copy(std::uint32_t number, const Dict& dict, const files::ReadFile& content,
                  const ContentFailure& content_failure);
  // Writes the document's objects not written yet, the cross-reference table,
  // the trailer and the objects below `first_streamed`, with the reports of
  // `write_file` counting the bytes written before as written; then puts the
  // file in place. Gives the size of the file.
  Result<std::uint64_t> finish(const WriteProgress& progress = {});
  // The file put in place by `finish`, by which it is known whatever its
  // path leads to later; none before.
  std::optional<files::FileId> written_file() const;

  // The most bytes a write of an object hands the system at once, and the
  // bytes between two calls of `between_pieces`.
  static constexpr std::uint64_t write_piece = std::uint64_t(1) << 20;

private:
  Status write_out(std::string_view bytes);
  Status copy_out(const files::ReadFile& from, const ContentFailure& content_failure);
  Status hand_to_disk(std::uint64_t written);
  Status wait_for_disk(std::uint64_t from, std::uint64_t to);
  Status between_pieces();
  Status write_object(std::uint32_t number, const Indirect& indirect);
  Status write_document_below(std::uint32_t number);
  Status recover_removed();

  struct State;
  std::unique_ptr<State> state_;
  std::function<Status()> between_pieces_;
  std::string* head_memory_;
};

}  // namespace corvane::pdf
