// Writing a document to a file, whole or not at all, with progress reports.
#pragma once

#include <cstdint>
#include <functional>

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

}  // namespace corvane::pdf
