// The test programs' start: the tests, or in a child process the one task
// its command line names (tests/child_process.hpp).
#include <gtest/gtest.h>

#include "tests/child_process.hpp"

int main(int argc, char** argv) {
  corvane::testing::run_child_task_if_named(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
