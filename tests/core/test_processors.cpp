// The processors the engine counts on: the affinity mask, a control
// group's CPU quota (cgroup v1 and v2, as containers and job schedulers
// set them) and the machine's count of runnable tasks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "engine/processors.h"

namespace {

// The text has the form of the kernel's load-average line, and the number before the slash in the
// fourth field is returned. Zero runnable tasks is a valid answer. The result is -1 when fewer
// than four fields exist, the count is not digits, the slash is missing, the count is negative, or
// it does not fit in an int.
TEST(Processors, ReadsTheRunnableTasksOfTheMachine) {
    const struct {
        const char* text;
        int runnable;
    } cases[] = {
        {"0.84 1.21 0.98 2/150 24027\n", 2},
        {"12.00 9.50 7.25 37/1204 99", 37},
        {"  0.00  0.00  0.00 1/80 5", 1},
        {"0.00 0.00 0.00 0/80 5", 0},
        {"", -1},
        {"\n", -1},
        {"0.84 1.21", -1},
        {"0.84 1.21 0.98", -1},
        {"0.84 1.21 0.98 x/150 1", -1},
        {"0.84 1.21 0.98 2 150", -1},
        {"0.84 1.21 0.98 -2/150 1", -1},
        {"0.84 1.21 0.98 99999999999999999999/150 1", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(runnableTasks(c.text), c.runnable) << c.text;
}

// mountinfo lines as the kernel writes them.
const char* const kV2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
// A v1 layout: a tmpfs at the top with separate cgroup mounts for cpu,cpuacct and for cpuset. Only
// the mount whose options include cpu holds the quota files.
const char* const kV1Mounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "34 32 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";

// The limit is the quota divided by the period, rounded up, with the smallest result taken along
// the path from the group up to the root; 0 means no limit was found. For example, 150000 / 100000
// = 1.5 gives 2, and 5000 / 100000 gives 1. In the a/b case, 8 below and 3 above give 3. In the
// slurm case, job9 has -1 (none), and its parent's 100000 / 50000 gives 2. When a v1 cpu hierarchy
// is present, the v2 cpu.max beside it is not consulted, so the result there is 0. An escaped \040
// in a mount point is read as a space, and relative paths yield 0.
TEST(Processors, FindsTheCpuQuotaOfTheControlGroup) {
    const struct {
        const char* name;
        // Lines of the form hierarchy:controllers:path, where the 0:: line is the v2 group.
        std::string cgroups;
        // In a mountinfo line, the fourth field is the root of the mount inside the hierarchy and
        // the fifth is the mount point. The type follows the lone dash. When the mount root equals
        // the group path, as in the container case, the files are read at the mount point itself.
        std::string mountinfo;
        std::map<std::string, std::string> files;
        int limit;
    } cases[] = {
        {"v2 container with 2 processors", "0::/\n", kV2Mount,
         {{"/sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 2},
        {"v2 quota of one and a half, rounded up", "0::/job\n", kV2Mount,
         {{"/sys/fs/cgroup/job/cpu.max", "150000 100000\n"}}, 2},
        {"v2 quota under one processor", "0::/job\n", kV2Mount,
         {{"/sys/fs/cgroup/job/cpu.max", "5000 100000\n"}}, 1},
        {"v2 no quota", "0::/user.slice/session\n", kV2Mount,
         {{"/sys/fs/cgroup/user.slice/session/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
         0},
        {"v2 quota on a parent group caps its children", "0::/batch/job7\n", kV2Mount,
         {{"/sys/fs/cgroup/batch/job7/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/batch/cpu.max", "400000 100000\n"}},
         4},
        {"v2 the smallest quota on the way up", "0::/a/b\n", kV2Mount,
         {{"/sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"},
          {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
         3},
        {"v2 hierarchy not mounted", "0::/job\n",
         "33 32 0:30 / /proc rw - proc proc rw\n",
         {{"/sys/fs/cgroup/job/cpu.max", "100000 100000\n"}}, 0},
        {"v1 group mounted as the container's root",
         "5:cpuset:/docker/abc\n4:cpu,cpuacct:/docker/abc\n0::/\n",
         "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 group below the mounted root", "4:cpu,cpuacct:/slurm/job9\n0::/\n", kV1Mounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/slurm/job9/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/slurm/job9/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/slurm/cpu.cfs_quota_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/slurm/cpu.cfs_period_us", "50000\n"}},
         2},
        {"v1 no quota (this kind of machine)", "1:cpu:/\n0::/\n",
         "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n" + std::string(kV2Mount),
         {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         0},
        {"mount point with an escaped space", "0::/\n",
         "30 23 0:26 / /mnt/cg\\040two rw - cgroup2 cgroup2 rw\n",
         {{"/mnt/cg two/cpu.max", "100000 100000\n"}}, 1},
        {"unreadable quota text", "0::/\n", kV2Mount,
         {{"/sys/fs/cgroup/cpu.max", "lots 100000\n"}}, 0},
        {"zero period", "0::/\n", kV2Mount, {{"/sys/fs/cgroup/cpu.max", "100000 0\n"}}, 0},
        {"no control group", "", kV2Mount, {{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}}, 0},
        {"garbage", "::::\n\n:\n", "- - -\n-\n", {}, 0},
        {"paths without a slash", "0::x\n", "30 23 0:26 / cg rw - cgroup2 cgroup2 rw\n",
         {{"cg/cpu.max", "100000 100000\n"}}, 0},
    };
    for (const auto& c : cases) {
        // Only paths in the case's map can be read, and any other path reports failure. That fixes
        // exactly which files each case lets cgroupCpuLimit see.
        const TextReader read = [&c](const std::string& path, std::string& text) {
            const auto it = c.files.find(path);
            if (it == c.files.end()) return false;
            text = it->second;
            return true;
        };
        EXPECT_EQ(cgroupCpuLimit(c.cgroups, c.mountinfo, read), c.limit) << c.name;
    }
}

#if defined(__linux__)
// Restricted to one processor (as taskset or a job scheduler would), a
// thread finds one core available.
TEST(Processors, AvailableCoresFollowTheAffinityMask) {
    // Pid 0 reads the calling thread's own mask, and CPU_COUNT gives how many processors it
    // allows.
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    // availableCores may be lowered by quota or load, but never below 1 or above the mask.
    EXPECT_GE(availableCores(), 1);
    EXPECT_LE(availableCores(), allowed);
    // The lowest-numbered processor in the mask is the one the new thread is pinned to.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    int restricted = 0;
    // Only the new thread's mask is narrowed, so the test's own thread keeps its processors.
    // restricted stays 0 if pinning fails, and the test then fails.
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
            restricted = availableCores();
    });
    // join orders the thread's write of restricted before the read below.
    t.join();
    EXPECT_EQ(restricted, 1);
}
#endif

}  // namespace
