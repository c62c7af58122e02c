// Reading input files whole, so that nothing is read lazily from a file the
// job may be about to replace, and writing files whole, so that no reader sees
// half of one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace corvane::files {

// Every byte of a regular file; `Error::Io` when it cannot be opened or read.
// A folder, pipe or device is refused: reading one may never end.
Result<std::vector<std::uint8_t>> read_whole(const Path& path);
Result<std::string> read_text(const Path& path);

// Creates or replaces the file with these bytes through a temporary file in
// its folder, flushed and renamed over it: a failure keeps the old file and
// leaves no temporary behind. A replaced file keeps its permissions. A
// symbolic link is followed to its file, which is replaced in its own folder:
// the link, and every other link to that file, stays valid.
Status write_whole(const Path& target, std::string_view bytes);

}  // namespace corvane::files
