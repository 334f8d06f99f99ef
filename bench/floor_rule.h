// What both floor walkers share: the directory entry getdents64 returns, the
// instant the selection compares with, the dot names, and the descriptor
// limit raised for walks that keep many directories open.
//
// age < DAYS by local dates is the same as "modified at or after local
// midnight of today - (DAYS - 1)", so a walk compares seconds with that one
// instant instead of converting every time to a date.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

namespace floor_rule {

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

inline time_t cutoff_for(int days) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    t.tm_mday -= days - 1;
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    return mktime(&t);
}

inline bool is_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

inline void raise_descriptor_limit() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

}  // namespace floor_rule
