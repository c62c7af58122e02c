// Reading input files whole, so that nothing is read lazily from a file the
// job may be about to replace.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"

namespace corvane::files {

// Every byte of the file; `Error::Io` when it cannot be opened or read.
Result<std::vector<std::uint8_t>> read_whole(const Path& path);

}  // namespace corvane::files
