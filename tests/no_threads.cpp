/*
 * Runs one named test in a child process, as a user of its own allowed one task, so no thread can
 * start. The child first checks that a thread fails to start, then points TMPDIR at the folder it
 * was given and runs Google Test filtered to that test. The parent expects exit 0 and one passed
 * test.
 */
#include "tests/no_threads.hpp"

#include <errno.h>  // program_invocation_name
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/threads.hpp"
#include "tests/child_process.hpp"
#include "tests/pdf_support.hpp"

namespace corvane::testing {
namespace {

// The exit status of a child in which a thread started after all.
constexpr int a_thread_started = 79;

int tests_without_threads(const ChildArgs& args) {
  std::thread probe;
  // A zero return means the thread started, so the limit did not hold and the run would prove
  // nothing.
  if (threads::start(probe, [] {}) == 0) {
    probe.join();
    std::printf("a thread started under a limit of one task\n");
    return a_thread_started;
  }
  // The folders of its own that the tests make go in the one it was given.
  ::setenv("TMPDIR", args.at(1).c_str(), 1);
  std::string program = program_invocation_name;
  std::string filter = "--gtest_filter=" + args.at(0);
  // The trailing null ends argv as main's would; argc counts only the two strings.
  std::vector<char*> argv{program.data(), filter.data(), nullptr};
  int argc = 2;
  ::testing::InitGoogleTest(&argc, argv.data());
  const int failed = RUN_ALL_TESTS();
  std::fflush(stdout);
  return failed;
}

const ChildTask without_threads("tests-without-threads", tests_without_threads);

}  // namespace

void expect_pass_where_no_thread_starts(const std::string& test) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may run the tests as a user whose tasks it limits";
  const RunAs user = user_of_its_own();
  const ScratchDir folder;
  // The child runs as another user, so that user must own the folder to write its temporary files
  // in it.
  ASSERT_EQ(::chown(folder.path().c_str(), user.user, user.group), 0) << "the child's folder is not its user's";
  const ChildEnd ended = run_child(without_threads, {test, folder.path().string()}, {.as = user, .tasks = 1});
  if (ended.exited_with(could_not_become_user)) GTEST_SKIP() << "root may not become another user here";
  ASSERT_TRUE(ended.exited_with(0)) << ended.out;
  EXPECT_THAT(ended.out, ::testing::HasSubstr("[  PASSED  ] 1 test."));
}

}  // namespace corvane::testing
