/*
 * Checks InputQueue, which splits the events pushed between frames into batches for the toolkit,
 * which reads a frame's keys, characters and pointer state together. A key that types nothing
 * changes once per batch, while typed text goes whole with its keys. A click, key or wheel turn
 * whose effect depends on what came before waits for a later batch. deliver applies a batch to an
 * ImGuiIO, with a Pointer carrying the pointer's state from batch to batch. take_shortcut removes
 * a shortcut's presses, and layout_key reads a key by the character its layout prints.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "gui/platform/input.hpp"

namespace corvane::platform {
namespace {

// Key events carry the key, the modifier bits and whether it is a press.
InputEvent down(int key, int mods = 0) { return KeyEvent{key, mods, true}; }
InputEvent up(int key, int mods = 0) { return KeyEvent{key, mods, false}; }
InputEvent typed(char32_t c) { return CharEvent{c}; }
// Only x is compared, so every move keeps y at 0.
InputEvent to(float x) { return MouseMove{x, 0}; }
// A MouseMove left at its defaults, which describe and mouse_frames read as the pointer outside
// the window.
InputEvent away() { return MouseMove{}; }
InputEvent press(int button = 0) { return MouseButton{button, true}; }
InputEvent release(int button = 0) { return MouseButton{button, false}; }
InputEvent wheel(float dy) { return MouseWheel{dy}; }

std::string key_name(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL: return "Ctrl";
    case GLFW_KEY_RIGHT_CONTROL: return "RCtrl";
    case GLFW_KEY_LEFT_SHIFT: return "Shift";
    case GLFW_KEY_BACKSPACE: return "BS";
    case GLFW_KEY_ENTER: return "Enter";
    case GLFW_KEY_LEFT: return "Left";
    case GLFW_KEY_TAB: return "Tab";
    // GLFW's letter keys equal their uppercase ASCII codes, so 'A' prints as A.
    default: return std::string(1, static_cast<char>(key));  // letters: GLFW uses ASCII
  }
}

// "+A" a press, "-A" a release, "'a'" a character; the pointer: "@5" a move
// to x 5 ("@away" out of the window), "down" and "up" the primary button,
// "down1" and "up1" the secondary, "wheel" a turn; events joined by spaces.
std::string describe(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& event : events) {
    if (!text.empty()) text += ' ';
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      text += key->press ? '+' : '-';
      text += key_name(key->key);
    } else if (const auto* typed = std::get_if<CharEvent>(&event)) {
      text += '\'';
      // Only ASCII characters print readably; the cases pass nothing else through describe.
      text += static_cast<char>(typed->codepoint);
      text += '\'';
    } else if (const auto* move = std::get_if<MouseMove>(&event)) {
      text += '@';
      text += move->x == MouseMove::away ? "away" : std::to_string(int(move->x));
    } else if (const auto* button = std::get_if<MouseButton>(&event)) {
      text += button->down ? "down" : "up";
      if (button->button != 0) text += std::to_string(button->button);
    } else {
      text += "wheel";
    }
  }
  return text;
}

std::vector<std::string> shares(const std::vector<InputEvent>& pushed) {
  InputQueue queue;
  for (const InputEvent& event : pushed) queue.push(event);
  std::vector<std::string> frames;
  // The guard caps the list at 100 batches, so a queue that never empties fails the comparison
  // instead of looping.
  for (int guard = 0; !queue.empty() && guard < 100; ++guard) frames.push_back(describe(queue.next_frame()));
  return frames;
}

TEST(InputQueue, HandsTheToolkitOneKeyChangePerKeyAndFrame) {
  struct Case {
    const char* what;
    std::vector<InputEvent> pushed;
    std::vector<std::string> frames;
  };
  // Keys that type nothing get one change per frame, while keys carrying typed characters go with
  // them in one frame. Traced for "Backspace then Enter": Backspace's press fills the first frame.
  // Its release opens the second, and Enter's press, a different key, joins it. Enter's release is
  // Enter's second change and waits for a third frame.
  const Case cases[] = {
      {"a press and its release", {down('A'), up('A')}, {"+A", "-A"}},
      {"two presses", {down('A'), down('B')}, {"+A", "+B"}},
      {"typed text goes whole, in order, with its keys",
       {down('A'), typed('a'), up('A'), down('B'), typed('b'), up('B'), down('A'), typed('a'), up('A')},
       {"+A 'a' -A +B 'b' -B +A 'a' -A"}},
      {"Shift only chooses the character",
       {down(GLFW_KEY_LEFT_SHIFT), down('A', ModShift), typed('A'), up('A', ModShift), up(GLFW_KEY_LEFT_SHIFT),
        down('B'), typed('b'), up('B'), down(GLFW_KEY_LEFT_SHIFT), down('C', ModShift), typed('C')},
       {"+Shift +A 'A' -A -Shift +B 'b' -B +Shift +C 'C'"}},
      {"a key that types nothing waits for the next frame, characters after it for the one after",
       {down('A'), typed('a'), up('A'), down(GLFW_KEY_BACKSPACE), up(GLFW_KEY_BACKSPACE), down('B'), typed('b'),
        up('B'), down(GLFW_KEY_LEFT), up(GLFW_KEY_LEFT), down('C'), typed('c')},
       {"+A 'a' -A", "+BS", "-BS +B 'b' -B", "+Left", "-Left +C 'c'"}},
      {"a modifier key pressed after typing waits", {typed('a'), down(GLFW_KEY_LEFT_CONTROL), down('S', ModCtrl)},
       {"'a'", "+Ctrl +S"}},
      {"a shortcut is no typing, even with a character behind it", {down('A', ModCtrl), typed('a'), typed('b')},
       {"+A 'a' 'b'"}},
      {"a shortcut right after typing comes after the typed character",
       {down('A'), typed('a'), down(GLFW_KEY_LEFT_CONTROL), down('S', ModCtrl)},
       {"+A 'a'", "+Ctrl +S"}},
      {"a shortcut's modifier comes with the press",
       {down(GLFW_KEY_LEFT_CONTROL), down('Z', ModCtrl), up('Z', ModCtrl), up(GLFW_KEY_LEFT_CONTROL, ModCtrl)},
       {"+Ctrl +Z", "-Z -Ctrl"}},
      {"one key tapped twice",
       {down(GLFW_KEY_BACKSPACE), up(GLFW_KEY_BACKSPACE), down(GLFW_KEY_BACKSPACE), up(GLFW_KEY_BACKSPACE)},
       {"+BS", "-BS", "+BS", "-BS"}},
      {"Backspace then Enter", {down(GLFW_KEY_BACKSPACE), up(GLFW_KEY_BACKSPACE), down(GLFW_KEY_ENTER), up(GLFW_KEY_ENTER)},
       {"+BS", "-BS +Enter", "-Enter"}},
      {"a modifier tapped alone", {down(GLFW_KEY_LEFT_SHIFT), up(GLFW_KEY_LEFT_SHIFT)}, {"+Shift", "-Shift"}},
      {"characters alone in one frame", {typed('x'), typed('y'), typed('z')}, {"'x' 'y' 'z'"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shares(c.pushed), c.frames) << c.what;
}

// The toolkit reads the keys, the characters and the pointer of a frame
// together and acts on them in the order it draws its widgets: what happened
// one after the other goes in frames one after the other.
TEST(InputQueue, KeysAndThePointerReachTheToolkitInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<InputEvent> pushed;
    std::vector<std::string> frames;
  };
  // Traced for "a turn in a drag": the move to 5 goes with the press. The move to 6 and the turn
  // share the next frame, so the wheel turns at 6. The move to 9 comes after the turn and waits.
  // The release then ends the drag at 9 in a frame of its own.
  const Case cases[] = {
      {"a click right behind Tab waits for the frame after Tab's, in which the next field takes the keyboard",
       {down(GLFW_KEY_TAB), to(5), press(), up(GLFW_KEY_TAB), release()}, {"+Tab", "@5", "down", "-Tab up"}},
      {"a click after Tab's release", {down(GLFW_KEY_TAB), up(GLFW_KEY_TAB), to(5), press(), release()},
       {"+Tab", "-Tab @5", "down", "up"}},
      {"a click after typing comes in the frame after the typed text",
       {down('A'), typed('a'), up('A'), to(5), press(), release()}, {"+A 'a' -A @5", "down", "up"}},
      {"typing after a click waits for the click's end", {to(5), press(), release(), down('A'), typed('a'), up('A')},
       {"@5 down", "up", "+A 'a' -A"}},
      {"Shift+click: Shift held at the press and at the release",
       {down(GLFW_KEY_LEFT_SHIFT), to(5), press(), release(), up(GLFW_KEY_LEFT_SHIFT, ModShift)},
       {"+Shift @5 down", "up", "-Shift"}},
      {"the wheel turned before Ctrl's press is read without it, the turn after with it",
       {wheel(1), down(GLFW_KEY_LEFT_CONTROL), wheel(1)}, {"wheel", "+Ctrl wheel"}},
      {"the wheel turns where the pointer was, the move after it in the next frame", {to(5), wheel(1), to(9)},
       {"@5 wheel", "@9"}},
      {"moves before a turn go with it, moves after it wait", {to(5), to(6), wheel(1), to(9), to(10)},
       {"@5 @6 wheel", "@9 @10"}},
      {"turns one after the other add up, a move between them parts them",
       {to(5), wheel(1), wheel(1), to(9), wheel(1)}, {"@5 wheel wheel", "@9 wheel"}},
      {"Ctrl+wheel moved on at once zooms where it turned, Ctrl still held",
       {down(GLFW_KEY_LEFT_CONTROL), to(5), wheel(1), to(9), up(GLFW_KEY_LEFT_CONTROL, ModCtrl)},
       {"+Ctrl @5 wheel", "@9 -Ctrl"}},
      {"a key after a turn waits for the next frame", {to(5), wheel(1), down('A'), typed('a'), up('A')},
       {"@5 wheel", "+A 'a' -A"}},
      {"a click after a turn comes after it", {to(5), wheel(1), press(), release()}, {"@5 wheel", "down", "up"}},
      {"a turn right after a press comes in the next frame, the move after it in the one after",
       {to(5), press(), wheel(1), to(9), release()}, {"@5 down", "wheel", "@9", "up"}},
      {"a turn in a drag, the drag moving on", {to(5), press(), to(6), wheel(1), to(9), release()},
       {"@5 down", "@6 wheel", "@9", "up"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shares(c.pushed), c.frames) << c.what;
}

TEST(InputQueue, ShortcutsTakePressesWithTheirModifiers) {
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    // take_shortcut takes every press of the key that has all required modifiers and none of the
    // forbidden ones, and returns whether it took any; releases, other keys and characters stay.
    int required, forbidden;
    bool taken;
    std::string left;
  };
  // Ctrl's own press is no press of Z, so it stays in the first case; Alt is neither required nor
  // forbidden in the second.
  const Case cases[] = {
      {"Ctrl+Z", {down(GLFW_KEY_LEFT_CONTROL), down('Z', ModCtrl)}, ModCtrl, 0, true, "+Ctrl"},
      {"other modifiers do not matter", {down('Z', ModCtrl | ModAlt)}, ModCtrl, 0, true, ""},
      {"a forbidden modifier", {down('Z', ModCtrl | ModShift)}, ModCtrl, ModShift, false, "+Z"},
      {"all required modifiers", {down('Z', ModCtrl | ModShift)}, ModCtrl | ModShift, 0, true, ""},
      {"a required modifier missing", {down('Z', ModShift)}, ModCtrl, 0, false, "+Z"},
      {"releases stay", {up('Z', ModCtrl)}, ModCtrl, 0, false, "-Z"},
      {"another key stays", {down('Y', ModCtrl)}, ModCtrl, 0, false, "+Y"},
      {"every press goes, characters stay", {down('Z', ModCtrl), typed('z'), down('Z', ModCtrl)}, ModCtrl, 0, true, "'z'"},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> events = c.events;
    EXPECT_EQ(take_shortcut(events, 'Z', c.required, c.forbidden), c.taken) << c.what;
    EXPECT_EQ(describe(events), c.left) << c.what;
  }
}

TEST(InputQueue, DeliverSetsKeysModifiersAndCharacters) {
  ImGuiIO io;
  Pointer pointer;
  // KeysDown is indexed by the GLFW key code, here 'Z'.
  deliver(io, {down(GLFW_KEY_LEFT_CONTROL), down('Z', ModCtrl)}, pointer);
  EXPECT_TRUE(io.KeysDown['Z']);
  EXPECT_TRUE(io.KeyCtrl);

  // X11 gives a modifier's release with the modifier still in `mods`.
  deliver(io, {up('Z', ModCtrl), up(GLFW_KEY_LEFT_CONTROL, ModCtrl)}, pointer);
  EXPECT_FALSE(io.KeysDown['Z']);
  // Ctrl is off although its release carried ModCtrl, so the release of the modifier key decides
  // over the mods it carries.
  EXPECT_FALSE(io.KeyCtrl);

  // One side released while the other is held keeps the modifier.
  deliver(io, {down(GLFW_KEY_LEFT_CONTROL), down(GLFW_KEY_RIGHT_CONTROL, ModCtrl),
               up(GLFW_KEY_LEFT_CONTROL, ModCtrl)}, pointer);
  EXPECT_TRUE(io.KeyCtrl);
  deliver(io, {up(GLFW_KEY_RIGHT_CONTROL, ModCtrl)}, pointer);
  EXPECT_FALSE(io.KeyCtrl);

  // A modifier pressed before the window had focus shows in a key's mods.
  deliver(io, {down('A', ModShift)}, pointer);
  // No Shift key press came, so the Shift state is read from the A press's mods, and the release
  // with no mods clears it.
  EXPECT_TRUE(io.KeyShift);
  deliver(io, {up('A', 0)}, pointer);
  EXPECT_FALSE(io.KeyShift);

  // The key codes -1 and 100000 lie outside KeysDown. Only the two characters reach the toolkit's
  // queue, with U+2212 kept as 0x2212.
  deliver(io, {typed('a'), typed(U'\u2212'), down(-1), down(100000)}, pointer);
  ASSERT_EQ(io.InputQueueCharacters.Size, 2);
  EXPECT_EQ(io.InputQueueCharacters[0], 'a');
  EXPECT_EQ(io.InputQueueCharacters[1], 0x2212);
}

// What the toolkit sees in each frame: the pointer's x ("away" when it is
// outside), then "+" or "-" for each of the first two buttons, and the wheel
// when it turned.
std::vector<std::string> mouse_frames(const std::vector<InputEvent>& pushed) {
  InputQueue queue;
  for (const InputEvent& event : pushed) queue.push(event);
  std::vector<std::string> frames;
  ImGuiIO io;
  Pointer pointer;
  for (int guard = 0; !queue.empty() && guard < 100; ++guard) {
    // Zeroed before each batch, as the toolkit does between frames, so the reading is this batch's
    // turns alone: wheel(1) and wheel(2) in one batch read 3.
    io.MouseWheel = 0;
    deliver(io, queue.next_frame(), pointer);
    // A MousePos equal to MouseMove::away shows as "away"; before any move the pointer is away, as
    // the press() and release() case shows.
    std::string seen = io.MousePos.x == MouseMove::away ? "away" : std::to_string(int(io.MousePos.x));
    seen += io.MouseDown[0] ? " +" : " -";
    seen += io.MouseDown[1] ? "+" : "-";
    if (io.MouseWheel != 0) seen += " wheel " + std::to_string(int(io.MouseWheel));
    frames.push_back(seen);
  }
  return frames;
}

TEST(InputQueue, HandsTheToolkitPressesAndReleasesWhereTheyHappened) {
  struct Case {
    const char* what;
    std::vector<InputEvent> pushed;
    std::vector<std::string> frames;
  };
  // Traced for "a quick drag": the moves to 228 and 268 go with the press, so it lands at 268. The
  // moves to 334 and 400 fill the next frame with the button still down, and the release gets a
  // third frame at 400. The presses and releases of button 7 leave a single frame at 6 with no
  // button down.
  const Case cases[] = {
      {"moves alone go together", {to(1), to(2), to(3)}, {"3 --"}},
      {"a press goes with the moves before it", {to(268), press()}, {"268 +-"}},
      {"a quick drag: the press where it happened, then the moves, then the release",
       {to(228), to(268), press(), to(334), to(400), release()}, {"268 +-", "400 +-", "400 --"}},
      {"a click: press and release in two frames", {to(5), press(), release()}, {"5 +-", "5 --"}},
      {"a release goes where it happened, the moves after it in the next frame", {press(), release(), to(9)},
       {"away +-", "away --", "9 --"}},
      {"a drag let go and moved on at once ends where it was let go",
       {to(30), press(), to(50), to(130), release(), to(250)}, {"30 +-", "130 +-", "130 --", "250 --"}},
      {"a drag let go and out of the window at once ends where it was let go",
       {to(30), press(), to(130), release(), away()}, {"30 +-", "130 +-", "130 --", "away --"}},
      {"another button's press waits for its own frame", {to(5), press(), press(1), release(1), release()},
       {"5 +-", "5 ++", "5 +-", "5 --"}},
      {"the wheel goes with the moves", {to(5), wheel(1), wheel(2)}, {"5 -- wheel 3"}},
      {"the wheel turns where it was turned, the pointer moving on at once", {to(5), wheel(1), to(9), wheel(2)},
       {"5 -- wheel 1", "9 -- wheel 2"}},
      {"the wheel turned in a drag", {to(5), press(), to(6), wheel(1), to(9), release()},
       {"5 +-", "6 +- wheel 1", "9 +-", "9 --"}},
      {"leaving the window", {to(5), away()}, {"away --"}},
      {"a button the toolkit has no place for is let go", {to(5), press(7), release(7), to(6)}, {"6 --"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mouse_frames(c.pushed), c.frames) << c.what;
}

// Shortcuts read the character the layout prints on a key, not its US place.
TEST(LayoutKey, ReadsTheCharacterOnTheKey) {
  struct Case {
    int key;  // where the key sits on a US keyboard
    std::string_view character;
    int read_as;
  };
  const Case cases[] = {
      {GLFW_KEY_Z, "z", GLFW_KEY_Z},                 // US
      {GLFW_KEY_Y, "z", GLFW_KEY_Z},                 // German: Z where US has Y
      {GLFW_KEY_Z, "y", GLFW_KEY_Y},                 // German: Y where US has Z
      {GLFW_KEY_W, "z", GLFW_KEY_Z},                 // French: Z where US has W
      {GLFW_KEY_Q, "a", GLFW_KEY_A},                 // French
      {GLFW_KEY_RIGHT_BRACKET, "+", GLFW_KEY_KP_ADD},  // German "+" key
      {GLFW_KEY_SLASH, "-", GLFW_KEY_MINUS},         // German "-" key
      {GLFW_KEY_6, "-", GLFW_KEY_MINUS},             // French "-" on the digit row
      {GLFW_KEY_EQUAL, "=", GLFW_KEY_EQUAL},
      {GLFW_KEY_KP_ADD, "+", GLFW_KEY_KP_ADD},
      {GLFW_KEY_0, "\u00e0", GLFW_KEY_0},           // French digit row: the digit is shifted
      {GLFW_KEY_Z, "\u044f", GLFW_KEY_Z},           // Russian: the Latin place is kept
      {GLFW_KEY_MINUS, "\u00df", GLFW_KEY_UNKNOWN}, // German "ß" in the US minus place
      {GLFW_KEY_EQUAL, ")", GLFW_KEY_UNKNOWN},
      {GLFW_KEY_ESCAPE, "", GLFW_KEY_ESCAPE},        // no character: as it is
      {GLFW_KEY_LEFT_CONTROL, "", GLFW_KEY_LEFT_CONTROL},
  };
  for (const auto& c : cases) EXPECT_EQ(layout_key(c.key, c.character), c.read_as) << c.key << " " << c.character;
}

}  // namespace
}  // namespace corvane::platform
