#include "core/processors.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>

#include <cerrno>
#include <memory>

#include "core/files.hpp"
#endif

namespace corvane::processors {

namespace {

// The words of a text between spaces, tabs and line breaks.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  constexpr std::string_view blanks = " \t\r\n";
  for (std::size_t at = text.find_first_not_of(blanks); at != std::string_view::npos;
       at = text.find_first_not_of(blanks, at)) {
    const std::size_t end = std::min(text.find_first_of(blanks, at), text.size());
    found.push_back(text.substr(at, end - at));
    at = end;
  }
  return found;
}

// The pieces of a text between `separator`s, empty ones too.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    found.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return found;
    at = end + 1;
  }
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A quota of `quota` per `period` in processors, rounded up; none for a
// quota or period of nothing.
std::optional<unsigned> processors_of(std::optional<std::uint64_t> quota, std::optional<std::uint64_t> period) {
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  const std::uint64_t whole = *quota / *period + (*quota % *period != 0 ? 1 : 0);
  return unsigned(std::min<std::uint64_t>(whole, std::numeric_limits<unsigned>::max()));
}

// A mount's path names with their octal escapes ("\040" for a space) undone.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool octal = text[i] == '\\' && i + 3 < text.size() &&
                       std::all_of(text.begin() + i + 1, text.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where a cgroup hierarchy is mounted, and which of its cgroups the mount
// shows at its top: a container's own cgroup, often, rather than the root.
struct Mount {
  std::string root;
  std::string point;
};

// The mount of the cgroup v2 hierarchy, or of the v1 hierarchy that holds the
// `cpu` controller, from /proc/self/mountinfo: "36 35 0:30 / /sys/fs/cgroup
// rw - cgroup2 cgroup2 rw".
std::optional<Mount> find_mount(std::string_view mountinfo, bool v2) {
  for (std::string_view line : pieces(mountinfo, '\n')) {
    const std::vector<std::string_view> fields = words(line);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const std::vector<std::string_view> options = pieces(dash[3], ',');
    const bool wanted = v2 ? type == "cgroup2"
                           : type == "cgroup" && std::find(options.begin(), options.end(), "cpu") != options.end();
    if (wanted) return Mount{unescaped(fields[3]), unescaped(fields[4])};
  }
  return std::nullopt;
}

// The process's cgroup in the v2 hierarchy, or under the v1 `cpu`
// controller, from /proc/self/cgroup: "0::/user.slice" or
// "4:cpu,cpuacct:/docker/1f2e".
std::optional<std::string_view> find_cgroup(std::string_view cgroups, bool v2) {
  for (std::string_view line : pieces(cgroups, '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::vector<std::string_view> controllers = pieces(line.substr(first + 1, second - first - 1), ',');
    const bool wanted = v2 ? id == "0" && controllers == std::vector<std::string_view>{""}
                           : std::find(controllers.begin(), controllers.end(), "cpu") != controllers.end();
    if (wanted) return line.substr(second + 1);
  }
  return std::nullopt;
}

// The folders of a cgroup and of each cgroup above it that the mount shows,
// the cgroup's own first. A mount whose top is not above the cgroup (a
// container's, without a cgroup namespace of its own) shows the container's
// cgroup at its top.
std::vector<std::string> cgroup_folders(const Mount& mount, std::string_view cgroup) {
  std::string_view below;
  if (mount.root == "/") {
    below = cgroup;
  } else if (cgroup.starts_with(mount.root) &&
             (cgroup.size() == mount.root.size() || cgroup[mount.root.size()] == '/')) {
    below = cgroup.substr(mount.root.size());
  }
  std::vector<std::string> folders;
  std::vector<std::string_view> names;
  for (std::string_view name : pieces(below, '/')) {
    if (!name.empty()) names.push_back(name);
  }
  for (std::size_t depth = names.size() + 1; depth-- > 0;) {
    std::string folder = mount.point;
    for (std::size_t k = 0; k < depth; ++k) (folder += '/') += names[k];
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::optional<unsigned> least(std::optional<unsigned> a, std::optional<unsigned> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

#if defined(__linux__)

// The processors the calling thread may run on: its affinity, however many
// processors the machine has.
std::optional<unsigned> affinity_count() {
  for (int processors = 1024; processors <= (1 << 22); processors *= 2) {
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(processors),
                                                               [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    if (sched_getaffinity(0, size, set.get()) == 0) return unsigned(CPU_COUNT_S(size, set.get()));
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// The files read here are small; a larger one is none of these.
std::optional<std::string> read_small(const std::string& path) {
  const auto too_large = [](const Path& p, std::uint64_t) { return Error::message(p); };
  Result<std::string> text = files::read_text(path, std::uint64_t(4) << 20, too_large);
  if (!text) return std::nullopt;
  return std::move(*text);
}

#endif

}  // namespace

std::optional<unsigned> quota_v2(std::string_view cpu_max) {
  const std::vector<std::string_view> values = words(cpu_max);
  if (values.size() != 2) return std::nullopt;
  return processors_of(number(values[0]), number(values[1]));
}

std::optional<unsigned> quota_v1(std::string_view quota_us, std::string_view period_us) {
  const std::vector<std::string_view> quota = words(quota_us);
  const std::vector<std::string_view> period = words(period_us);
  if (quota.size() != 1 || period.size() != 1) return std::nullopt;
  return processors_of(number(quota[0]), number(period[0]));
}

std::optional<unsigned> cgroup_quota(std::string_view mountinfo, std::string_view cgroups, const ReadText& read) {
  std::optional<unsigned> found;
  for (const bool v2 : {true, false}) {
    const std::optional<Mount> mount = find_mount(mountinfo, v2);
    const std::optional<std::string_view> cgroup = find_cgroup(cgroups, v2);
    if (!mount || !cgroup) continue;
    for (const std::string& folder : cgroup_folders(*mount, *cgroup)) {
      if (v2) {
        if (const std::optional<std::string> max = read(folder + "/cpu.max")) found = least(found, quota_v2(*max));
      } else {
        const std::optional<std::string> quota = read(folder + "/cpu.cfs_quota_us");
        const std::optional<std::string> period = read(folder + "/cpu.cfs_period_us");
        if (quota && period) found = least(found, quota_v1(*quota, *period));
      }
    }
  }
  return found;
}

unsigned usable() {
#if defined(__linux__)
  std::optional<unsigned> count = affinity_count();
  if (!count) count = std::thread::hardware_concurrency();
  const std::optional<std::string> mountinfo = read_small("/proc/self/mountinfo");
  const std::optional<std::string> cgroups = read_small("/proc/self/cgroup");
  if (mountinfo && cgroups) count = least(count, cgroup_quota(*mountinfo, *cgroups, read_small));
  return std::max(1u, *count);
#else
  return std::max(1u, std::thread::hardware_concurrency());
#endif
}

}  // namespace corvane::processors
