// The number of CPUs this process may actually use: the CPUs of its affinity
// mask, fewer where a cgroup CPU quota allows less (cpu.max of cgroup v2, or
// cpu.cfs_quota_us / cpu.cfs_period_us of the v1 cpu controller), in the
// process's own cgroup or any above it.  A quota that allows 1.5 CPUs counts
// as 2.
#pragma once

#include <sched.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace usable_cpus {

inline std::vector<std::string> fields(const std::string& line, char sep) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

inline std::vector<std::string> lines_of(const char* path) {
    std::vector<std::string> out;
    FILE* f = fopen(path, "re");
    if (f == nullptr) return out;
    char buf[4096];
    while (fgets(buf, sizeof buf, f) != nullptr) {
        std::string l = buf;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        out.push_back(l);
    }
    fclose(f);
    return out;
}

// CPUs a quota of `quota` per `period` allows, rounded up; 0 for no quota.
inline unsigned from_quota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<unsigned>((quota + period - 1) / period);
}

// The quota of one cgroup directory; 0 for none.
inline unsigned quota_of(const std::string& dir, bool v2) {
    long long quota = 0, period = 0;
    if (v2) {
        auto l = lines_of((dir + "/cpu.max").c_str());
        if (l.empty()) return 0;
        char word[32] = "";
        if (sscanf(l[0].c_str(), "%31s %lld", word, &period) != 2 || std::string(word) == "max") return 0;
        quota = atoll(word);
    } else {
        auto q = lines_of((dir + "/cpu.cfs_quota_us").c_str());
        auto p = lines_of((dir + "/cpu.cfs_period_us").c_str());
        if (q.empty() || p.empty()) return 0;
        quota = atoll(q[0].c_str());
        period = atoll(p[0].c_str());
    }
    return from_quota(quota, period);
}

// The smallest quota on the way from the process's cgroup up to the
// hierarchy's mount point; 0 for none.
inline unsigned cgroup_limit() {
    unsigned best = 0;
    auto mounts = lines_of("/proc/self/mountinfo");
    for (const std::string& line : lines_of("/proc/self/cgroup")) {
        auto f = fields(line, ':');
        if (f.size() < 3) continue;
        bool v2 = f[0] == "0" && f[1].empty();
        bool v1cpu = false;
        for (auto& c : fields(f[1], ',')) v1cpu |= c == "cpu";
        if (!v2 && !v1cpu) continue;
        std::string path = line.substr(f[0].size() + f[1].size() + 2);
        for (const std::string& m : mounts) {
            // mount ID, parent ID, dev, root, mount point, options, [tags,] -, type, source, super options
            auto w = fields(m, ' ');
            size_t dash = 0;
            while (dash < w.size() && w[dash] != "-") ++dash;
            if (w.size() < 5 || dash + 3 >= w.size()) continue;
            bool match = false;
            if (v2) {
                match = w[dash + 1] == "cgroup2";
            } else if (w[dash + 1] == "cgroup") {
                for (auto& o : fields(w[dash + 3], ',')) match |= o == "cpu";
            }
            const std::string& root = w[3];
            if (!match || path.compare(0, root.size(), root) != 0) continue;
            std::string rel = root == "/" ? path : path.substr(root.size());
            for (;;) {
                unsigned q = quota_of(w[4] + rel, v2);
                if (q != 0 && (best == 0 || q < best)) best = q;
                size_t slash = rel.find_last_of('/');
                if (rel.empty() || rel == "/" || slash == std::string::npos) break;
                rel = slash == 0 ? "/" : rel.substr(0, slash);
            }
            break;
        }
    }
    return best;
}

inline unsigned count() {
    unsigned n = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    unsigned limit = cgroup_limit();
    return limit != 0 && limit < n ? limit : n;
}

}  // namespace usable_cpus
