#include "tests/child_process.hpp"

#include <errno.h>  // program_invocation_name
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>

namespace corvane::testing {
namespace {

// What a child's command line starts with: this flag, the task's name, whom
// it runs as and the tasks it may have.
constexpr std::string_view task_flag = "--child-task";

// The exit status of a child whose program could not be started, as a shell's.
constexpr int not_started = 127;

std::map<std::string, ChildTask::Body, std::less<>>& tasks() {
  static std::map<std::string, ChildTask::Body, std::less<>> registered;
  return registered;
}

// "user group member,member,..." or, for a child that runs as whoever starts it, "".
std::string run_as_word(const std::optional<RunAs>& as) {
  if (!as) return "";
  std::string word = std::to_string(as->user) + " " + std::to_string(as->group) + " ";
  for (const gid_t group : as->groups) word += std::to_string(group) + ",";
  return word;
}

std::optional<RunAs> read_run_as(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::istringstream in{std::string(word)};
  RunAs as{};
  std::string members;
  in >> as.user >> as.group >> members;
  std::istringstream listed(members);
  for (std::string member; std::getline(listed, member, ',');) as.groups.push_back(gid_t(std::stoul(member)));
  return as;
}

// The tasks a child may have, as a word: "" for no limit.
std::string tasks_word(const std::optional<unsigned>& tasks) { return tasks ? std::to_string(*tasks) : ""; }

// Sets the soft limit of the user's tasks to `tasks` (none: as it was before),
// under the hard limit.
bool limit_tasks(std::optional<rlim_t> tasks, const rlimit& before) {
  rlimit limit = before;
  if (tasks) limit.rlim_cur = *tasks;
  return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

bool become(const RunAs& as) {
  return ::setgroups(as.groups.size(), as.groups.data()) == 0 && ::setgid(as.group) == 0 && ::setuid(as.user) == 0;
}

}  // namespace

RunAs user_of_its_own() {
  const auto id = unsigned(2'000'000'000u + unsigned(::getpid()));
  return RunAs{uid_t(id), gid_t(id), {}};
}

ChildTask::ChildTask(std::string name, Body body) : name_(std::move(name)) {
  if (!tasks().emplace(name_, body).second) {
    std::fprintf(stderr, "two child tasks are named %s\n", name_.c_str());
    std::abort();
  }
}

bool ChildEnd::exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool ChildEnd::killed_by(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

Child::Child(const ChildTask& task, const ChildArgs& args, const ChildOptions& options) {
  std::vector<std::string> words{program_invocation_name, std::string(task_flag), task.name(), run_as_word(options.as),
                                 tasks_word(options.tasks)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  process_ = ::fork();
  if (process_ == 0) {
    // Plain system calls only, up to the program's start: the threads of
    // this process are not in the child, and a lock one of them held stays
    // held there.
    if (::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(not_started);
    for (const int fd : options.kept) {
      if (::fcntl(fd, F_SETFD, 0) != 0) ::_exit(not_started);
    }
    ::execv("/proc/self/exe", argv.data());
    ::_exit(not_started);
  }
  ::close(out[1]);
  out_ = out[0];
}

const ChildEnd& Child::finish() {
  if (ended_) return *ended_;
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
  ::close(out_);
  int status = -1;
  if (process_ > 0) ::waitpid(process_, &status, 0);
  return ended_.emplace(ChildEnd{process_, status, std::move(out)});
}

ChildEnd run_child(const ChildTask& task, const ChildArgs& args, const ChildOptions& options) {
  Child child(task, args, options);
  return child.finish();
}

void run_child_task_if_named(int argc, char** argv) {
  if (argc < 5 || argv[1] != task_flag) return;
  const auto found = tasks().find(std::string_view(argv[2]));
  if (found == tasks().end()) {
    std::fprintf(stderr, "no child task is named %s\n", argv[2]);
    std::exit(not_started);
  }
  const std::optional<RunAs> as = read_run_as(argv[3]);
  if (as && ::geteuid() == 0 && !become(*as)) std::exit(could_not_become_user);
  const bool limited = argv[4][0] != '\0';
  rlimit before{};
  if (limited && (::getrlimit(RLIMIT_NPROC, &before) != 0 || !limit_tasks(std::stoul(argv[4]), before))) {
    std::exit(could_not_limit_tasks);
  }
  const int status = found->second(ChildArgs(argv + 5, argv + argc));
  if (limited) limit_tasks(std::nullopt, before);
  std::exit(status);
}

}  // namespace corvane::testing
