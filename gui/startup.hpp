// What the process does before the window exists: the project named on the
// command line, the sweep of stale preview files and the window icon, which
// the program draws itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "gui/platform/window.hpp"

namespace corvane::main {

inline constexpr int icon_size = 256;

// The project file named on the command line, as the shell meant it: a
// relative path taken in the working directory. Opened by a relative path, the
// project's own paths would stay relative to where the editor was started and
// come to mean another folder once it is saved elsewhere. Left as given when
// the working directory is gone.
Path project_argument(std::string_view argument);

// Deletes the "proof-", "tokens-" and "sheet-" files and the writer's
// ".corvane-*.tmp" temporaries left in `folder` (by default
// "corvane-preview" in the temporary directory); every failure is ignored.
void sweep_preview_folder();
void sweep_preview_folder(const std::filesystem::path& folder);

// 256 × 256 straight-alpha RGBA pixels, row by row from the top.
std::vector<std::uint8_t> window_icon();

// A write past the file-size limit fails with its error (EFBIG) instead of
// killing the process with SIGXFSZ, so that it is reported as any full disk.
void ignore_file_size_signal();

// Every worker thread (proof, sheet preview, export, dialog, font list) is
// short-lived; with the C library's default, one that starts while another
// is still freeing gets an allocator arena of its own, which keeps its freed
// memory for good. Two arenas, the window's and one the workers share, keep
// a long session's resident memory flat. Call before any thread starts.
void limit_allocator_arenas();

// The editor's window: title and class "corvane", 1440 × 900, at least
// 980 × 640, the drawn icon.
platform::WindowOptions window_options();

}  // namespace corvane::main
