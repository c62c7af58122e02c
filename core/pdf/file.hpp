// Writing a document to a file, whole or not at all, with progress reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/error.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// Called while a file's bytes go out, each time another 256 KiB have been
// written: the bytes written so far and the expected size of the file
// (`estimate_size`, which the count may exceed).
using WriteProgress = std::function<void(std::uint64_t written, std::uint64_t expected)>;

inline constexpr std::uint64_t progress_step = 262144;

// Writes the document to `path`, creating the missing folders above it. The
// bytes go to a new temporary file in the same folder, which replaces `path`
// only once it is complete and on disk; on any failure `path` is left as it
// was and the temporary file is removed. Gives the number of bytes written.
Result<std::uint64_t> write_file(const Document& document, const Path& path, const WriteProgress& progress = {});

// A file whose pages go to disk as they are made, so that a long document
// never stands whole in memory. The document holds every object but the
// pages' own, whose numbers it leaves free: `first_page` on, two per page, its
// content stream and then its page dictionary. The bytes are those
// `write_file` writes for the document with the pages added: the objects
// numbered below the pages, then the pages, then the rest. Like `write_file`,
// it writes a temporary file beside `path` that replaces `path` only once
// complete; dropped unfinished, it leaves nothing.
class PagedFile {
public:
  PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;
  ~PagedFile();

  // Creates the folders above `path` and the temporary file. Only the size
  // of the objects before the pages is known now; they are written last.
  Status open(const Document& document, std::uint32_t first_page, const Path& path);
  // Writes the next page.
  Status add_page(Stream content, Dict page);
  // Writes the objects after the pages, the cross-reference table, the
  // trailer and the objects before the pages, with the reports of
  // `write_file` counting the pages' bytes as written; then puts the file in
  // place. Gives the size of the file.
  Result<std::uint64_t> finish(const WriteProgress& progress = {});

private:
  Status recover_removed();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvane::pdf
