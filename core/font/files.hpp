// File access shared by the font module's parts.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"

namespace corvane::font {

// How deep the installed-font folders are walked: a folder's own files and
// two levels of subfolders (Debian keeps its fonts two folders down).
inline constexpr int scan_depth = 3;

// The whole file, or the system's error.
Result<std::vector<std::uint8_t>> read_file(const Path& path);

}  // namespace corvane::font
