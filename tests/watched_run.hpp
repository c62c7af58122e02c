// A command run until its outcome is known: it has ended, or what it wrote
// holds its answer already, or it has hung past a bound.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "tests/pdf_support.hpp"

namespace corvane::testing {

// Whether the output so far holds the answer a test waits for.
using Answered = std::function<bool(std::string_view output)>;

struct Watched {
  Run run;             // its status as waitpid(2) gives it, and its standard output and error together
  bool bounded = false;  // ended at the bound: it hung
};

// Runs `command` by the shell in a process group of its own, reading what it
// writes, until it ends, until `answered` (where given) finds the answer in
// what it wrote, or until `bound` has passed: the group is then ended.
Watched run_watched(const std::string& command, std::chrono::seconds bound, const Answered& answered = {});

}  // namespace corvane::testing
