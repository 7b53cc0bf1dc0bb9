// The processors this process may use, and how busy the machine is: the
// default number of resample threads, and the sign that the threads do not
// get a core of their own.
#pragma once

#include <functional>
#include <string>

// The processors this process may run on: its affinity mask (as set by
// taskset or a cluster's job scheduler), else every processor on line, and
// no more than the CPU quota of its control group (a container's or a
// job's share of the machine) in whole processors. At least 1.
int availableCores();

// The count of tasks running or waiting for a processor on the whole
// machine, from the text of /proc/loadavg ("0.50 0.40 0.30 3/250 1234":
// 3); -1 when the text is not of that form.
int runnableTasks(const char* loadavg);

// Whether more tasks want a processor than `cores`; true where the system
// does not tell.
bool moreRunnableTasksThan(int cores);

// Reads a small text file whole into `text`; false when it cannot.
using TextReader = std::function<bool(const std::string& path, std::string& text)>;

// The CPU quota of this process's control group, or of a group above it,
// in whole processors (rounded up; the smallest of them); 0 when none is
// set or none can be found. From the texts of /proc/self/cgroup and
// /proc/self/mountinfo; the quota files are read through `read`.
int cgroupCpuLimit(const std::string& cgroups, const std::string& mountinfo,
                   const TextReader& read);
