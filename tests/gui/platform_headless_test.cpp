/*
 * Drives HeadlessHost, which runs toolkit frames without a window. Tests queue clicks, keys,
 * characters and pointer moves, then run frames whose bodies draw and note items by label so click
 * can find them. Several bodies passed to frame or frames run in the order given within each
 * frame. This lets a shortcut handler act on the frame's events before the form sees them. The
 * tests also cover close requests, the cursor, repaint requests through a Waker, fonts built
 * between frames and named textures.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>

#include "editor_support.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"
#include "gui/platform/textures.hpp"

namespace corvane::platform {
namespace {

// A window with one button and one text field, each noted for the tests.
struct Form {
  int saves = 0;
  int enters = 0;
  char text[1024] = "";

  void draw(Host&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("form");
    if (ImGui::Button("Save")) ++saves;
    // Records the last item's rectangle under this label, which host.click and items().find look
    // up.
    note_item("Save");
    // With EnterReturnsTrue the call is true when Enter is pressed in the field, so enters counts
    // Enter presses.
    if (ImGui::InputText("##name", text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue)) ++enters;
    note_item("name");
    ImGui::End();
  }
  HeadlessHost::FrameFn body() {
    // The FrameFn captures this, so the form has to outlive every frame run with it.
    return [this](Host& host) { draw(host); };
  }
};

TEST(HeadlessHost, ClicksAnItemByTheLabelItNoted) {
  HeadlessHost host;
  Form form;
  EXPECT_FALSE(host.click("Save")) << "nothing drawn yet";
  host.frames(form.body());
  ASSERT_TRUE(host.items().find("Save"));
  ASSERT_TRUE(host.click("Save"));
  // The click is only queued; the button sees it in the frames run after.
  host.frames(form.body());
  EXPECT_EQ(form.saves, 1);
  EXPECT_FALSE(host.click("Load"));
}

TEST(HeadlessHost, KeysReachAFocusedTextFieldOneFrameAtATime) {
  HeadlessHost host;
  Form form;
  host.frames(form.body());
  ASSERT_TRUE(host.click("name"));
  host.type(U"abc");
  host.frames(form.body());
  EXPECT_STREQ(form.text, "abc");

  // Pushed together, as a fast typist or a loaded machine gives them.
  host.key(GLFW_KEY_BACKSPACE);
  host.key(GLFW_KEY_ENTER);
  host.frames(form.body());
  // Both keys took effect: one character gone and one Enter counted.
  EXPECT_STREQ(form.text, "ab");
  EXPECT_EQ(form.enters, 1);
}

// Focuses the form's text field in a new host.
struct TypingForm {
  HeadlessHost host;
  Form form;
  // The first frames draw the field so that it is noted. The click is then queued, and the second
  // frames let the field take the keyboard.
  TypingForm() {
    host.frames(form.body());
    EXPECT_TRUE(host.click("name"));
    host.frames(form.body());
  }
};

// A barcode scanner or an input method types hundreds of characters a
// second: a burst queued in one frame shows whole within two frames, in
// order, and keys that type nothing keep their place among the characters.
TEST(HeadlessHost, TypedBurstsReachTheTextFieldWholeAndInOrder) {
  {
    TypingForm typing;
    std::u32string burst;
    std::string expected;
    const std::string_view letters = "The quick brown fox, 0123456789. ";
    // 300 characters cycling through the 33 letters, about nine times over.
    for (int i = 0; i < 300; ++i) {
      burst += char32_t(letters[std::size_t(i) % letters.size()]);
      expected += letters[std::size_t(i) % letters.size()];
    }
    typing.host.type_keys(burst);
    typing.host.frame(typing.form.body());
    typing.host.frame(typing.form.body());
    EXPECT_EQ(std::string(typing.form.text), expected);
  }

  struct Case {
    const char* what;
    std::function<void(HeadlessHost&)> input;
    const char* text;
  };
  const Case cases[] = {
      {"Backspace between characters",
       [](HeadlessHost& host) {
         host.type_keys(U"abc");
         host.key(GLFW_KEY_BACKSPACE);
         host.type_keys(U"d");
       },
       "abd"},
      {"arrows between characters",
       [](HeadlessHost& host) {
         // The two Left presses put the cursor between a and b, and X makes aXbd. End moves to the
         // end, and Yz makes aXbdYz.
         host.type_keys(U"abd");
         host.key(GLFW_KEY_LEFT);
         host.key(GLFW_KEY_LEFT);
         host.type_keys(U"X");
         host.key(GLFW_KEY_END);
         host.type_keys(U"Yz");
       },
       "aXbdYz"},
  };
  for (const Case& c : cases) {
    TypingForm mixed;
    c.input(mixed.host);
    mixed.host.frames(mixed.form.body());
    EXPECT_STREQ(mixed.form.text, c.text) << c.what;
  }
}

TEST(HeadlessHost, ShortcutsTakenBeforeTheFrameNeverReachTheTextField) {
  HeadlessHost host;
  Form form;
  int undos = 0;
  // Runs before form.body in every frame. take_shortcut removes the Z press carrying the command
  // modifier from h.events(), so the text field never gets it.
  const auto take = [&](Host& h) {
    if (take_shortcut(h.events(), GLFW_KEY_Z, ModCommand)) ++undos;
  };
  host.frames(take, form.body());
  ASSERT_TRUE(host.click("name"));
  host.type(U"abc");
  host.frames(take, form.body());
  host.key(GLFW_KEY_Z, ModCommand);
  host.frames(take, form.body());
  EXPECT_EQ(undos, 1);
  EXPECT_STREQ(form.text, "abc") << "the field's own undo would have emptied it";
}

TEST(HeadlessHost, CloseRequestsCanBeCancelledInTheirFrame) {
  HeadlessHost host;
  int requests_seen = 0;
  const auto keep_open = [&](Host& h) {
    if (!h.close_requested()) return;
    ++requests_seen;
    h.cancel_close();
  };
  // The body cancels the request, so one frame sees it and the host stays open with
  // close_cancelled set.
  host.request_close();
  host.frames(keep_open);
  EXPECT_EQ(requests_seen, 1) << "a request lasts one frame";
  EXPECT_TRUE(host.close_cancelled());
  EXPECT_FALSE(host.closed());

  host.request_close();
  host.frame([](Host&) {});
  EXPECT_TRUE(host.closed()) << "a request nobody cancels closes";

  HeadlessHost other;
  int frames = 0;
  other.frames([&](Host& h) {
    ++frames;
    // Closing from inside a frame stops frames() before another frame runs.
    h.close();
  });
  EXPECT_TRUE(other.closed());
  EXPECT_EQ(frames, 1) << "no frame after close";
}

TEST(HeadlessHost, CursorIsTheApplicationsElseTheToolkits) {
  HeadlessHost host;
  Form form;
  host.frames(form.body());
  const ItemRect field = *host.items().find("name");
  // Over the text field the toolkit asks for the text cursor; a cursor set in the frame wins over
  // it.
  host.mouse_move(field.cx(), field.cy());
  host.frames(form.body());
  EXPECT_EQ(host.cursor(), Cursor::Text);
  host.frames([&](Host& h) {
    form.draw(h);
    h.set_cursor(Cursor::ResizeNWSE);
  });
  EXPECT_EQ(host.cursor(), Cursor::ResizeNWSE);
}

TEST(HeadlessHost, WakerCountsRequestsFromAnyCopy) {
  HeadlessHost host;
  const Waker waker = host.waker();
  waker.request_repaint();
  // A repaint request with a delay counts too, so the total is 2.
  host.request_repaint(std::chrono::seconds(3));
  EXPECT_EQ(host.repaint_requests(), 2);
  Waker().request_repaint();  // an empty waker does nothing
}

// Built on the font worker, they are swapped in at the start of the first
// frame after it is done.
TEST(HeadlessHost, FontsAskedForInAFrameAreThereOnceBuilt) {
  HeadlessHost host;
  float size = 0;
  const auto body = [&](Host& h) { size = h.fonts().get(proportional, 24) ? h.fonts().get(proportional, 24)->FontSize : 0; };
  // Two frames ask for size 24 before the test waits for the worker; the frame after the build
  // swaps the font in.
  host.frame(body);
  host.frame(body);
  ASSERT_TRUE(host.fonts().wait_built(patience));
  host.frame(body);
  EXPECT_EQ(size, 24);
}

TEST(HeadlessHost, TexturesAreReplacedUnderTheirName) {
  HeadlessHost host;
  const std::uint8_t pixels[2 * 2 * 4] = {};
  const TextureInfo first = host.textures().set("proof", 2, 2, pixels);
  EXPECT_NE(first.id, nullptr);
  const TextureInfo second = host.textures().set("proof", 1, 1, pixels);
  // Setting a name again makes a new texture with its own id, and get returns the latest.
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(host.textures().get("proof").id, second.id);
  EXPECT_EQ(host.textures().get("proof").width, 1);
  // A zero width gives no texture and empties the name.
  EXPECT_EQ(host.textures().set("proof", 0, 2, pixels).id, nullptr);
  EXPECT_EQ(host.textures().get("proof").id, nullptr) << "an empty picture leaves the name empty";
  host.textures().set("sheet", 2, 2, pixels);
  host.textures().remove("sheet");
  EXPECT_EQ(host.textures().get("sheet").id, nullptr);
}

}  // namespace
}  // namespace corvane::platform
