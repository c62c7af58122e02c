// How a Command or Option shortcut is written for the user: the ⌘ and ⌥ glyphs
// on macOS, "Ctrl+" and "Alt" elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace corvane::app {

#ifdef __APPLE__
inline constexpr std::string_view command_prefix = "\u2318";
inline constexpr std::string_view shift_prefix = "\u21e7";
inline constexpr std::string_view option_name = "\u2325";
inline constexpr std::string_view delete_key_name = "\u232b";
#else
inline constexpr std::string_view command_prefix = "Ctrl+";
inline constexpr std::string_view shift_prefix = "Shift+";
inline constexpr std::string_view option_name = "Alt";
inline constexpr std::string_view delete_key_name = "Delete";
#endif

// "⌘" or "Ctrl+" followed by the key.
inline std::string shortcut_text(std::string_view key) { return std::string(command_prefix) + std::string(key); }

// The same with Shift: "⇧⌘Z" on macOS, "Ctrl+Shift+Z" elsewhere.
inline std::string shift_shortcut_text(std::string_view key) {
#ifdef __APPLE__
  return std::string(shift_prefix) + shortcut_text(key);
#else
  return std::string(command_prefix) + std::string(shift_prefix) + std::string(key);
#endif
}

}  // namespace corvane::app
