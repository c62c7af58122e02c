// Temporaries as other writers leave them: held by a writer at work, or named
// for a process that has ended.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace corvane::testing {

// A process that has ended: its id is not in use until the system hands it
// out again, which it does only after going round all the others.
inline pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A file made and held as a writer holds its temporary while it writes: open
// and locked by a child process until this is dropped. What the file is
// named, a process id in it included, tells nothing of who holds it.
class HeldFile {
public:
  explicit HeldFile(const std::string& path) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      // Plain system calls only, up to its end: the child is a copy of this
      // process without its other threads, and a lock they held stays held.
      // Only the parent's end of the release is left open, so that the
      // parent's closing it, or ending, ends the wait below.
      ::close(release[1]);
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "h", 1) != 1) ::_exit(1);
      char ignored;
      // Returns when the parent closes its end, or ends.
      const ssize_t released = ::read(release[0], &ignored, 1);
      ::_exit(released == 0 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ignored;
    // A child that fails closes its end by ending: the read never hangs.
    held_ = child_ > 0 && ::read(ready[0], &ignored, 1) == 1;
    ::close(ready[0]);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (release_ >= 0) ::close(release_);
    int status = 0;
    if (child_ > 0) ::waitpid(child_, &status, 0);
  }

  // Whether the child holds the file.
  bool held() const { return held_; }

private:
  pid_t child_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace corvane::testing
