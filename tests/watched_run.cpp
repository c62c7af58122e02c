/*
 * Runs a shell command in its own process group, with its standard output and error collected
 * through a pipe. It keeps reading until every writer has closed, until the answered predicate
 * accepts the output, or until the bound passes. In the last two cases, and on a poll error, the
 * whole group is killed. The shell is then reaped for its status, and log_wait receives the
 * elapsed time unless the run hit the bound.
 */
#include "tests/watched_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/pace.hpp"

extern char** environ;

namespace corvane::testing {
namespace {

// The shell running `command` in a process group of its own, writing to
// `out`; -1 where it cannot start. Spawned, not forked: the threads of this
// process are not copied.
pid_t spawn_shell(const std::string& command, int out) {
  // Both standard output and standard error are duplicated onto the pipe's write end.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Process group 0 makes the shell lead a group of its own, so kill(-pid) also reaches every
  // process it starts.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // argv needs non-const char pointers, so each argument is a writable copy.
  std::string shell = "sh", flag = "-c", text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  pid_t process = -1;
  const int error = ::posix_spawn(&process, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? process : -1;
}

}  // namespace

Watched run_watched(const std::string& command, std::chrono::seconds bound, const Answered& answered) {
  using Clock = std::chrono::steady_clock;
  // If the pipe or the spawn fails, the status stays -1 and the output stays empty.
  Watched watched{{-1, ""}};
  int out[2];
  // O_CLOEXEC keeps the pipe ends out of the child. The dup2 copies made for the child do not
  // inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return watched;
  const Clock::time_point start = Clock::now();
  const pid_t shell = spawn_shell(command, out[1]);
  ::close(out[1]);
  if (shell < 0) {
    ::close(out[0]);
    return watched;
  }
  bool cut_short = false;
  for (;;) {
    // Rounding up means a remaining fraction of a millisecond still polls for 1 ms rather than
    // timing out early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(start + bound - Clock::now());
    pollfd readable{out[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&readable, 1, int(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // A poll error other than EINTR ends the wait without setting bounded. Only a timeout sets
      // it.
      watched.bounded = ready == 0;
      cut_short = true;
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every process of the group that wrote has ended
    watched.run.output.append(buffer, std::size_t(n));
    if (answered && answered(watched.run.output)) {
      cut_short = true;
      break;
    }
  }
  // A negative pid sends the signal to the whole process group.
  if (cut_short) ::kill(-shell, SIGKILL);
  ::close(out[0]);
  ::waitpid(shell, &watched.run.status, 0);
  if (!watched.bounded) log_wait(command.substr(0, 200), Clock::now() - start, bound);
  return watched;
}

}  // namespace corvane::testing
