/*
 * Checks how many processors a job's threads default to. The quota parsers turn the cgroup v2
 * cpu.max line, or the v1 quota and period pair, into a processor count. cgroup_quota finds the
 * mounted hierarchies in the mountinfo text and the process's cgroups in the cgroup list, then
 * reads through a callback the quota of each cgroup from the process's own up to the top of its
 * mount, and takes the least. Feeding texts and a map of fake files lets those cases run on any
 * machine; only the last test pins a real thread, and only on Linux.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/job/workers.hpp"
#include "core/processors.hpp"

namespace corvane {
namespace {

// A quota is divided by its period and rounded up: 150000 over 100000 is 1.5, so 2, and 1 over
// 100000 still gives 1. Spaces around the fields and a missing newline are accepted. These give no
// limit: "max", a zero on either side, one field or three, a sign, a fraction, a stray letter, a
// number past what the parse holds, or an empty text. The largest unsigned 64-bit quota over a
// period of 1 comes out as 4294967295, the largest 32-bit unsigned value, not as no limit.
TEST(Processors, AQuotaIsTheProcessorsItGivesTimeForRoundedUp) {
  struct Case {
    std::string_view cpu_max;
    std::optional<unsigned> processors;
  };
  const Case v2[] = {
      {"max 100000\n", std::nullopt},
      {"150000 100000\n", 2},
      {"200000 100000", 2},
      {"50000 100000\n", 1},
      {"1 100000\n", 1},
      {"  800000   100000  \n", 8},
      {"0 100000\n", std::nullopt},
      {"100000 0\n", std::nullopt},
      {"100000\n", std::nullopt},
      {"max\n", std::nullopt},
      {"150000 100000 7\n", std::nullopt},
      {"-1 100000\n", std::nullopt},
      {"1.5 1\n", std::nullopt},
      {"x100 100000\n", std::nullopt},
      {"99999999999999999999999 100000\n", std::nullopt},
      {"18446744073709551615 1\n", 4294967295u},
      {"", std::nullopt},
  };
  for (const Case& c : v2) EXPECT_EQ(processors::quota_v2(c.cpu_max), c.processors) << c.cpu_max;

  struct V1 {
    std::string_view quota;
    std::string_view period;
    std::optional<unsigned> processors;
  };
  // Version 1 keeps the quota and the period in two files, and a quota of -1 means none. 25000
  // over 50000 is 0.5, which rounds up to 1. An empty period, or a quota followed by a second
  // number, gives no limit.
  const V1 v1[] = {
      {"-1\n", "100000\n", std::nullopt},
      {"150000\n", "100000\n", 2},
      {"300000\n", "100000\n", 3},
      {"25000\n", "50000\n", 1},
      {"0\n", "100000\n", std::nullopt},
      {"150000\n", "0\n", std::nullopt},
      {"150000\n", "\n", std::nullopt},
      {"abc\n", "100000\n", std::nullopt},
      {"150000 1\n", "100000\n", std::nullopt},
  };
  for (const V1& c : v1) {
    EXPECT_EQ(processors::quota_v1(c.quota, c.period), c.processors) << c.quota << " / " << c.period;
  }
}

// The quota of the process's cgroup or of any above it, where the hierarchy
// is mounted, with a container's cgroup at the top of its mount.
TEST(Processors, TheLeastQuotaOfTheProcessCgroupAndThoseAboveIt) {
  // One mountinfo line gives the mount and parent IDs, the device, the root of the hierarchy that
  // is mounted, the mount point and its options. After " - " come the filesystem type, the source
  // and the super options.
  const std::string v2_mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
  const std::string v1_mounts =
      "31 23 0:27 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
      "32 31 0:28 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
      "33 31 0:29 / /sys/fs/cgroup/cpuset rw,nosuid - cgroup cgroup rw,cpuset\n";
  // The mount's root is /docker/ab12, so the process's cgroup of that name is the mount point
  // itself, and its quota sits directly in /sys/fs/cgroup/cpu.
  const std::string v1_container =
      "32 31 0:28 /docker/ab12 /sys/fs/cgroup/cpu rw,nosuid - cgroup cgroup rw,cpu\n";
  // files maps a full path to its content; a path not in it reads as a file that cannot be read.
  struct Case {
    std::string_view what;
    std::string mountinfo;
    std::string cgroups;
    std::map<std::string, std::string> files;
    std::optional<unsigned> processors;
  };
  // In "the least of several", the result is 1 from a/b, though a/b/c allows 4. A top must match
  // whole leading components, so /sys is not above /system.slice and tem.slice is never read;
  // there, as with /other, the mount point's own 250000 over 100000, rounded up to 3, is what
  // counts. \040 in mountinfo is a space. A v1 quota of -1 in job defers to user.slice's 2. With
  // both versions present, 5 and 3 give 3.
  const Case cases[] = {
      {"v2, no quota anywhere", v2_mount, "0::/user.slice/job\n",
       {{"/sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
       std::nullopt},
      {"v2, the process's own cgroup", v2_mount, "0::/user.slice/job\n",
       {{"/sys/fs/cgroup/user.slice/job/cpu.max", "150000 100000\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
       2},
      {"v2, a cgroup above it", v2_mount, "0::/user.slice/job\n",
       {{"/sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "300000 100000\n"}},
       3},
      {"v2, the least of several", v2_mount, "0::/a/b/c\n",
       {{"/sys/fs/cgroup/a/b/c/cpu.max", "400000 100000\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
       1},
      {"v2, a container's cgroup namespace", v2_mount, "0::/\n",
       {{"/sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 2},
      {"v2, a container's cgroup at the top of its mount",
       "30 23 0:26 /system.slice/docker-ab12.scope /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
       "0::/system.slice/docker-ab12.scope\n", {{"/sys/fs/cgroup/cpu.max", "50000 100000\n"}}, 1},
      {"v2, a mount whose top is not above the cgroup",
       "30 23 0:26 /other /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", "0::/system.slice/x\n",
       {{"/sys/fs/cgroup/cpu.max", "250000 100000\n"}}, 3},
      {"v2, a name that only begins with the mount's top",
       "30 23 0:26 /sys /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", "0::/system.slice\n",
       {{"/sys/fs/cgroup/cpu.max", "250000 100000\n"}, {"/sys/fs/cgroup/tem.slice/cpu.max", "100000 100000\n"}},
       3},
      {"v2, a mount point with a space",
       "30 23 0:26 / /mnt/cg\\040roups rw - cgroup2 cgroup2 rw\n", "0::/job\n",
       {{"/mnt/cg roups/job/cpu.max", "150000 100000\n"}}, 2},
      {"v2, unreadable files", v2_mount, "0::/user.slice/job\n", {}, std::nullopt},
      {"v2, garbage", v2_mount, "0::/job\n", {{"/sys/fs/cgroup/job/cpu.max", "garbage\n"}}, std::nullopt},
      {"v1, the cpu controller beside cpuacct", v1_mounts,
       "4:cpuset:/\n3:cpu,cpuacct:/user.slice/job\n2:memory:/user.slice\n0::/\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/user.slice/job/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user.slice/job/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_quota_us", "150000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1, no quota", v1_mounts, "3:cpu,cpuacct:/user.slice\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"v1, a quota without its period", v1_mounts, "3:cpu,cpuacct:/job\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "150000\n"}}, std::nullopt},
      {"v1, a container's cgroup at the top of its mount", v1_container, "5:cpu:/docker/ab12\n",
       {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "400000\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       4},
      {"v1 cpuacct alone holds no quota",
       "33 31 0:29 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n", "2:cpuacct:/\n",
       {{"/sys/fs/cgroup/cpuacct/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuacct/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"v1 and v2 both: the least", v1_mounts + v2_mount, "3:cpu,cpuacct:/\n0::/job\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "500000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/job/cpu.max", "300000 100000\n"}},
       3},
      {"no cgroup mounted", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", "0::/job\n",
       {{"/sys/fs/cgroup/job/cpu.max", "100000 100000\n"}}, std::nullopt},
      {"garbage in both texts", "- - -\n\n1 2\n", "::\n:\nx\n", {}, std::nullopt},
      {"empty texts", "", "", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The callback stands in for reading a file and gives nullopt for any path the case does not
    // list.
    const processors::ReadText read = [&](const std::string& path) -> std::optional<std::string> {
      const auto found = c.files.find(path);
      if (found == c.files.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(processors::cgroup_quota(c.mountinfo, c.cgroups, read), c.processors) << c.what;
  }
}

#if defined(__linux__)

// The processors the calling thread may run on, in order.
std::vector<int> allowed_processors() {
  // Pid 0 asks for the calling thread's mask. A failed call gives an empty list, which the test
  // below turns into a skip.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<int> allowed;
  for (int p = 0; p < CPU_SETSIZE; ++p) {
    if (CPU_ISSET(p, &set)) allowed.push_back(p);
  }
  return allowed;
}

// A job's default threads are those of the processors it may run on: a
// thread pinned to some of the processors it was allowed (which harms
// nothing, and ends with the thread) counts those, and a quota the system
// states may only lower that. Asked for a number, the job takes it.
TEST(Processors, TheDefaultThreadsAreTheProcessorsTheProcessMayRunOn) {
  const std::vector<int> allowed = allowed_processors();
  if (allowed.size() < 2) GTEST_SKIP() << "the test may run on one processor only, which shows nothing";
  // Pins to the first allowed processor and then to the first two, so the count must follow the
  // pinning.
  for (const std::size_t pinned : {std::size_t(1), std::size_t(2)}) {
    std::optional<unsigned> usable;
    std::optional<unsigned> job_threads;
    std::optional<unsigned> asked;
    // The pinning runs on a thread of its own because sched_setaffinity with pid 0 changes only
    // the calling thread, so the test's thread and the tests after it keep their mask. If the
    // pinning fails, the lambda returns early, usable stays empty and the assertion below reports
    // it.
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t k = 0; k < pinned; ++k) CPU_SET(allowed[k], &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) return;
      usable = processors::usable();
      // 0 asks for the default count; 5 asks for five threads.
      job_threads = job::thread_count(0);
      asked = job::thread_count(5);
    }).join();
    ASSERT_TRUE(usable.has_value()) << "pinning a thread to " << pinned << " processors failed";
    EXPECT_GE(*usable, 1u) << pinned;
    // The count may lie anywhere between 1 and the pinned count, since a cgroup quota on the
    // machine may lower it.
    EXPECT_LE(*usable, pinned) << pinned;
    EXPECT_EQ(job_threads, usable) << pinned;
    EXPECT_EQ(asked, 5u) << pinned;
  }
}

#endif

}  // namespace
}  // namespace corvane
