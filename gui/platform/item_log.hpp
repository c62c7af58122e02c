// Where the tests find widgets: while a log is attached to the toolkit context
// (the headless host attaches one), widgets that note themselves record their
// rectangle under their label, last frame wins (the headless host empties
// the log as each frame begins). Without a log it costs a pointer test.
// A test build that records drawn texts and lines (tests/gui/drawn_texts.cpp,
// drawn_lines.cpp) adds every text and line the frame draws to the log as well.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

struct ItemRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
};

// One text the frame drew: where its laid-out lines reach and the rectangle
// that clipped it, in screen points.
struct DrawnText {
  std::string text;
  ItemRect bounds;
  ItemRect clip;
  const void* draw_list = nullptr;  // the toolkit draw list that holds it
  bool scrolls = false;             // drawn under ScrollingTexts
};

// One line the frame drew, from `x0, y0` to `x1, y1` in screen points.
struct DrawnLine {
  ItemRect ends;
  unsigned colour = 0;              // RGBA as the toolkit packs it
  const void* draw_list = nullptr;  // the toolkit draw list that holds it
};

struct ItemLog {
  std::map<std::string, ItemRect, std::less<>> items;
  // The toolkit window each item was laid out in (an ImGuiWindow), under the
  // same label: a test tells a panel's items from those of its neighbours.
  std::map<std::string, const void*, std::less<>> windows;
  std::vector<DrawnText> texts;
  std::vector<DrawnLine> lines;
  bool scrolling = false;
  std::optional<ItemRect> find(std::string_view label) const;
};

// Texts drawn while one lives move within the area that clips them: the
// page's blocks and the rulers' numbers as the user pans the canvas, a text
// field's content as its caret moves. Its edges may cut them, which is no
// fault of the layout.
class ScrollingTexts {
public:
  ScrollingTexts();
  ~ScrollingTexts();
  ScrollingTexts(const ScrollingTexts&) = delete;
  ScrollingTexts& operator=(const ScrollingTexts&) = delete;

private:
  bool was_ = false;
};

// Records the toolkit's last item under `label` when a log is attached.
void note_item(std::string_view label);
// Records an area drawn without an item of its own.
void note_area(std::string_view label, const ItemRect& rect);

// Attaches `log` to the current toolkit context (null detaches).
void attach_item_log(ItemLog* log);

}  // namespace corvane::platform
