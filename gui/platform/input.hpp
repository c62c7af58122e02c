// The ordered queue of input events between the window system and the
// toolkit. Dear ImGui 1.86 reads state, not events: which keys and buttons
// are down and where the pointer is when a frame starts. Two presses, or a
// press and its release, in one frame are lost, and events of one frame act
// in the order the widgets are drawn, not the order they happened. So every
// event, keys, characters and the pointer's alike, is queued here in the
// order the window system gave it, and each frame takes a share of it cut so
// that the state the toolkit sees shows each event's effect in turn.
// Shortcuts are taken out of a frame's events before the toolkit sees them.
#pragma once

#include <imgui.h>

#include <cfloat>
#include <cstdint>
#include <deque>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::platform {

// Modifier bits, GLFW's values.
enum Mod : int { ModShift = 0x1, ModCtrl = 0x2, ModAlt = 0x4, ModSuper = 0x8 };

// The platform's command modifier: Command on macOS, Ctrl elsewhere.
#ifdef __APPLE__
inline constexpr int ModCommand = ModSuper;
#else
inline constexpr int ModCommand = ModCtrl;
#endif

// A key going down (a repeat counts as a press) or up. `key` is a GLFW key code.
struct KeyEvent {
  int key = 0;
  int mods = 0;
  bool press = true;
};
struct CharEvent {
  char32_t codepoint = 0;
};
// The pointer's events, in the coordinates the host hands the toolkit (the
// window's screen coordinates, which it turns into points once delivered).
// A move to `MouseMove::away` is the pointer leaving the window.
struct MouseMove {
  static constexpr float away = -FLT_MAX;
  float x = away, y = away;
};
struct MouseButton {
  int button = 0;  // the toolkit's numbering: 0 primary, 1 secondary, 2 middle
  bool down = true;
};
struct MouseWheel {
  float dy = 0;  // steps up
  float dx = 0;  // steps sideways
};
using InputEvent = std::variant<KeyEvent, CharEvent, MouseMove, MouseButton, MouseWheel>;

bool is_modifier_key(int key);

// The key code a press is read as: the GLFW code of the character that the
// keyboard layout puts on the key (`layout_character`, UTF-8, as
// glfwGetKeyName gives it; empty for a key without one), so that shortcuts and
// the text fields' Ctrl keys follow the letter on the key, not its place on a
// US keyboard. Letters, digits, "=", "-" and "+" (the keypad's plus code) are
// read so. A letter or digit key whose character is none of these (Cyrillic
// letters, the French digit row) keeps its own code, as a shortcut is still
// looked for there; any other key with such a character is read as no key
// (GLFW_KEY_UNKNOWN), so that the German "ß" in the US minus place does not zoom.
int layout_key(int key, std::string_view layout_character);

class InputQueue {
public:
  void push(InputEvent event) { queue_.push_back(event); }
  bool empty() const { return queue_.empty(); }

  // Moves the next frame's share of the queue out.
  //
  // Keys: typed text goes whole: characters, the presses that typed them and
  // their releases, with Shift and Alt, up to the first other key, however
  // many (text fields take every character of a frame, in order). Otherwise
  // the share holds events up to and including the first non-modifier key
  // press and the characters right after it, never a release of a key pressed
  // in the same share nor a press of a key released in it.
  //
  // The pointer: a share ends after a button's press or release, so that the
  // toolkit sees each where it happened and the moves after it in the next
  // frame; and before a release that follows a move, so that a drag sees
  // where the pointer went while the button was still down. A turn of the
  // wheel ends its share too, together with the turns right behind it, whose
  // steps add: the toolkit reads a turn where the pointer was as it turned,
  // and everything after it, a move above all, goes in the next frame.
  //
  // Between the two: a button's change never shares a frame with typed
  // characters or a key press before it, and waits one frame more after a
  // frame that pressed a key: the toolkit carries out some keys (Tab moving to
  // the next field) at the start of the next frame, and a click in that frame
  // would go to the field it left or be taken by the one it enters. A key
  // change after the wheel waits for the next frame with the rest, so that
  // the wheel is read with the modifiers held as it turned.
  std::vector<InputEvent> next_frame();

private:
  std::deque<InputEvent> queue_;
  bool key_pressed_ = false;  // the last share pressed a key
};

// The pointer as the toolkit was last handed it.
struct Pointer {
  ImVec2 position{MouseMove::away, MouseMove::away};
  bool down[IM_ARRAYSIZE(ImGuiIO::MouseDown)] = {};
};

// Removes every press of `key` whose modifiers include `required` and none of
// `forbidden` from a frame's events; true when there was one.
bool take_shortcut(std::vector<InputEvent>& events, int key, int required, int forbidden = 0);

// Hands a frame's remaining events to the toolkit: key state, modifiers,
// characters and the wheel; and the pointer's position and buttons after them,
// all of them every frame, as a backend that polls the window system
// overwrites them.
void deliver(ImGuiIO& io, const std::vector<InputEvent>& events, Pointer& pointer);

// The platform's command modifier is held (Command on macOS, Ctrl elsewhere).
bool command_held(const ImGuiIO& io);

// The toolkit's key map set to GLFW key codes, as the GLFW backend sets it,
// and its number fields set to start typing on a click without a drag. Both
// hosts call it, so that they speak the same codes and behave alike.
void configure_input(ImGuiIO& io);

}  // namespace corvane::platform
