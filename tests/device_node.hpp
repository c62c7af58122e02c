// A device for the tests that point a write, a rename or a removal at one:
// should the refusal of devices break, what the test then replaces is a node
// of its own, not the machine's /dev/null, which every program on the
// machine writes into.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace corvane::testing {

struct DeviceNode {
  std::string path;     // empty when no device may be used
  std::string why_not;  // then, what a row that needs one says as it is skipped
};

// A character device of the null device's numbers (1, 3), made as `name` in
// `folder`, which must be the test's own, where this process may make one.
// Where it may not, /dev/null, but only when this process cannot replace it
// either (it may not write in /dev); otherwise none.
inline DeviceNode device_node(const std::filesystem::path& folder, std::string_view name = "null") {
  const std::string path = (folder / name).string();
  if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) return {path, ""};
  const std::string refused = std::strerror(errno);
  if (::access("/dev", W_OK) != 0) return {"/dev/null", ""};
  return {"", "no device of its own may be made here (" + refused + "), and this process could replace /dev/null"};
}

// Says that a row of a table was skipped, and why.
inline void skip_row(std::string_view row, std::string_view why) {
  std::cout << "[ ROW SKIPPED ] " << row << ": " << why << std::endl;
}

}  // namespace corvane::testing
