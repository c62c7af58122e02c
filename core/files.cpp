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

template <class Bytes>
Result<Bytes> read_into(const Path& path) {
  // Opened without blocking, so that a pipe cannot stall the open.
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return Error::io(path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return Error::io(path, errno);
  if (S_ISDIR(info.st_mode)) return Error::io(path, EISDIR);
  if (!S_ISREG(info.st_mode)) return Error::io(path, EINVAL);
  // One byte more than the file's size, so that the read that finds the end
  // needs no larger buffer; a file that grows meanwhile is read to its end.
  Bytes bytes(std::max<std::size_t>(std::size_t(info.st_size) + 1, 4096), 0);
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

}  // namespace

Result<std::vector<std::uint8_t>> read_whole(const Path& path) { return read_into<std::vector<std::uint8_t>>(path); }

Result<std::string> read_text(const Path& path) { return read_into<std::string>(path); }

}  // namespace corvane::files
