// Any bytes given to the project-file reader yield a project or an error. A
// project that was read is written, and the text reads back as the same
// project and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto project = corvane::Project::deserialize(text);
  if (!project) return 0;
  const auto written = project->serialize();
  if (!written) std::abort();
  const auto again = corvane::Project::deserialize(*written);
  if (!again || !(*again == *project)) std::abort();
  const auto rewritten = again->serialize();
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
