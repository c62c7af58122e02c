#include "gui/platform/input.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvane::platform {

namespace {

constexpr int key_count = sizeof(ImGuiIO::KeysDown) / sizeof(ImGuiIO::KeysDown[0]);

constexpr bool in_key_range(int key) { return key >= 0 && key < key_count; }

int modifier_bit(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_RIGHT_SHIFT: return ModShift;
    case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_RIGHT_CONTROL: return ModCtrl;
    case GLFW_KEY_LEFT_ALT: case GLFW_KEY_RIGHT_ALT: return ModAlt;
    case GLFW_KEY_LEFT_SUPER: case GLFW_KEY_RIGHT_SUPER: return ModSuper;
    default: return 0;
  }
}

// Both keys of a modifier, so that releasing one side keeps the bit while the
// other is held.
bool modifier_held(const ImGuiIO& io, int bit) {
  const auto down = [&](int key) { return io.KeysDown[key]; };
  switch (bit) {
    case ModShift: return down(GLFW_KEY_LEFT_SHIFT) || down(GLFW_KEY_RIGHT_SHIFT);
    case ModCtrl: return down(GLFW_KEY_LEFT_CONTROL) || down(GLFW_KEY_RIGHT_CONTROL);
    case ModAlt: return down(GLFW_KEY_LEFT_ALT) || down(GLFW_KEY_RIGHT_ALT);
    case ModSuper: return down(GLFW_KEY_LEFT_SUPER) || down(GLFW_KEY_RIGHT_SUPER);
    default: return false;
  }
}

int mods_of(const ImGuiIO& io) {
  return (io.KeyShift ? ModShift : 0) | (io.KeyCtrl ? ModCtrl : 0) | (io.KeyAlt ? ModAlt : 0) |
         (io.KeySuper ? ModSuper : 0);
}

void set_mods(ImGuiIO& io, int mods) {
  io.KeyShift = (mods & ModShift) != 0;
  io.KeyCtrl = (mods & ModCtrl) != 0;
  io.KeyAlt = (mods & ModAlt) != 0;
  io.KeySuper = (mods & ModSuper) != 0;
}

constexpr int button_count = IM_ARRAYSIZE(Pointer::down);

// A button the toolkit has a place for; others are let go.
bool toolkit_button(const MouseButton& button) { return button.button >= 0 && button.button < button_count; }

using Queue = std::deque<InputEvent>;

// A press that typed a character: no shortcut modifier held, its character
// right behind it. Text fields read the characters, not the key, so any
// number of such presses and their releases fit in one frame.
bool typing_press_at(const Queue& queue, std::size_t i) {
  const auto* key = std::get_if<KeyEvent>(&queue[i]);
  return key && key->press && !is_modifier_key(key->key) && (key->mods & (ModCtrl | ModAlt | ModSuper)) == 0 &&
         i + 1 < queue.size() && std::holds_alternative<CharEvent>(queue[i + 1]);
}

// Shift and Alt (AltGr) only choose which character a key types; Ctrl and
// the command key turn keys into shortcuts and make text fields ignore
// characters, so typed text is never handed over in the same frame as them.
bool typing_key_at(const Queue& queue, std::size_t i) {
  const auto& key = std::get<KeyEvent>(queue[i]);
  const int bit = modifier_bit(key.key);
  if (bit) return bit == ModShift || bit == ModAlt;
  return !key.press || typing_press_at(queue, i);
}

// The next frame's share: how many events from the front of the queue, and
// whether they press a key (not typing), which holds the buttons back for the
// frame after. Rules as InputQueue::next_frame tells them.
struct Share {
  std::size_t count = 0;
  bool pressed_key = false;
};

Share frame_share(const Queue& queue, bool after_key_press) {
  Share share;
  std::size_t& i = share.count;
  std::vector<int> pressed, released;
  const auto holds = [](const std::vector<int>& keys, int key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  // The characters a press typed come right after it and go in its frame:
  // left for the next share, they would reach a text field only after a
  // shortcut pressed next had acted, so a save right after typing would miss them.
  const auto take_characters = [&] {
    while (i < queue.size() && std::holds_alternative<CharEvent>(queue[i])) ++i;
  };
  bool typed = false;   // the share holds typed characters
  bool moved = false;   // the share moves the pointer
  bool wheeled = false;  // the share turns the wheel
  while (i < queue.size()) {
    const InputEvent& event = queue[i];
    if (std::holds_alternative<MouseWheel>(event)) {
      wheeled = true;
      ++i;
      continue;
    }
    // The toolkit acts on a frame's turns where the pointer is at its end,
    // with the modifiers held then: whatever came after a turn, a move above
    // all, waits for the next frame. Turns right behind it add their steps.
    if (wheeled) break;
    if (const auto* button = std::get_if<MouseButton>(&event)) {
      if (!toolkit_button(*button)) {
        ++i;
        continue;
      }
      if (after_key_press || typed || (!button->down && moved)) break;
      ++i;
      break;
    }
    if (std::holds_alternative<MouseMove>(event)) {
      moved = true;
      ++i;
      continue;
    }
    if (std::holds_alternative<CharEvent>(event)) {
      typed = true;
      ++i;
      continue;
    }
    if (typed) {
      // Typed text goes whole, in its own frame: a key that is no typing
      // (Backspace, an arrow, a shortcut) waits for the next one, so that it
      // acts after the characters typed before it and before those after it.
      if (!typing_key_at(queue, i)) break;
      ++i;
      continue;
    }
    if (typing_press_at(queue, i)) {
      ++i;
      take_characters();
      typed = true;
      continue;
    }
    // The toolkit sees only the state at the end of the frame, so a press and
    // release of one key in a share would be lost.
    const auto& key = std::get<KeyEvent>(event);
    if (key.press ? holds(released, key.key) : holds(pressed, key.key)) break;
    (key.press ? pressed : released).push_back(key.key);
    ++i;
    if (key.press && !is_modifier_key(key.key)) {
      take_characters();
      share.pressed_key = true;
      break;
    }
  }
  return share;
}

}  // namespace

bool is_modifier_key(int key) { return modifier_bit(key) != 0; }

int layout_key(int key, std::string_view layout_character) {
  if (layout_character.empty()) return key;
  if (layout_character.size() == 1) {
    const char c = layout_character[0];
    if (c >= 'a' && c <= 'z') return GLFW_KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return GLFW_KEY_A + (c - 'A');
    if (c >= '0' && c <= '9') return GLFW_KEY_0 + (c - '0');
    if (c == '=') return GLFW_KEY_EQUAL;
    if (c == '-') return GLFW_KEY_MINUS;
    if (c == '+') return GLFW_KEY_KP_ADD;
  }
  const bool letter_or_digit = (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9);
  return letter_or_digit ? key : GLFW_KEY_UNKNOWN;
}

std::vector<InputEvent> InputQueue::next_frame() {
  const Share share = frame_share(queue_, key_pressed_);
  key_pressed_ = share.pressed_key;
  const auto end = queue_.begin() + static_cast<std::ptrdiff_t>(share.count);
  std::vector<InputEvent> events(queue_.begin(), end);
  queue_.erase(queue_.begin(), end);
  return events;
}

bool take_shortcut(std::vector<InputEvent>& events, int key, int required, int forbidden) {
  const auto is_shortcut = [&](const InputEvent& event) {
    const auto* k = std::get_if<KeyEvent>(&event);
    return k && k->press && k->key == key && (k->mods & required) == required && (k->mods & forbidden) == 0;
  };
  const auto removed = std::remove_if(events.begin(), events.end(), is_shortcut);
  const bool found = removed != events.end();
  events.erase(removed, events.end());
  return found;
}

void deliver(ImGuiIO& io, const std::vector<InputEvent>& events, Pointer& pointer) {
  // The modifiers follow the keys' own events; an ordinary key's `mods` is the
  // window system's word for them and corrects a modifier pressed while the
  // window had no focus.
  int mods = mods_of(io);
  for (const InputEvent& event : events) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      if (in_key_range(key->key)) io.KeysDown[key->key] = key->press;
      if (const int bit = modifier_bit(key->key)) {
        mods = modifier_held(io, bit) ? (mods | bit) : (mods & ~bit);
      } else {
        mods = key->mods;
      }
    } else if (const auto* typed = std::get_if<CharEvent>(&event)) {
      io.AddInputCharacter(static_cast<unsigned>(typed->codepoint));
    } else if (const auto* move = std::get_if<MouseMove>(&event)) {
      pointer.position = ImVec2(move->x, move->y);
    } else if (const auto* button = std::get_if<MouseButton>(&event)) {
      if (toolkit_button(*button)) pointer.down[button->button] = button->down;
    } else {
      const auto& wheel = std::get<MouseWheel>(event);
      io.MouseWheel += wheel.dy;
      io.MouseWheelH += wheel.dx;
    }
  }
  set_mods(io, mods);
  io.MousePos = pointer.position;
  std::copy(std::begin(pointer.down), std::end(pointer.down), std::begin(io.MouseDown));
}

bool command_held(const ImGuiIO& io) { return ModCommand == ModSuper ? io.KeySuper : io.KeyCtrl; }

void configure_input(ImGuiIO& io) {
  // A click that does not move starts typing in a number field; without it
  // only a double click or Ctrl+click does, and a double click split over an
  // event-driven loop's frames is easily missed.
  io.ConfigDragClickToInputText = true;
  const std::pair<ImGuiKey_, int> keys[] = {
      {ImGuiKey_Tab, GLFW_KEY_TAB},
      {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
      {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
      {ImGuiKey_UpArrow, GLFW_KEY_UP},
      {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
      {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
      {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN},
      {ImGuiKey_Home, GLFW_KEY_HOME},
      {ImGuiKey_End, GLFW_KEY_END},
      {ImGuiKey_Insert, GLFW_KEY_INSERT},
      {ImGuiKey_Delete, GLFW_KEY_DELETE},
      {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
      {ImGuiKey_Space, GLFW_KEY_SPACE},
      {ImGuiKey_Enter, GLFW_KEY_ENTER},
      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
      {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
      {ImGuiKey_A, GLFW_KEY_A},
      {ImGuiKey_C, GLFW_KEY_C},
      {ImGuiKey_V, GLFW_KEY_V},
      {ImGuiKey_X, GLFW_KEY_X},
      {ImGuiKey_Y, GLFW_KEY_Y},
      {ImGuiKey_Z, GLFW_KEY_Z},
  };
  for (const auto& [imgui_key, glfw_key] : keys) io.KeyMap[imgui_key] = glfw_key;
}

}  // namespace corvane::platform
