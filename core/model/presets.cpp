/*
 * Turns the layout's sheet to match its orientation, and finds a named sheet size by a loosely
 * typed name.
 */
#include "core/model/settings.hpp"
#include "core/utf8.hpp"

#include <utility>

namespace corvane {

Size LayoutConfig::oriented_sheet() const {
  Size placed = sheet;
  // A square sheet is never turned; Landscape turns 612 by 792 into 792 by 612.
  const bool turn = orientation == Orientation::Portrait ? placed.width > placed.height : placed.height > placed.width;
  if (turn) std::swap(placed.width, placed.height);
  return placed;
}

namespace model {

std::optional<Size> sheet_preset(std::string_view name) {
  std::string key;
  // "A-4" and "a 4" both give the key "a4"; only ASCII capitals are lowered, and other bytes pass
  // through unchanged.
  for (char c : utf8::trim(name)) {
    if (c == '-' || c == '_' || c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  for (const SheetPreset& preset : sheet_presets) {
    if (preset.name == key) return preset.size;
  }
  return std::nullopt;
}

}  // namespace model

}  // namespace corvane
