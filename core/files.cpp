#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane::files {

namespace {

struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::vector<std::uint8_t>> read_whole(const Path& path) {
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return Error::io(path, errno);
  struct stat info {};
  const std::size_t expected = ::fstat(file.fd, &info) == 0 && info.st_size > 0 ? std::size_t(info.st_size) : 0;
  // One byte more than the file's size, so that the read that finds the end
  // needs no larger buffer.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(expected + 1, 4096));
  std::size_t size = 0;
  while (true) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t count = ::read(file.fd, bytes.data() + size, bytes.size() - size);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error::io(path, errno);
    }
    size += std::size_t(count);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace corvane::files
