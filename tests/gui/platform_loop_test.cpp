// The window loop's rule for the frames after something happened.
#include <gtest/gtest.h>

#include <vector>

#include "gui/platform/window.hpp"

namespace corvane::platform {
namespace {

// Frames drawn after a wake, given whether each frame drawn differed from the one before.
int frames_after_wake(const std::vector<bool>& changed) {
  Settling settling;
  settling.woke();
  int drawn = 0;
  for (bool last_changed = true; settling.another(last_changed); ++drawn) {
    last_changed = drawn < int(changed.size()) && changed[std::size_t(drawn)];
  }
  return drawn;
}

TEST(Settling, DrawsWhileFramesDifferWithinItsLimit) {
  struct Case {
    std::vector<bool> changed;
    int frames;
  };
  const Case cases[] = {
      {{}, Settling::settle},                                  // nothing changes: the settling frames only
      {{false, false}, Settling::settle},                      //
      {{true, true, false}, 3},                                // a window still sizing itself: one more
      {{true, true, true, true, false}, 5},                    //
      {std::vector<bool>(50, true), Settling::settle_limit},   // something that never settles stops
  };
  for (const Case& c : cases) EXPECT_EQ(frames_after_wake(c.changed), c.frames) << c.changed.size();
}

TEST(Settling, AWakeStartsAfresh) {
  Settling settling;
  settling.woke();
  while (settling.another(true)) {
  }
  EXPECT_FALSE(settling.another(true));
  settling.woke();
  EXPECT_TRUE(settling.another(false));
}

}  // namespace
}  // namespace corvane::platform
