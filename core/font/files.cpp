#include "core/font/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::font {

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const Path& path) {
  // Opened without blocking, so that a pipe named like a font cannot stall the open.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return Error::io(path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return Error::io(path, errno);
  if (S_ISDIR(info.st_mode)) return Error::io(path, EISDIR);
  // Devices and pipes may never end.
  if (!S_ISREG(info.st_mode)) return Error::io(path, EINVAL);
  std::vector<std::uint8_t> data;
  data.reserve(std::size_t(info.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error::io(path, errno);
    if (got == 0) return data;
    data.insert(data.end(), buffer, buffer + got);
  }
}

}  // namespace corvane::font
