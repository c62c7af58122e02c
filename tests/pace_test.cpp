#include "tests/pace.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

using std::chrono::seconds;

// CORVANE_TEST_PACE multiplies a bound on top of the build's pace; anything
// that is not a number above 1 leaves it as the build made it.
TEST(Pace, AMachinePaceStretchesABoundAndNothingElseShortensIt) {
  struct Case {
    const char* raised;
    double build_pace;
    seconds bound;
  };
  const Case cases[] = {
      {nullptr, 1, seconds(10)}, {"3", 1, seconds(30)},    {"3", 10, seconds(300)}, {"1.5", 1, seconds(15)},
      {"1.05", 1, seconds(11)},  {"1", 4, seconds(40)},    {"0.5", 1, seconds(10)}, {"0.5", 10, seconds(100)},
      {"0", 1, seconds(10)},     {"-3", 1, seconds(10)},   {"", 1, seconds(10)},    {"fast", 1, seconds(10)},
      {"3x", 1, seconds(10)},    {"inf", 1, seconds(10)},  {"nan", 1, seconds(10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stretched(seconds(10), c.build_pace, pace_from(c.raised)), c.bound)
        << (c.raised ? c.raised : "unset") << " on a build pace of " << c.build_pace;
  }
}

}  // namespace
}  // namespace corvane
