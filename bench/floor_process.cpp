// The process floor: the one-thread floor's calls (openat, getdents64,
// fstatat, close) and its selection rule split over N worker processes, each
// with a descriptor table of its own, so that no open or close of one waits
// on another's: the least wall time a walk with N readers can take on this
// machine.  It prints how many files it selected, as the floors do.
//
//   floor_process [-j N] DIR [DAYS]   (N defaults to the CPUs the process
//                                      may use; DAYS to 7)
//
// The work: every process walks depth first as the one-thread floor does,
// from a directory it has taken off a queue in a mapping shared by all of
// them (MAP_SHARED, made before the fork).  While some process waits for
// work, a walker hands over, each by its path from DIR, the subdirectories
// it has found and not yet entered, keeping the next one for itself: every
// 64 entries of a directory it reads and before it enters each
// subdirectory.  Meanwhile it does not look at the entries getdents64 calls
// directories but hands them over as they are, for the taker to look at
// with fstatat: the reading of one directory of many directories is split
// too.  A directory is opened relative to its parent's descriptor by the
// process that walks it, or from DIR's descriptor by its path when it was
// handed over.  A process that finds the queue empty sleeps on a futex until
// more is queued or the walk is over (no directory queued or being walked).
// Every process counts its own matches; the first one sums them.
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "floor_rule.h"

namespace {

using floor_rule::linux_dirent64;

constexpr unsigned PROCESSES_MAX = 256;
constexpr size_t PATH_ROOM = 4000;             // a longer path is never handed over
constexpr size_t PIECES_MAX = size_t{1} << 22;  // directories handed over in one walk, at most
constexpr size_t PATH_BYTES = size_t{1} << 28;  // the handed-over paths' bytes, at most

struct Piece {
    uint64_t at;   // in Shared::paths
    uint32_t len;  // 0: DIR itself
    bool check;    // an entry not yet looked at (getdents64 called it a directory)
};

struct alignas(64) Result {
    unsigned long long matches = 0, failures = 0;
};

// The mapping every process shares.  The queue is a list that only grows (a
// walk hands over each directory once at most): those who hand over take the
// lock to add to it, those who take from it move its head past what they take.
struct Shared {
    std::atomic<uint32_t> lock{0};
    std::atomic<uint32_t> epoch{0};  // the futex word: moved on when work is queued or the walk ends
    std::atomic<int> waiting{0};     // processes asleep or about to be
    std::atomic<long> outstanding{1};  // directories queued or being walked (DIR's own at first)
    std::atomic<bool> over{false};
    uint64_t path_used = 0;                // under the lock
    alignas(64) std::atomic<uint64_t> tail{0};  // moved under the lock
    alignas(64) std::atomic<uint64_t> head{0};  // moved by whoever takes a piece
    Result results[PROCESSES_MAX];
};

Shared* shared;
Piece* pieces;
char* paths;

dev_t start_dev;
time_t cutoff;
int top_fd;
Result* mine;

// Each process's own: the getdents64 buffer, the stack of subdirectory names
// still to be entered (as in the one-thread floor) and the path of the
// directory it is in, from DIR.
char dents[1 << 16];
std::vector<char> pending;
std::string path;

void futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* wait) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, wait, nullptr, 0);
}

void lock() {
    for (unsigned spins = 0; shared->lock.exchange(1, std::memory_order_acquire) != 0; ++spins)
        if (spins > 64) sched_yield();
}

void unlock() { shared->lock.store(0, std::memory_order_release); }

void wake_all() {
    shared->epoch.fetch_add(1, std::memory_order_seq_cst);
    if (shared->waiting.load(std::memory_order_seq_cst) > 0) futex(&shared->epoch, FUTEX_WAKE, INT32_MAX, nullptr);
}

// Hands over the names in names[from, to) of the directory `path` names
// (check: not yet looked at with fstatat); false when there is no room (the
// caller keeps them).
bool hand_over(const std::vector<char>& names, size_t from, size_t to, bool check) {
    const size_t prefix = path.empty() ? 0 : path.size() + 1;
    size_t count = 0, bytes = 0;
    for (size_t at = from; at < to; ++count) {
        size_t len = strlen(&names[at]);
        if (prefix + len >= PATH_ROOM) return false;
        bytes += prefix + len;
        at += len + 1;
    }
    lock();
    uint64_t tail = shared->tail.load(std::memory_order_relaxed);
    if (tail + count > PIECES_MAX || shared->path_used + bytes > PATH_BYTES) {
        unlock();
        return false;
    }
    shared->outstanding.fetch_add(static_cast<long>(count), std::memory_order_relaxed);
    for (size_t at = from; at < to; ++tail) {
        const char* name = &names[at];
        size_t len = strlen(name);
        char* out = paths + shared->path_used;
        if (prefix != 0) {
            memcpy(out, path.data(), path.size());
            out[path.size()] = '/';
        }
        memcpy(out + prefix, name, len);
        pieces[tail] = Piece{shared->path_used, static_cast<uint32_t>(prefix + len), check};
        shared->path_used += prefix + len;
        at += len + 1;
    }
    shared->tail.store(tail, std::memory_order_seq_cst);
    unlock();
    wake_all();
    return true;
}

bool someone_waits() { return shared->waiting.load(std::memory_order_relaxed) > 0; }

// The floor's rule for one entry of the directory dfd: a file is counted, a
// directory on the walk's filesystem goes on the stack to be entered.
void look_at(int dfd, const char* name) {
    struct stat st;
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ++mine->failures;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (st.st_dev == start_dev) pending.insert(pending.end(), name, name + strlen(name) + 1);
    } else if (st.st_mtim.tv_sec >= cutoff) {
        ++mine->matches;
    }
}

// While someone waits, the entries that getdents64 says are directories are
// not looked at by the reader but handed over for the taker to look at:
// the reading of a directory of many directories is then split too.
std::vector<char> unlooked;

// Hands over what the read of dfd has found so far while someone waits,
// but one directory, which stays with the reader: the last one it looked
// at, or else the last one it did not look at.
void share_found(int dfd, size_t base) {
    if (!unlooked.empty()) {
        if (pending.size() == base) {
            size_t last = unlooked.size() - 1;
            while (last > 0 && unlooked[last - 1] != '\0') --last;
            look_at(dfd, &unlooked[last]);
            unlooked.resize(last);
        }
        if (!unlooked.empty() && !hand_over(unlooked, 0, unlooked.size(), true))
            for (size_t at = 0; at < unlooked.size(); at += strlen(&unlooked[at]) + 1) look_at(dfd, &unlooked[at]);
        unlooked.clear();
    }
    if (someone_waits() && pending.size() > base) {
        size_t last = pending.size() - 1;
        while (last > base && pending[last - 1] != '\0') --last;
        if (last > base && hand_over(pending, base, last, false))
            pending.erase(pending.begin() + base, pending.begin() + last);
    }
}

// A reader looks whether someone waits every SHARE_EVERY entries.
constexpr unsigned SHARE_EVERY = 64;

void walk(int dfd) {
    const size_t base = pending.size();
    for (;;) {
        long n = syscall(SYS_getdents64, dfd, dents, sizeof dents);
        if (n <= 0) {
            if (n < 0) ++mine->failures;
            break;
        }
        bool share = someone_waits();
        unsigned seen = 0;
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<linux_dirent64*>(dents + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (floor_rule::is_dot(name)) continue;
            if (share && d->d_type == DT_DIR)
                unlooked.insert(unlooked.end(), name, name + strlen(name) + 1);
            else
                look_at(dfd, name);
            if (++seen % SHARE_EVERY == 0) {
                share_found(dfd, base);
                share = someone_waits();
            }
        }
        share_found(dfd, base);
    }
    const size_t path_len = path.size();
    for (size_t at = base; at < pending.size();) {
        size_t len = strlen(&pending[at]) + 1;
        // Someone waits: the subdirectories after this one go.
        if (at + len < pending.size() && someone_waits() && hand_over(pending, at + len, pending.size(), false))
            pending.resize(at + len);
        const char* name = &pending[at];
        int cfd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (cfd >= 0) {
            if (path_len != 0) path.push_back('/');
            path.append(name, len - 1);
            walk(cfd);
            path.resize(path_len);
            close(cfd);
        } else {
            ++mine->failures;
        }
        at += len;
    }
    pending.resize(base);
}

// The next piece, claimed without the lock: pieces below the tail are
// written before the tail moves past them.
bool take(Piece& out) {
    uint64_t head = shared->head.load(std::memory_order_acquire);
    for (;;) {
        if (head >= shared->tail.load(std::memory_order_acquire)) return false;
        if (shared->head.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) {
            out = pieces[head];
            return true;
        }
    }
}

// Whether the piece names a directory to walk; a piece not yet looked at is
// judged here as its reader would have judged it.
bool to_walk(const Piece& p) {
    if (!p.check) return true;
    struct stat st;
    if (fstatat(top_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ++mine->failures;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (st.st_mtim.tv_sec >= cutoff) ++mine->matches;
        return false;
    }
    return st.st_dev == start_dev;
}

void run_piece(const Piece& p) {
    path.assign(paths + p.at, p.len);
    if (to_walk(p)) {
        int fd = openat(top_fd, p.len == 0 ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            walk(fd);
            close(fd);
        } else {
            ++mine->failures;
        }
    }
    if (shared->outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        shared->over.store(true, std::memory_order_seq_cst);
        wake_all();
    }
}

void work() {
    Piece p;
    for (;;) {
        if (take(p)) {
            run_piece(p);
            continue;
        }
        if (shared->over.load(std::memory_order_acquire)) return;
        // Counted as waiting before the last look, so that a process that
        // queues work after it sees the count and wakes it.
        shared->waiting.fetch_add(1, std::memory_order_seq_cst);
        uint32_t epoch = shared->epoch.load(std::memory_order_seq_cst);
        if (shared->head.load(std::memory_order_seq_cst) >= shared->tail.load(std::memory_order_seq_cst) &&
            !shared->over.load(std::memory_order_seq_cst)) {
            const timespec wait = {0, 50 * 1000 * 1000};  // a lost wake-up costs no more than this
            futex(&shared->epoch, FUTEX_WAIT, epoch, &wait);
        }
        shared->waiting.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void* map_shared(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        perror("floor_process: mmap");
        exit(1);
    }
    return p;
}

unsigned usable_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int argi = 1;
    unsigned nproc = 0;
    if (argi + 1 < argc && strcmp(argv[argi], "-j") == 0) {
        nproc = static_cast<unsigned>(atoi(argv[argi + 1]));
        argi += 2;
    }
    if (argc - argi < 1 || argc - argi > 2) {
        fprintf(stderr, "usage: floor_process [-j N] DIR [DAYS]\n");
        return 2;
    }
    const char* dir = argv[argi];
    int days = argc - argi == 2 ? atoi(argv[argi + 1]) : 7;
    if (nproc == 0) nproc = usable_cpus();
    if (nproc > PROCESSES_MAX) nproc = PROCESSES_MAX;

    floor_rule::raise_descriptor_limit();
    cutoff = floor_rule::cutoff_for(days);
    top_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (top_fd < 0 || fstat(top_fd, &st) != 0) {
        perror(dir);
        return 1;
    }
    start_dev = st.st_dev;

    shared = new (map_shared(sizeof(Shared))) Shared;
    pieces = static_cast<Piece*>(map_shared(PIECES_MAX * sizeof(Piece)));
    paths = static_cast<char*>(map_shared(PATH_BYTES));
    pieces[0] = Piece{0, 0, false};  // DIR itself
    shared->tail.store(1);

    std::vector<pid_t> children;
    for (unsigned k = 1; k < nproc; ++k) {
        pid_t pid = fork();
        if (pid < 0) {
            perror("floor_process: fork");
            break;
        }
        if (pid == 0) {
            mine = &shared->results[k];
            work();
            _exit(0);
        }
        children.push_back(pid);
    }
    mine = &shared->results[0];
    work();
    bool lost = false;
    for (pid_t pid : children) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) lost = true;
    }

    unsigned long long matches = 0, failures = 0;
    for (unsigned k = 0; k < nproc; ++k) {
        matches += shared->results[k].matches;
        failures += shared->results[k].failures;
    }
    printf("%llu\n", matches);
    fprintf(stderr, "floor_process: %u processes, %llu directories handed over\n", nproc,
            static_cast<unsigned long long>(shared->tail.load()) - 1);
    if (failures != 0) fprintf(stderr, "floor_process: %llu entries could not be read\n", failures);
    if (lost) {
        fprintf(stderr, "floor_process: a worker process failed\n");
        return 1;
    }
    return 0;
}
