// Where the tests find widgets: while a log is attached to the toolkit context
// (the headless host attaches one), widgets that note themselves record their
// rectangle under their label, last frame wins (the headless host empties
// the log as each frame begins). Without a log it costs a pointer test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

struct ItemRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
};

struct ItemLog {
  std::map<std::string, ItemRect, std::less<>> items;
  std::optional<ItemRect> find(std::string_view label) const;
};

// Records the toolkit's last item under `label` when a log is attached.
void note_item(std::string_view label);

// Attaches `log` to the current toolkit context (null detaches).
void attach_item_log(ItemLog* log);

}  // namespace corvane::platform
