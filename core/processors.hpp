// The processors this process may keep busy: those its affinity lets it run
// on, and no more than its cgroups' CPU quota gives it time for. A process
// pinned to two processors of a large machine (taskset, a container's cpuset
// or quota, a CI runner) that started a thread for each of the machine's
// would have them wait for one another.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::processors {

// At least 1. Where the system tells neither affinity nor quota (macOS), the
// processors of the machine.
unsigned usable();

// The text of a file, or none when it cannot be read.
using ReadText = std::function<std::optional<std::string>(const std::string& path)>;

// The processors the CPU quota of the process's cgroup comes to, rounded up:
// the least quota stated for its cgroup or any cgroup above it, in the
// cgroup v2 hierarchy and under cgroup v1's `cpu` controller alike; none when
// none is stated. `mountinfo` and `cgroups` are the texts of
// /proc/self/mountinfo and /proc/self/cgroup; `read` reads the cgroups'
// files.
std::optional<unsigned> cgroup_quota(std::string_view mountinfo, std::string_view cgroups, const ReadText& read);

// The processors a cgroup v2 `cpu.max` ("150000 100000": 2) states, rounded
// up; none for "max" and for a text that states no quota.
std::optional<unsigned> quota_v2(std::string_view cpu_max);

// The same of cgroup v1's `cpu.cfs_quota_us` (-1: none) and
// `cpu.cfs_period_us`.
std::optional<unsigned> quota_v1(std::string_view quota_us, std::string_view period_us);

}  // namespace corvane::processors
