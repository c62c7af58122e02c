// Starting a thread the system may refuse. Where the tasks of a user or a
// cgroup are limited (RLIMIT_NPROC, pids.max), or memory for a stack runs
// out, std::thread and std::jthread say so only by throwing, which would end
// the process: these give the refusal as a value, for the caller to go on
// without the thread or to say so.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace corvane::threads {

// Starts `thread` running Thread(args...): 0, or the error number the system
// refused it with (EAGAIN at a limit of tasks), `thread` left as it was.
template <class Thread, class... Args>
[[nodiscard]] int start(Thread& thread, Args&&... args) {
  try {
    thread = Thread(std::forward<Args>(args)...);
    return 0;
  } catch (const std::system_error& refused) {
    return refused.code().value();
  }
}

// Starts body() on a thread of its own that nobody waits for: 0, or the
// error number the system refused it with. A refused body is destroyed
// without being called.
template <class Body>
[[nodiscard]] int start_detached(Body&& body) {
  std::thread thread;
  const int refused = start(thread, std::forward<Body>(body));
  if (refused == 0) thread.detach();
  return refused;
}

}  // namespace corvane::threads
