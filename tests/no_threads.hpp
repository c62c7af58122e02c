// Tests of this program run again where the system will start no thread:
// the job and the writes then do their work on the calling thread alone,
// which a test run with threads never reaches.
#pragma once

#include <string>

namespace corvane::testing {

// Runs the test of this program named `test` ("Suite.Name") in a child
// process allowed one task, itself: it runs as a user of its own, whose
// tasks the system limits. Expects it to pass, and skips the calling test
// where root may not become another user, or this process is not root's.
void expect_pass_where_no_thread_starts(const std::string& test);

}  // namespace corvane::testing
