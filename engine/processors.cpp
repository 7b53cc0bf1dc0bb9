/*
 * Works out how many processors this process may use, and whether the machine is oversubscribed.
 * availableCores takes the affinity mask (else hardware_concurrency, at least 1) and caps it by
 * the cgroup CPU quota. cgroupCpuLimit finds the cpu hierarchy from the texts of /proc/self/cgroup
 * and /proc/self/mountinfo, maps the group's path onto its mount point, then walks up the folders
 * reading quota files through the given reader, so it can run on any texts. moreRunnableTasksThan
 * compares the runnable count from /proc/loadavg with a core count.
 */
#include "engine/processors.h"

#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace {

// There is always at least one part: an empty text gives one empty part, and "a,,b" gives "a", "",
// "b", so a trailing newline yields a final empty line.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string trimmed(const std::string& s) {
    const std::string::size_type first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A whole number, possibly negative, and nothing else; false otherwise.
bool wholeNumber(const std::string& text, long long& value) {
    const std::string s = trimmed(text);
    // k skips a leading minus; "" or "-" alone is refused by the next check.
    std::string::size_type k = s.size() > 0 && s[0] == '-' ? 1 : 0;
    if (k == s.size()) return false;
    long long v = 0;
    for (; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        // Refuses before multiplying whenever v × 10 + 9 could pass LLONG_MAX, so some numbers
        // close to the limit are refused too.
        if (v > (LLONG_MAX - 9) / 10) return false;
        v = v * 10 + (s[k] - '0');
    }
    value = s[0] == '-' ? -v : v;
    return true;
}

// A quota of `quota` microseconds every `period`, in whole processors
// (rounded up); 0 for no quota.
int wholeProcessors(long long quota, long long period) {
    // A negative quota, as cgroup v1 writes when there is none, gives 0.
    if (quota <= 0 || period <= 0) return 0;
    // Rounded up: 150000 every 100000 gives 1 + 1 = 2.
    const long long n = quota / period + (quota % period != 0 ? 1 : 0);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Mount points in /proc/self/mountinfo write a space, tab, newline or
// backslash as a backslash and three octal digits.
std::string unescaped(const std::string& s) {
    std::string out;
    for (std::string::size_type k = 0; k < s.size(); ++k) {
        // The first digit is 0 to 3, which keeps the value within a byte; "a\040b" becomes "a b".
        if (s[k] == '\\' && k + 3 < s.size() && s[k + 1] >= '0' && s[k + 1] <= '3' &&
            s[k + 2] >= '0' && s[k + 2] <= '7' && s[k + 3] >= '0' && s[k + 3] <= '7') {
            out += static_cast<char>((s[k + 1] - '0') * 64 + (s[k + 2] - '0') * 8 + (s[k + 3] - '0'));
            k += 3;
        } else {
            out += s[k];
        }
    }
    return out;
}

struct Hierarchy {
    bool found = false;
    // The group's path in the hierarchy, and where (and from which of its
    // groups) the hierarchy is mounted.
    std::string path;
    std::string root;
    std::string mountPoint;
};

// The hierarchy that holds the cpu controller: a cgroup v1 one when the
// controller is there, else the unified (v2) one.
Hierarchy cpuHierarchy(const std::string& cgroups, const std::string& mountinfo, bool& v2) {
    Hierarchy h;
    std::string v1Path, v2Path;
    bool hasV1 = false, hasV2 = false;
    for (const std::string& line : split(cgroups, '\n')) {
        // id:controllers:path (the path may hold colons itself).
        const std::string::size_type a = line.find(':');
        if (a == std::string::npos) continue;
        const std::string::size_type b = line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string id = line.substr(0, a);
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        // The unified hierarchy's line has id 0 and no controllers: "0::/path".
        if (id == "0" && controllers.empty()) {
            hasV2 = true;
            v2Path = path;
        }
        // A v1 line such as "4:cpu,cpuacct:/path"; a later line with cpu overrides an earlier one.
        for (const std::string& c : split(controllers, ','))
            if (c == "cpu") {
                hasV1 = true;
                v1Path = path;
            }
    }
    if (!hasV1 && !hasV2) return h;
    // The v1 hierarchy is preferred whenever cpu is on one.
    v2 = !hasV1;
    for (const std::string& line : split(mountinfo, '\n')) {
        // id parent major:minor root mount-point options [optional...] -
        // type source super-options
        const std::vector<std::string> f = split(line, ' ');
        std::string::size_type dash = 0;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // The optional fields vary in number, so the "-" separator is searched for; at least five
        // fields before it guarantee that the root (f[3]) and the mount point (f[4]) exist, and a
        // type must follow it.
        if (dash < 5 || dash + 1 >= f.size()) continue;
        const std::string& type = f[dash + 1];
        bool match = false;
        if (v2) {
            match = type == "cgroup2";
        } else if (type == "cgroup" && dash + 3 < f.size()) {
            for (const std::string& option : split(f[dash + 3], ','))
                if (option == "cpu") match = true;
        }
        if (!match) continue;
        // The first matching mount is used.
        h.found = true;
        h.path = v2 ? v2Path : v1Path;
        h.root = unescaped(f[3]);
        h.mountPoint = unescaped(f[4]);
        return h;
    }
    return h;
}

bool readSmallFile(const std::string& path, std::string& text) {
#if defined(__linux__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        // Stops at end of file, on an error, or once more than 1 MiB is held (checked before
        // appending, so up to 4096 bytes more); EINTR retries.
        if (got <= 0 || text.size() > (1u << 20)) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
#else
    (void)path;
    (void)text;
    return false;
#endif
}

}  // namespace

int cgroupCpuLimit(const std::string& cgroups, const std::string& mountinfo,
                   const TextReader& read) {
    bool v2 = false;
    const Hierarchy h = cpuHierarchy(cgroups, mountinfo, v2);
    if (!h.found || h.mountPoint.empty()) return 0;
    // The group's folder under the mount point: its path below the
    // mounted group (a container sees its own group mounted as the root).
    std::string relative;
    // The path must start with the root at a component boundary: root "/a/b" and path "/a/b/c"
    // give "/c". A path outside the root leaves relative empty, so the walk starts at the mount
    // point.
    if (h.root == "/")
        relative = h.path == "/" ? std::string() : h.path;
    else if (h.path.compare(0, h.root.size(), h.root) == 0 &&
             (h.path.size() == h.root.size() || h.path[h.root.size()] == '/'))
        relative = h.path.substr(h.root.size());
    std::string mountPoint = h.mountPoint;
    while (mountPoint.size() > 1 && mountPoint.back() == '/') mountPoint.pop_back();
    std::string folder = mountPoint + relative;
    int limit = 0;
    // From the group up to the mounted one; a quota higher up caps too.
    for (int depth = 0; depth < 256; ++depth) {
        int here = 0;
        std::string text;
        if (v2) {
            // "max 100000" or "150000 100000".
            if (read(folder + "/cpu.max", text)) {
                const std::vector<std::string> f = split(trimmed(text), ' ');
                long long quota = 0, period = 0;
                if (f.size() == 2 && wholeNumber(f[0], quota) && wholeNumber(f[1], period))
                    here = wholeProcessors(quota, period);
            }
        } else {
            std::string periodText;
            long long quota = 0, period = 0;
            if (read(folder + "/cpu.cfs_quota_us", text) &&
                read(folder + "/cpu.cfs_period_us", periodText) && wholeNumber(text, quota) &&
                wholeNumber(periodText, period))
                here = wholeProcessors(quota, period);
        }
        // The smallest positive quota on the way wins: 4 in the group and 2 in its parent give 2.
        if (here > 0 && (limit == 0 || here < limit)) limit = here;
        const std::string::size_type slash = folder.rfind('/');
        // The last component is cut until the folder is the mount point; with mount point "/",
        // cutting "/a" leaves an empty string and the walk ends there.
        if (folder.size() <= mountPoint.size() || slash == std::string::npos) break;
        folder.erase(slash);
        if (folder.size() < mountPoint.size()) break;
    }
    return limit;
}

int availableCores() {
    int cores = 0;
#if defined(__linux__)
    // Sized for any machine: the fixed cpu_set_t holds only 1024.
    for (int size = 1024; size <= (1 << 16); size *= 4) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0) {
            cores = count;
            break;
        }
        if (errno != EINVAL) break;
    }
#endif
    // hardware_concurrency may report 0, hence the final floor of 1.
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores <= 0) cores = 1;
#if defined(__linux__)
    std::string cgroups, mountinfo;
    if (readSmallFile("/proc/self/cgroup", cgroups) &&
        readSmallFile("/proc/self/mountinfo", mountinfo)) {
        const int limit = cgroupCpuLimit(cgroups, mountinfo, readSmallFile);
        // The quota only lowers the count, never raises it.
        if (limit > 0 && limit < cores) cores = limit;
    }
#endif
    return cores;
}

int runnableTasks(const char* loadavg) {
    // Three load averages, then "running/total".
    const char* p = loadavg;
    for (int field = 0; field < 3; ++field) {
        while (*p == ' ') ++p;
        // Fewer than three fields before the end gives -1.
        if (*p == '\0' || *p == '\n') return -1;
        while (*p != ' ' && *p != '\0' && *p != '\n') ++p;
    }
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return -1;
    long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > 1000000000L) return -1;
    }
    // The digits must be followed directly by '/'; more than 10^9 is refused.
    return *p == '/' ? static_cast<int>(n) : -1;
}

bool moreRunnableTasksThan(int cores) {
#if defined(__linux__)
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char text[128];
    // One byte is left for the terminator.
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return true;
    text[got] = '\0';
    const int runnable = runnableTasks(text);
    // An unreadable or unparsable file counts as busy.
    return runnable < 0 || runnable > cores;
#else
    (void)cores;
    return true;
#endif
}
