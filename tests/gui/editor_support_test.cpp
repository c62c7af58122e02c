// The editor tests' own waits: one that cannot end fails at once, saying why,
// rather than waiting out its bound; one that waits out its bound says what
// it waited for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

#include "editor_support.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;

// One editor at a time: the interface's fonts are the last editor's made.
TEST(EditorSupport, AWaitThatCannotEndFailsAtOnceSayingWhy) {
  Editor editor;
  const struct {
    bool closed;  // the window closed before the wait
    std::function<::testing::AssertionResult()> wait;
    std::string_view message;
  } cases[] = {
      {false, [&] { return editor.click("no such item"); }, "cannot click \"no such item\": it is not on screen"},
      {false, [&] { return editor.frames_until("a row", [] { return false; }, std::chrono::seconds(0)); },
       "waited 0 s for a row"},
      {true, [&] { return editor.click("File"); }, "cannot click \"File\": the window is closed"},
      {true, [&] { return editor.settle(); }, "the window is closed: no frame brings the editor's workers"},
      {true, [&] { return editor.proof_settled(); }, "the window is closed: no frame brings the instance proof"},
      {true, [&] { return editor.data_read(); }, "the window is closed: no frame brings the data file's reading"},
      {true, [&] { return editor.settle_fonts(); }, "the window is closed: no frame brings the fonts"},
      {true, [&] { return editor.frames_until("a row", [] { return false; }); },
       "the window is closed: no frame brings a row"},
  };
  for (const auto& c : cases) {
    if (c.closed && !editor.host.closed()) {
      // Work only a frame would take up: a font asked for is built once a
      // frame starts its build, so the workers never finish.
      (void)editor.host.fonts().get(platform::proportional, 77);
      editor.host.close();
      editor.frame();
      ASSERT_TRUE(editor.host.closed());
    }
    const ::testing::AssertionResult result = c.wait();
    EXPECT_FALSE(result) << c.message;
    EXPECT_THAT(result.message(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace corvane
