// How a Command or Option shortcut is written for the user: the ⌘ and ⌥ glyphs
// on macOS, "Ctrl+" and "Alt" elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace corvane::app {

#ifdef __APPLE__
inline constexpr std::string_view command_prefix = "\u2318";
inline constexpr std::string_view option_name = "\u2325";
#else
inline constexpr std::string_view command_prefix = "Ctrl+";
inline constexpr std::string_view option_name = "Alt";
#endif

// "⌘" or "Ctrl+" followed by the key.
inline std::string shortcut_text(std::string_view key) { return std::string(command_prefix) + std::string(key); }

}  // namespace corvane::app
