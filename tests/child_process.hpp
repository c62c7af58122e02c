// Parts of tests that run in a process of their own: this test program
// started afresh, which runs the one part and ends. A child that fork()
// alone makes is a copy of a process in which the tests before may have left
// threads running (a replaced file let go of on a thread of its own, say):
// a lock one of them held stays held in the child, and ThreadSanitizer
// refuses to start a thread there. A program started afresh has no thread
// but its own, whatever this process has.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

using ChildArgs = std::vector<std::string>;

// A part of a test that runs in a child process, registered under a name no
// other part of this program has. Its status ends the process; what it
// writes to its standard output the test reads.
class ChildTask {
public:
  using Body = int (*)(const ChildArgs& args);
  ChildTask(std::string name, Body body);
  const std::string& name() const { return name_; }

private:
  std::string name_;
};

// The exit status of a child that could not become the user asked for.
inline constexpr int could_not_become_user = 77;
// That of a child whose tasks could not be limited as asked.
inline constexpr int could_not_limit_tasks = 78;

// Whom a child run by root becomes before its task: a user, its group, and
// the groups it is a member of besides. A child of any other user runs as
// that user.
struct RunAs {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups;
};

// A user of this process's own, which no other process runs as: where a
// child becomes it, the limit of a user's tasks (RLIMIT_NPROC, which never
// binds root) counts the child's tasks alone.
RunAs user_of_its_own();

struct ChildOptions {
  std::optional<RunAs> as = std::nullopt;
  std::vector<int> kept = {};  // descriptors the child keeps open, under the same numbers
  // The tasks, threads among them, that the user the child runs as may have
  // at once while the task runs (RLIMIT_NPROC), where given; the process
  // itself is one. The limit is lifted as the task returns: the leak checker
  // of a sanitizer build looks at the process's end from a task of its own.
  std::optional<unsigned> tasks = std::nullopt;
};

// How a child process ended.
struct ChildEnd {
  pid_t process;
  int status;       // as waitpid(2) gives it
  std::string out;  // what it wrote to its standard output
  bool exited_with(int code) const;
  bool killed_by(int signal) const;
};

// A child process at work on a task, waited for when this goes.
class Child {
public:
  Child(const ChildTask& task, const ChildArgs& args, const ChildOptions& options = {});
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { finish(); }

  // Reads what the child writes until it ends, and waits for it.
  const ChildEnd& finish();

private:
  pid_t process_ = -1;
  int out_ = -1;
  std::optional<ChildEnd> ended_;
};

// Runs the task in a child process until it ends.
ChildEnd run_child(const ChildTask& task, const ChildArgs& args, const ChildOptions& options = {});

// Where the command line names a task (it does in a child), runs it and ends
// the process with its status; otherwise returns.
void run_child_task_if_named(int argc, char** argv);

}  // namespace corvane::testing
