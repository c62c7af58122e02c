// How long a test may wait for work that must end. A bound only ends a hang:
// each is given as it holds in a release build and stretched by this build's
// pace, so that a sanitizer build or a busy two-core machine, slower but not
// hung, never runs into it.
//
// The build's pace comes from tests/cmake/pace.cmake. CORVANE_TEST_PACE (a
// factor, e.g. 3) raises it further for a machine slower than those it was
// measured on. With CORVANE_TEST_WAIT_LOG naming a file, every wait that ends
// appends a line to it: its seconds, its bound and what it waited for, so that
// a run shows the longest wait each build needed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef CORVANE_BUILD_PACE
#define CORVANE_BUILD_PACE 1
#endif
#ifndef CORVANE_BUILD_HEAVY_PACE
#define CORVANE_BUILD_HEAVY_PACE 1
#endif

namespace corvane {

// The factor CORVANE_TEST_PACE gives: a number above 1, else 1, so that a
// typo or a wish for less time never shortens a bound.
inline double pace_from(const char* raised) {
  if (!raised) return 1.0;
  char* end = nullptr;
  const double factor = std::strtod(raised, &end);
  return end != raised && *end == '\0' && factor > 1 && std::isfinite(factor) ? factor : 1.0;
}

// How much slower than the machines the paces were measured on this one is.
inline double machine_pace() {
  static const double pace = pace_from(std::getenv("CORVANE_TEST_PACE"));
  return pace;
}

inline std::chrono::seconds stretched(std::chrono::seconds release_bound, double build_pace,
                                      double machine = machine_pace()) {
  return std::chrono::seconds(
      static_cast<long long>(std::ceil(double(release_bound.count()) * build_pace * machine)));
}

// A bound that holds in a release build, stretched for this build and machine.
inline std::chrono::seconds paced(std::chrono::seconds release_bound) {
  return stretched(release_bound, CORVANE_BUILD_PACE);
}

// The same for work made heavy on purpose, which a sanitizer slows far more
// than the rest (tests/cmake/pace.cmake).
inline std::chrono::seconds paced_heavy(std::chrono::seconds release_bound) {
  return stretched(release_bound, CORVANE_BUILD_HEAVY_PACE);
}

// Appends one ended wait to the file CORVANE_TEST_WAIT_LOG names, if any.
inline void log_wait(std::string_view what, std::chrono::steady_clock::duration took, std::chrono::seconds bound) {
  static const char* const log = std::getenv("CORVANE_TEST_WAIT_LOG");
  if (!log || !*log) return;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
  if (std::FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "%.3f\t%lld\t%.*s\t%s\n", std::chrono::duration<double>(took).count(),
                 static_cast<long long>(bound.count()), static_cast<int>(what.size()), what.data(), name.c_str());
    std::fclose(file);
  }
}

}  // namespace corvane
