// Preloaded by a test into the editor or a render job's process, to hold a
// thread where it works on a file whose path holds HOLD_OPEN_MATCH: held
// after the file HOLD_OPEN_HELD is made, until the file HOLD_OPEN_RELEASE
// exists. The test so sees that the thread has got there, and keeps it there
// for as long as it needs (to change the file, say). HOLD_OPEN_AT says where:
//   unset    at the open() of a file opened for reading; the first
//            HOLD_OPEN_AFTER such opens (none when it is not set) go through
//   read:N   at a pread() of the file from byte N on
//   copy:N   at a copy_file_range() out of the file from byte N on
// With HOLD_OPEN_CREATED naming a file, the mode asked for each file made by
// open() or openat() whose path holds HOLD_OPEN_MATCH is added to it, a line
// of octal digits each, so that a test sees a file's mode at its making,
// before anything could change it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);
typedef ssize_t (*copy_fn)(int, off_t*, int, off_t*, size_t, unsigned int);

static int real_open(const char* name, const char* path, int flags, mode_t mode) {
  const open_fn next = (open_fn)dlsym(RTLD_NEXT, name);
  return next(path, flags, mode);
}

static int matches(const char* path) {
  const char* match = getenv("HOLD_OPEN_MATCH");
  return match && path && strstr(path, match);
}

// Makes the held file, then waits for the release.
static void wait_for_release(void) {
  const char* held = getenv("HOLD_OPEN_HELD");
  const char* release = getenv("HOLD_OPEN_RELEASE");
  if (!held || !release) return;
  const int fd = real_open("open", held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  const struct timespec tick = {0, 10 * 1000 * 1000};
  while (access(release, F_OK) != 0) nanosleep(&tick, NULL);
}

static void hold_open(const char* path, int flags) {
  if (getenv("HOLD_OPEN_AT") || !matches(path) || (flags & O_ACCMODE) != O_RDONLY) return;
  static int let_through = 0;
  const char* after = getenv("HOLD_OPEN_AFTER");
  if (after && __atomic_fetch_add(&let_through, 1, __ATOMIC_SEQ_CST) < atoi(after)) return;
  wait_for_release();
}

// Holds a read of `fd` at `offset` by the call `kind` ("read" or "copy").
static void hold_read(const char* kind, int fd, off_t offset) {
  const char* at = getenv("HOLD_OPEN_AT");
  const size_t length = strlen(kind);
  if (!at || strncmp(at, kind, length) != 0 || at[length] != ':' || offset < atoll(at + length + 1)) return;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t size = readlink(link, path, sizeof path - 1);
  if (size < 0) return;
  path[size] = '\0';
  if (matches(path)) wait_for_release();
}

static void note_created(const char* path, int flags, mode_t mode) {
  const char* log = getenv("HOLD_OPEN_CREATED");
  if (!log || !(flags & O_CREAT) || !matches(path)) return;
  const int fd = real_open("open", log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[32];
  const int size = snprintf(line, sizeof line, "%o\n", (unsigned)mode);
  if (write(fd, line, (size_t)size) != size) {
    // The test finds the line missing.
  }
  close(fd);
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  hold_open(path, flags);
  note_created(path, flags, mode);
  return real_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  hold_open(path, flags);
  note_created(path, flags, mode);
  return real_open("open64", path, flags, mode);
}

static int real_openat(const char* name, int folder, const char* path, int flags, mode_t mode) {
  const openat_fn next = (openat_fn)dlsym(RTLD_NEXT, name);
  return next(folder, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  note_created(path, flags, mode);
  return real_openat("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  note_created(path, flags, mode);
  return real_openat("openat64", folder, path, flags, mode);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  hold_read("read", fd, offset);
  return ((pread_fn)dlsym(RTLD_NEXT, "pread"))(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  hold_read("read", fd, offset);
  return ((pread_fn)dlsym(RTLD_NEXT, "pread64"))(fd, buffer, count, offset);
}

ssize_t copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset, size_t count, unsigned int flags) {
  hold_read("copy", from, from_offset ? *from_offset : lseek(from, 0, SEEK_CUR));
  return ((copy_fn)dlsym(RTLD_NEXT, "copy_file_range"))(from, from_offset, to, to_offset, count, flags);
}
