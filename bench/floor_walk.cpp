// The floor: the least work a walk of a tree can do on this machine.  One
// thread, depth first, getdents64 on each directory and fstatat relative to
// its descriptor; it never follows a symbolic link and never enters a
// directory of another filesystem.  It selects what vornax selects: every
// entry that is not a directory and whose local modification date is less
// than DAYS whole calendar days before today, and prints how many it found.
//
//   floor_walk DIR [DAYS]        (DAYS defaults to 7)
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "floor_rule.h"

namespace {

using floor_rule::linux_dirent64;

dev_t start_dev;
time_t cutoff;
unsigned long long matches;
unsigned long long failures;

// One buffer for every getdents64 call, and one stack of the subdirectory
// names still to be walked: a level pushes its subdirectories' names, walks
// them, and pops them, so a deep tree costs a few bytes a level.
char dents[1 << 16];
std::vector<char> pending;

void walk(int dfd) {
    const size_t base = pending.size();
    for (;;) {
        long n = syscall(SYS_getdents64, dfd, dents, sizeof dents);
        if (n <= 0) {
            if (n < 0) ++failures;
            break;
        }
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<linux_dirent64*>(dents + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (floor_rule::is_dot(name)) continue;
            struct stat st;
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ++failures;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev == start_dev) pending.insert(pending.end(), name, name + strlen(name) + 1);
            } else if (st.st_mtim.tv_sec >= cutoff) {
                ++matches;
            }
        }
    }
    // Offsets, not pointers: the stack grows while the children are walked.
    for (size_t at = base; at < pending.size();) {
        const char* name = &pending[at];
        size_t len = strlen(name) + 1;
        int cfd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (cfd >= 0) {
            walk(cfd);
            close(cfd);
        } else {
            ++failures;
        }
        at += len;
    }
    pending.resize(base);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: floor_walk DIR [DAYS]\n");
        return 2;
    }
    int days = argc == 3 ? atoi(argv[2]) : 7;

    // A chain of directories keeps one descriptor open per level.
    floor_rule::raise_descriptor_limit();
    cutoff = floor_rule::cutoff_for(days);

    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    start_dev = st.st_dev;
    walk(fd);
    close(fd);
    printf("%llu\n", matches);
    if (failures != 0) fprintf(stderr, "floor_walk: %llu entries could not be read\n", failures);
    return 0;
}
