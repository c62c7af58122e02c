// Running a test of this program in a process of its own, with hold_open
// (tests/hold_open.c) preloaded into it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/pace.hpp"
#include "tests/pdf_support.hpp"

namespace corvane::testing {

// Runs the test `test` of this program (a disabled one, which only this
// runs) with hold_open preloaded, in the environment `environment` ("NAME='value'
// ..."), bounded so as to end a hang only: its exit status and output.
inline Run run_preloaded(const std::string& environment, const std::string& test) {
  // The sanitizers' runtime would refuse to come after the preloaded module.
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  return run(environment + " ASAN_OPTIONS='" + (asan_options ? asan_options : "") +
             ":verify_asan_link_order=0' LD_PRELOAD='" HOLD_OPEN_LIBRARY "' timeout " +
             std::to_string(paced(std::chrono::seconds(60)).count()) + " '" + self +
             "' --gtest_also_run_disabled_tests --gtest_filter=" + test);
}

}  // namespace corvane::testing
