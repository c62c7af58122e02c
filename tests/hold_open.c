// Preloaded by a test into the editor or a render job's process: a file
// opened for reading whose path holds HOLD_OPEN_MATCH is held at its open(),
// after the file HOLD_OPEN_HELD is made, until the file HOLD_OPEN_RELEASE
// exists; the first HOLD_OPEN_AFTER such opens (none when it is not set) go
// through. The test so sees that the thread reading the file has got there,
// and keeps it there for as long as it needs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*open_fn)(const char*, int, ...);

static int real_open(const char* name, const char* path, int flags, mode_t mode) {
  const open_fn next = (open_fn)dlsym(RTLD_NEXT, name);
  return next(path, flags, mode);
}

static void hold(const char* path, int flags) {
  const char* match = getenv("HOLD_OPEN_MATCH");
  const char* held = getenv("HOLD_OPEN_HELD");
  const char* release = getenv("HOLD_OPEN_RELEASE");
  if (!match || !held || !release || !path || !strstr(path, match) || (flags & O_ACCMODE) != O_RDONLY) return;
  static int let_through = 0;
  const char* after = getenv("HOLD_OPEN_AFTER");
  if (after && __atomic_fetch_add(&let_through, 1, __ATOMIC_SEQ_CST) < atoi(after)) return;
  const int fd = real_open("open", held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  const struct timespec tick = {0, 10 * 1000 * 1000};
  while (access(release, F_OK) != 0) nanosleep(&tick, NULL);
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  hold(path, flags);
  return real_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  hold(path, flags);
  return real_open("open64", path, flags, mode);
}
