// The parallel floor: the floor walker's rule run by N threads, the least
// wall time a walk of a tree with N threads can take on this machine.  Every
// directory is a piece of work: the thread that reads a directory (getdents64
// into a large buffer of its own, fstatat with AT_SYMLINK_NOFOLLOW on every
// entry relative to the directory's descriptor) queues its subdirectories on
// the same filesystem by name, and whichever thread takes one opens it
// relative to its parent's descriptor.  Symbolic links are never followed.
// It selects what vornax selects: every entry that is not a directory and
// whose local modification date is less than DAYS whole calendar days before
// today, and prints how many it found.
//
//   floor_parallel [-j N] DIR [DAYS]   (N defaults to the CPUs the process
//                                       may use, at most 16: the read-ahead's
//                                       count; DAYS to 7)
//
// Each thread has a queue of its own: it takes its newest piece (depth first,
// so that few parents stay open), and a thread with none takes the older half
// of another's, up to 64 pieces.  A reader queues subdirectories while it
// reads, eight at a time or at once while a thread rests, but keeps the last
// one it found and goes on with it itself.  A thread that finds nothing anywhere rests on a
// condition variable, and a thread queueing work wakes it only when one
// rests.  The subdirectories' names and their parents' records are kept in
// 16 KB blocks of the reading thread's own, each freed when the last thing in
// it is done with; a parent's descriptor is closed when its read has ended
// and the last of its subdirectories has been opened.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "floor_rule.h"
#include "platform/posix/cpus.h"  // usable_cpus: the CPUs as the walk counts them

namespace {

using floor_rule::linux_dirent64;

constexpr unsigned THREADS_MAX = 16;  // the read-ahead's own bound
constexpr size_t DENTS_BYTES = 1 << 18;
constexpr size_t STEAL_MAX = 64;
constexpr int SPIN_ROUNDS = 32;

// Names and parents live in blocks of a thread's own, a block freed when the
// last thing in it is done with (no allocation per directory).
constexpr size_t BLOCK_BYTES = 16384 - 64;
struct Block {
    std::atomic<uint32_t> refs;  // things in it still in use, + 1 while it is its thread's current one
    uint32_t used;
    alignas(8) char data[BLOCK_BYTES];
};

void release(Block* b) {
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) free(b);
}

// A directory whose subdirectories wait to be opened.
struct Parent {
    int fd;
    std::atomic<uint32_t> left;  // subdirectories not yet opened, + 1 while it is read
    Block* home;
};

struct Piece {
    Parent* parent;
    const char* name;
    Block* name_home;
};

struct alignas(64) Worker {
    std::mutex mu;
    std::vector<Piece> queue;  // [head, size) are waiting; the newest last
    size_t head = 0;
    // The thread's own:
    unsigned long long matches = 0, failures = 0;
    char* dents = nullptr;
    Block* block = nullptr;
    std::vector<Piece> found;  // subdirectories not yet queued
    std::vector<Piece> batch;
    uint32_t seed = 1;
};

dev_t start_dev;
time_t cutoff;
unsigned nthreads;
Worker* workers;

// Pieces queued and not yet done, plus one while the top is read.
std::atomic<long> outstanding{1};
std::atomic<unsigned> resting{0};
std::mutex rest_mu;
std::condition_variable rest_cv;
unsigned long long rest_epoch = 0;  // under rest_mu

void wake_one() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (resting.load(std::memory_order_relaxed) == 0) return;
    {
        std::lock_guard<std::mutex> g(rest_mu);
        ++rest_epoch;
    }
    rest_cv.notify_one();
}

void push(Worker& w, const Piece* p, size_t n) {
    {
        std::lock_guard<std::mutex> g(w.mu);
        w.queue.insert(w.queue.end(), p, p + n);
    }
    wake_one();
}

bool pop_own(Worker& w, Piece& out) {
    std::lock_guard<std::mutex> g(w.mu);
    if (w.head == w.queue.size()) return false;
    out = w.queue.back();
    w.queue.pop_back();
    if (w.head == w.queue.size()) {
        w.queue.clear();
        w.head = 0;
    }
    return true;
}

// Takes the older half of another thread's queue (at most STEAL_MAX): the
// first into out, the rest into w's own queue.
bool steal(Worker& w, Piece& out) {
    w.seed = w.seed * 1664525u + 1013904223u;
    unsigned start = w.seed % nthreads;
    for (unsigned k = 0; k < nthreads; ++k) {
        Worker& v = workers[(start + k) % nthreads];
        if (&v == &w) continue;
        w.batch.clear();
        {
            std::lock_guard<std::mutex> g(v.mu);
            size_t waiting = v.queue.size() - v.head;
            if (waiting == 0) continue;
            size_t n = (waiting + 1) / 2;
            if (n > STEAL_MAX) n = STEAL_MAX;
            w.batch.assign(v.queue.begin() + v.head, v.queue.begin() + v.head + n);
            v.head += n;
            if (v.head == v.queue.size()) {
                v.queue.clear();
                v.head = 0;
            }
        }
        out = w.batch[0];
        if (w.batch.size() > 1) push(w, w.batch.data() + 1, w.batch.size() - 1);
        return true;
    }
    return false;
}

// size bytes (a multiple of 8) in w's current block, counted as used.
char* take_room(Worker& w, size_t size) {
    if (w.block == nullptr || w.block->used + size > BLOCK_BYTES) {
        if (w.block != nullptr) release(w.block);
        w.block = static_cast<Block*>(malloc(sizeof(Block)));
        new (&w.block->refs) std::atomic<uint32_t>(1);
        w.block->used = 0;
    }
    w.block->refs.fetch_add(1, std::memory_order_relaxed);
    char* at = w.block->data + w.block->used;
    w.block->used += static_cast<uint32_t>(size);
    return at;
}

constexpr size_t QUEUE_EVERY = 8;

// Queues what w has found but the last, which stays found; at the end of
// a read (next set) the last goes to *next.
void queue_found(Worker& w, Piece* next) {
    size_t n = w.found.size();
    if (next != nullptr) outstanding.fetch_add(static_cast<long>(n), std::memory_order_relaxed);
    else outstanding.fetch_add(static_cast<long>(n - 1), std::memory_order_relaxed);
    Piece last = w.found[n - 1];
    if (n > 1) push(w, w.found.data(), n - 1);
    w.found.clear();
    if (next != nullptr) *next = last;
    else w.found.push_back(last);
}

// Reads the open directory fd and hands fd to its subdirectories, or closes
// it.  Subdirectories are queued as they are found, a few at a time or at
// once while threads rest, always but the last one found: that one goes to
// *next, for this thread to go on with (a chain of directories then wakes
// nobody).
bool read_dir(Worker& w, int fd, Piece* next) {
    Parent* p = nullptr;
    bool kept = false;
    for (;;) {
        long n = syscall(SYS_getdents64, fd, w.dents, DENTS_BYTES);
        if (n <= 0) {
            if (n < 0) ++w.failures;
            break;
        }
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<linux_dirent64*>(w.dents + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (floor_rule::is_dot(name)) continue;
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ++w.failures;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev != start_dev) continue;
                if (p == nullptr) {
                    p = reinterpret_cast<Parent*>(take_room(w, (sizeof(Parent) + 7) & ~size_t{7}));
                    p->fd = fd;
                    new (&p->left) std::atomic<uint32_t>(1);
                    p->home = w.block;
                }
                size_t len = strlen(name) + 1;
                char* copy = take_room(w, (len + 7) & ~size_t{7});
                memcpy(copy, name, len);
                p->left.fetch_add(1, std::memory_order_relaxed);
                w.found.push_back(Piece{p, copy, w.block});
                if (w.found.size() > QUEUE_EVERY ||
                    (w.found.size() > 1 && resting.load(std::memory_order_relaxed) != 0))
                    queue_found(w, nullptr);
            } else if (st.st_mtim.tv_sec >= cutoff) {
                ++w.matches;
            }
        }
    }
    if (!w.found.empty()) {
        queue_found(w, next);
        kept = true;
    }
    if (p == nullptr) {
        close(fd);
    } else if (p->left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        close(fd);
        release(p->home);
    }
    return kept;
}

// Opens and reads the piece's directory; true with *next to go on with.
bool run_piece(Worker& w, const Piece& piece, Piece* next) {
    Parent* p = piece.parent;
    int fd = openat(p->fd, piece.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    release(piece.name_home);
    if (p->left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        close(p->fd);
        release(p->home);
    }
    if (fd >= 0) return read_dir(w, fd, next);
    ++w.failures;
    return false;
}

// One piece done; the last one wakes every resting thread to end.
void done_one() {
    if (outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        {
            std::lock_guard<std::mutex> g(rest_mu);
            ++rest_epoch;
        }
        rest_cv.notify_all();
    }
}

// Runs piece and then, depth first, what it leaves to this thread.
void run_from(Worker& w, Piece piece) {
    while (run_piece(w, piece, &piece)) done_one();
    done_one();
}

void work(Worker& w) {
    Piece piece;
    for (;;) {
        bool found = pop_own(w, piece) || steal(w, piece);
        for (int r = 0; !found && r < SPIN_ROUNDS && outstanding.load(std::memory_order_acquire) != 0; ++r) {
            std::this_thread::yield();
            found = steal(w, piece);
        }
        if (found) {
            run_from(w, piece);
            continue;
        }
        if (outstanding.load(std::memory_order_acquire) == 0) return;
        // Rest until work is queued or the walk ends.  Counted as resting
        // before the last look, so that a thread queueing work after it
        // sees the count and wakes it.
        unsigned long long epoch;
        {
            std::lock_guard<std::mutex> g(rest_mu);
            epoch = rest_epoch;
        }
        resting.fetch_add(1, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (steal(w, piece)) {
            resting.fetch_sub(1);
            run_from(w, piece);
            continue;
        }
        {
            std::unique_lock<std::mutex> g(rest_mu);
            rest_cv.wait(g, [&] { return rest_epoch != epoch || outstanding.load() == 0; });
        }
        resting.fetch_sub(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int argi = 1;
    unsigned asked = 0;
    if (argi + 1 < argc && strcmp(argv[argi], "-j") == 0) {
        asked = static_cast<unsigned>(atoi(argv[argi + 1]));
        argi += 2;
    }
    if (argc - argi < 1 || argc - argi > 2) {
        fprintf(stderr, "usage: floor_parallel [-j N] DIR [DAYS]\n");
        return 2;
    }
    const char* dir = argv[argi];
    int days = argc - argi == 2 ? atoi(argv[argi + 1]) : 7;
    if (asked != 0) {
        nthreads = asked;
    } else {
        nthreads = pc::detail::usable_cpus();
        if (nthreads > THREADS_MAX) nthreads = THREADS_MAX;
    }

    floor_rule::raise_descriptor_limit();
    cutoff = floor_rule::cutoff_for(days);

    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(dir);
        return 1;
    }
    start_dev = st.st_dev;

    workers = new Worker[nthreads];
    for (unsigned k = 0; k < nthreads; ++k) {
        workers[k].dents = static_cast<char*>(aligned_alloc(4096, DENTS_BYTES));
        workers[k].seed = 2654435761u * (k + 1);
    }
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < nthreads; ++k) threads.emplace_back(work, std::ref(workers[k]));
    Piece first;
    bool more = read_dir(workers[0], fd, &first);
    done_one();  // the top's own
    if (more) run_from(workers[0], first);
    work(workers[0]);
    for (auto& t : threads) t.join();

    unsigned long long matches = 0, failures = 0;
    for (unsigned k = 0; k < nthreads; ++k) {
        matches += workers[k].matches;
        failures += workers[k].failures;
    }
    printf("%llu\n", matches);
    fprintf(stderr, "floor_parallel: %u threads\n", nthreads);
    if (failures != 0) fprintf(stderr, "floor_parallel: %llu entries could not be read\n", failures);
    return 0;
}
