// The ordered key and character queue between the window system and the
// toolkit. Dear ImGui 1.86 reads key state, not events: two presses, or a press
// and its release, in one frame are lost. Every event is queued here in order;
// typed characters go in the frame they arrive, however many; otherwise each
// frame takes at most one key press (with the modifier changes before it) and
// a release waits for the frame after its press.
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
using InputEvent = std::variant<KeyEvent, CharEvent>;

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
  void push(InputEvent event);
  bool empty() const { return queue_.empty(); }

  // Moves the next frame's share of the queue out. Typed text goes whole:
  // characters, the presses that typed them and their releases, with Shift
  // and Alt, up to the first other key, however many (text fields take every
  // character of a frame, in order). Otherwise the share holds events up to
  // and including the first non-modifier key press and the characters right
  // after it, never a release of a key pressed in the same share nor a press
  // of a key released in it (the toolkit sees only the state at the end of
  // the frame, so either pair would be lost).
  std::vector<InputEvent> next_frame();

private:
  void take_typed_text(std::vector<InputEvent>& share);
  bool typing_press_at_front() const;
  bool typing_event_at_front() const;

  std::deque<InputEvent> queue_;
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
  float dy = 0;
};
using MouseEvent = std::variant<MouseMove, MouseButton, MouseWheel>;

// The pointer's events in order between the window system and the toolkit,
// which reads only where the pointer is and which buttons are down when a
// frame starts. Read so, a press and the moves after it, arriving together,
// would press where the pointer ended up, and a release after moves would
// end a drag before it saw them. So a frame's share ends after a press (the
// press is seen where it happened, the moves after it in the next frame),
// before a release that follows a move (the drag sees where the pointer went
// while the button is still down) and before a second change of one button.
class MouseQueue {
public:
  void push(MouseEvent event) { queue_.push_back(event); }
  bool empty() const { return queue_.empty(); }

  // Takes the next frame's share and sets the toolkit's pointer position
  // and buttons to the state after it (all of them, every frame, as a
  // backend that polls the window system overwrites them); adds the wheel.
  void deliver(ImGuiIO& io);

private:
  std::deque<MouseEvent> queue_;
  ImVec2 position_{MouseMove::away, MouseMove::away};
  bool down_[IM_ARRAYSIZE(ImGuiIO::MouseDown)] = {};
};

// Removes every press of `key` whose modifiers include `required` and none of
// `forbidden` from a frame's events; true when there was one.
bool take_shortcut(std::vector<InputEvent>& events, int key, int required, int forbidden = 0);

// Hands a frame's remaining events to the toolkit: key state, modifiers and
// characters.
void deliver(ImGuiIO& io, const std::vector<InputEvent>& events);

// The platform's command modifier is held (Command on macOS, Ctrl elsewhere).
bool command_held(const ImGuiIO& io);

// The toolkit's key map set to GLFW key codes, as the GLFW backend sets it,
// and its number fields set to start typing on a click without a drag. Both
// hosts call it, so that they speak the same codes and behave alike.
void configure_input(ImGuiIO& io);

}  // namespace corvane::platform
