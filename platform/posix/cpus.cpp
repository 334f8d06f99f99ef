// The CPUs the process may use: those of its affinity mask, and no more than
// its cgroup's CPU quota allows (cgroup v2 cpu.max, or the v1 cpu
// controller's cfs quota and period), at every level up from its own cgroup.
// The walk sizes its readers by this, not by the machine's count.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/posix/cpus.h"

namespace pc::detail {
namespace {

// The whole file: /proc/self/cgroup lists a line per v1 hierarchy, and the
// cpu controller's may stand past the first few hundred bytes.
std::string read_text(const std::string& path) {
    std::string out;
    if (FILE* f = fopen(path.c_str(), "re")) {
        char buf[1024];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        fclose(f);
    }
    return out;
}

// The smallest quota from the cgroup dir (below mount) up to the mount's
// top; 0 when none applies.
unsigned quota_up_from(const std::string& mount, std::string dir, bool v2) {
    unsigned fewest = 0;
    for (;;) {
        std::string at = mount + dir;
        std::string text = v2 ? read_text(at + "/cpu.max")
                              : read_text(at + "/cpu.cfs_quota_us") + " " + read_text(at + "/cpu.cfs_period_us");
        unsigned n = cpus_in_quota(text.c_str());
        if (n != 0 && (fewest == 0 || n < fewest)) fewest = n;
        if (dir.empty() || dir == "/") return fewest;
        dir.erase(dir.rfind('/'));
    }
}

// The CPUs the process's cgroups allow (0: no quota), from the lines of
// /proc/self/cgroup: "0::PATH" for v2, "N:...,cpu,...:PATH" for v1.
unsigned cgroup_cpus() {
    std::string lines = read_text("/proc/self/cgroup");
    unsigned fewest = 0;
    for (size_t at = 0, end; at < lines.size(); at = end + 1) {
        end = std::min(lines.find('\n', at), lines.size());
        const std::string line = lines.substr(at, end - at);
        size_t c1 = line.find(':'), c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        std::string controllers(1, ',');  // ",cpu,cpuacct,": each name between commas
        controllers.append(line, c1 + 1, c2 - c1 - 1).push_back(',');
        std::string path = line.substr(c2 + 1);
        if (path == "/") path.clear();
        unsigned n = 0;
        if (line.compare(0, c2 + 1, "0::") == 0) {
            n = quota_up_from("/sys/fs/cgroup", path, true);
            if (n == 0) n = quota_up_from("/sys/fs/cgroup/unified", path, true);
        } else if (controllers.find(",cpu,") != std::string::npos) {
            n = quota_up_from("/sys/fs/cgroup/cpu", path, false);
            if (n == 0) n = quota_up_from("/sys/fs/cgroup/cpu,cpuacct", path, false);
        }
        if (n != 0 && (fewest == 0 || n < fewest)) fewest = n;
    }
    return fewest;
}

}  // namespace

unsigned cpus_in_quota(const char* text) {
    char* end = nullptr;
    long long quota = strtoll(text, &end, 10);
    if (end == text || quota <= 0) return 0;  // "max", -1, or nothing readable
    const char* rest = end;
    long long period = strtoll(rest, &end, 10);
    if (end == rest || period <= 0) return 0;
    return static_cast<unsigned>((quota + period - 1) / period);
}

unsigned usable_cpus() {
    unsigned n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    if (n == 0) n = 1;
    unsigned quota = cgroup_cpus();
    return quota != 0 && quota < n ? quota : n;
}

}  // namespace pc::detail
