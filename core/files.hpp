// Reading input files whole, so that nothing is read lazily from a file the
// job may be about to replace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace corvane::files {

// Every byte of a regular file; `Error::Io` when it cannot be opened or read.
// A folder, pipe or device is refused: reading one may never end.
Result<std::vector<std::uint8_t>> read_whole(const Path& path);
Result<std::string> read_text(const Path& path);

}  // namespace corvane::files
