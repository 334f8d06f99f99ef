// The walk's readers (walk.h): their threads, descriptors, nodes to reuse,
// reads, and the shared stats of large directories.  A reader claims a run
// of subdirectories from the frontier, reads them, and puts each read in
// place for the walk; a large directory's stats are shared out, and every
// reader that comes by helps before it claims anything else.  A reader keeps
// the descriptors of the directories it read last: a subdirectory of one is
// opened relative to it, any other along its path from the nearest one kept.
#include "platform/posix/walk_readers.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "platform/posix/cpus.h"
#include "platform/posix/services.h"

// ThreadSanitizer takes a descriptor's number for one descriptor on every
// thread: under it, the readers share the process's table.
#if defined(__SANITIZE_THREAD__)
#define VORNAX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORNAX_THREAD_SANITIZER 1
#endif
#endif

namespace pc::detail::walk::readers {
namespace {

// What the readers may hold read ahead of the walk: nodes, and their
// listings' bytes (set_walk_budget may lower them, for tests).
constexpr size_t AHEAD_NODES = 4096;
constexpr size_t AHEAD_BYTES = 1536u << 10;
// Readers, at most; on fewer than THREADS_FROM usable CPUs the walk reads alone.
constexpr int THREADS_MAX = 12;
constexpr int THREADS_FROM = 2;
// How far up a node's chain a reader looks for a descriptor it keeps.
constexpr unsigned CACHE_LOOK_UP = 64;
// Nodes a reader keeps to reuse (each with little room: trim_for_reuse).
constexpr unsigned SPARE_NODES = 16;

std::atomic<int> configured{-1};  // < 0: the default
size_t budget_nodes = AHEAD_NODES, budget_bytes = AHEAD_BYTES;
// A stack each, pushed by the walk's thread, each on a cache line of its own.
struct alignas(64) GivenBack {
    std::atomic<Node*> top{nullptr};
};
GivenBack given_back[READERS_MAX];

// As many threads as the process may use CPUs, at most THREADS_MAX.
// VORNAX_READAHEAD=0 (or 1): the plain walk; =N: N threads, at most the
// CPUs the process may use.  Read once.
int default_threads() {
    static const int threads = [] {
        const int cores = static_cast<int>(usable_cpus());
        int n = cores < THREADS_FROM ? 1 : std::min(cores, THREADS_MAX);
        if (const char* v = getenv("VORNAX_READAHEAD"); v != nullptr && *v != '\0') {
            char* end = nullptr;
            const long asked = strtol(v, &end, 10);
            if (*end == '\0' && asked >= 0) n = asked < cores ? static_cast<int>(asked) : cores;
        }
        return n;
    }();
    return threads;
}

// Opens n's directory: relative to the nearest of its ancestors the reader
// keeps, else along its whole path.  Where siblings of n follow in the run,
// its parent is opened so and kept, and n and they relative to it.  Out of
// descriptors, the reader gives all of its own up and tries once more.
int open_node(Cache& cache, const Node* n, bool siblings_follow) {
    char path[NODE_PATH_BYTES];
    const Node* parent = n->parent;
    for (int tries = 0;; ++tries) {
        const Node* from = nullptr;
        int at = AT_FDCWD;
        unsigned up = 0;
        for (const Node* a = parent; a != nullptr && up < CACHE_LOOK_UP && at < 0; a = a->parent, ++up)
            if ((at = cache.find(a)) >= 0) from = a;
        if (at < 0) at = AT_FDCWD;
        if (siblings_follow && from != parent && !cache.off) {
            node_path(*R.w, parent, from, path);
            const int fd = open_directory(at, path, parent->dev, parent->ino);
            if (fd >= 0) {
                cache.keep(parent, fd);
                from = parent;
                at = fd;
            }
        }
        int fd;
        if (from != nullptr && from == parent) {
            fd = open_directory(at, from->listing.name(from->listing.items[n->item]));  // its read tells which
        } else {
            node_path(*R.w, n, from, path);
            fd = open_directory(at, path, n->dev, n->ino);
        }
        if (fd >= 0 || tries > 0 || !out_of_descriptors(errno)) return fd;
        cache.close_all();
        cache.off = true;
    }
}

void block_signals(sigset_t& old) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
}

void reader_main(int index) {
    // A descriptor table of its own (where the kernel refuses, the
    // process's: slower, but the same).
#if !VORNAX_THREAD_SANITIZER
    (void)unshare(CLONE_FILES);
#endif
    Cache cache;
    Spares spares{index};
    Node* batch[BATCH_MAX];
    Node* next[BATCH_MAX];
    size_t count = 0;
    while (!R.stopping.load()) {
        const int seq = R.seq.load();
        if (count == 0 && help(cache)) continue;
        if (count == 0 && R.root.load(std::memory_order_relaxed) != nullptr)
            if (Node* root = R.root.exchange(nullptr)) batch[count++] = root;
        if (count == 0) count = claim(&spares, batch);
        if (count == 0) {
            if (!room()) R.want_room.store(true);
            R.sleepers.fetch_add(1);
            if (R.seq.load() == seq && !R.stopping.load()) futex_wait(R.seq, seq);
            R.sleepers.fetch_sub(1);
            continue;
        }
        // The next run is claimed before the last read of this one is put in
        // place: the walk's thread, right behind, finds what it enters next
        // claimed, not left for it to read.
        size_t next_count = 0;
        for (size_t i = 0; i < count; ++i) {
            // One the walk's thread came to before its read began is its own.
            int claimed_state = CLAIMED;
            if (!batch[i]->state.compare_exchange_strong(claimed_state, READING, std::memory_order_acq_rel)) continue;
            const bool siblings_follow = i + 1 < count && batch[i + 1]->parent == batch[i]->parent;
            const bool read = !R.stopping.load() && read_node(cache, batch[i], siblings_follow);
            if (i + 1 == count && read) next_count = claim(&spares, next);
            publish(batch[i], read);
        }
        std::copy(next, next + next_count, batch);
        count = next_count;
    }
    // A run claimed as the readers stop: given back, for the walk's thread.
    for (size_t i = 0; i < count; ++i) {
        int claimed_state = CLAIMED;
        if (batch[i]->state.compare_exchange_strong(claimed_state, READING, std::memory_order_acq_rel))
            publish(batch[i], false);
    }
    cache.close_all();
    spares.free_all();
}

bool offer_split(StatSplit& s, void* context) {
    std::lock_guard<SpinLock> hold(R.lock);
    if (!R.running || R.stopping.load()) return false;
    try {
        R.splits.push_back(Offered{&s, static_cast<Node*>(context), 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    R.open_splits.fetch_add(1);
    wake(true);
    return true;
}

void withdraw_split(StatSplit& s, void*) {
    for (;; sched_yield()) {
        std::lock_guard<SpinLock> hold(R.lock);
        auto o = std::find_if(R.splits.begin(), R.splits.end(), [&s](const Offered& x) { return x.split == &s; });
        if (o == R.splits.end()) return;
        if (o->helpers == 0) {
            R.splits.erase(o);
            R.open_splits.fetch_sub(1);
            return;
        }
    }
}

}  // namespace

Readers& R = *new Readers;  // reached by readers that may run when the program ends mid-walk: never destroyed
Cache walk_cache;

int Cache::find(const Node* n) {
    for (Slot& s : slot)
        if (s.fd >= 0 && s.node == n && s.id == n->id) {
            s.used = ++clock;
            return s.fd;
        }
    return -1;
}

void Cache::keep(const Node* n, int fd) {  // in place of the one used longest ago
    if (off) {
        close(fd);
        return;
    }
    Slot* oldest = std::min_element(std::begin(slot), std::end(slot), [](const Slot& a, const Slot& b) { return a.used < b.used; });
    if (oldest->fd >= 0) close(oldest->fd);
    *oldest = Slot{n, n->id, fd, ++clock};
}

void Cache::close_all() {
    for (Slot& s : slot)
        if (s.fd >= 0) {
            close(s.fd);
            s.fd = -1;
        }
}

Node* Spares::take() {
    if (first == nullptr)
        for (Node* n = given_back[owner].top.exchange(nullptr, std::memory_order_acquire); n != nullptr;) {
            Node* next = n->next_free;
            put(n);
            n = next;
        }
    Node* n = first;
    if (n != nullptr) {
        first = n->next_free;
        --count;
    }
    return n;
}

void Spares::put(Node* n) {
    if (count >= SPARE_NODES) {
        delete n;
        return;
    }
    trim_for_reuse(n);
    n->next_free = first;
    first = n;
    ++count;
}

void Spares::free_all() {
    Node* lists[] = {given_back[owner].top.exchange(nullptr, std::memory_order_acquire), first};
    for (Node* n : lists)
        while (n != nullptr) {
            Node* next = n->next_free;
            delete n;
            n = next;
        }
    first = nullptr;
}

void wake(bool all) {
    R.seq.fetch_add(1);
    if (R.sleepers.load() != 0) futex_wake(R.seq, all);
}

bool room() {
    return R.ahead.load(std::memory_order_relaxed) < R.ahead_nodes_max &&
           R.ahead_bytes.load(std::memory_order_relaxed) < R.ahead_bytes_max;
}

bool read_node(Cache& cache, Node* n, bool siblings_follow) {
    const int fd = open_node(cache, n, siblings_follow);
    if (fd < 0) {  // out of descriptors, or the start directory (the walk's thread has it open)
        if (out_of_descriptors(errno) || n->parent == nullptr) return false;
        n->listing.err = open_error(errno);
        return true;
    }
    try {
        SplitHost host;
        read_listing(fd, R.w->dev, R.w->mask, n->listing, split_host(n, host) ? &host : nullptr, n->ino);
    } catch (const std::bad_alloc&) {
        close(fd);
        n->listing = Listing{};
        return false;
    }
    if (n->listing.err == 0) cache.keep(n, fd);
    else close(fd);
    n->next_sub = next_subdir(*R.w, n, 0);
    if (n->next_sub < n->listing.items.size() && !offer(n)) {
        n->listing = Listing{};
        return false;
    }
    return true;
}

void publish(Node* n, bool read) {
    const size_t held = read ? n->listing.bytes() + sizeof(Node) : 0;
    R.ahead_bytes.fetch_add(held - n->counted, std::memory_order_relaxed);
    n->counted = held;
    // The walk's thread may free n once it sees the state changed: only the
    // word's old value tells whether it sleeps.
    if (n->state.exchange(read ? READ : BACK, std::memory_order_acq_rel) & WAITING) futex_wake(n->state, true);
}

bool help(Cache& cache) {
    if (R.open_splits.load(std::memory_order_relaxed) == 0) return false;
    StatSplit* s = nullptr;
    Node* n = nullptr;
    {
        std::lock_guard<SpinLock> hold(R.lock);
        for (Offered& o : R.splits)
            if (o.split->next.load(std::memory_order_relaxed) < o.split->count) {
                ++o.helpers;
                s = o.split;
                n = o.node;
                break;
            }
    }
    if (s == nullptr) return false;
    // Through this reader's own descriptor of the directory being read.
    int fd = cache.find(n);
    if (fd < 0 && (fd = open_node(cache, n, false)) >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == n->dev && st.st_ino == n->ino) {
            cache.keep(n, fd);
        } else {
            close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) work_on(*s, fd);
    std::lock_guard<SpinLock> hold(R.lock);
    for (Offered& o : R.splits)
        if (o.split == s) --o.helpers;
    return true;
}

int wanted() {
    const int n = configured.load();
    return n < 0 ? default_threads() : n;
}

bool running() { return R.running; }

bool start(Shared& w, Node* root) {
    R.w = &w;
    R.stopping = false;
    R.frontier.clear();
    R.splits.clear();
    R.open_splits = 0;
    R.ahead = 1;  // the start directory
    R.ahead_bytes = 0;
    R.ahead_nodes_max = budget_nodes;
    R.ahead_bytes_max = budget_bytes;
    R.root = root;
    R.running = true;
    // A walk of one directory has one to read: one reader reads it while
    // the notice is drawn.
    const int n = w.down ? std::min(wanted() - 1, READERS_MAX) : 1;
    R.count = static_cast<size_t>(n);
    sigset_t old;
    block_signals(old);
    for (int i = 0; i < n; ++i) {
        try {
            R.threads.emplace_back(reader_main, i);
        } catch (...) {
            break;  // fewer readers
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (R.threads.empty()) {
        R.running = false;
        R.root = nullptr;
    }
    return R.running;
}

void stop() {
    if (!R.running) return;
    R.stopping = true;
    wake(true);
    for (std::thread& t : R.threads) t.join();
    R.threads.clear();
    walk_cache.close_all();
    walk_cache.off = false;
    R.frontier.clear();
    R.root = nullptr;
    R.running = false;
}

void release(Node* n) {
    if (n->owner < 0 || !R.running) {
        delete n;
        return;
    }
    std::atomic<Node*>& stack = given_back[n->owner].top;
    n->next_free = stack.load(std::memory_order_relaxed);
    while (!stack.compare_exchange_weak(n->next_free, n, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool split_host(Node* n, SplitHost& host) {
    if (!R.running) return false;
    host = SplitHost{offer_split, withdraw_split, n};
    return true;
}

}  // namespace pc::detail::walk::readers

namespace pc::detail {

void set_readahead_threads(int threads) {
    walk::readers::configured = threads < 0 ? -1 : std::min(threads, walk::readers::READERS_MAX);
}

int walk_threads() { return walk::readers::wanted(); }

void set_walk_budget(size_t nodes, size_t bytes) {
    walk::readers::budget_nodes = nodes != 0 ? nodes : walk::readers::AHEAD_NODES;
    walk::readers::budget_bytes = bytes != 0 ? bytes : walk::readers::AHEAD_BYTES;
}

}  // namespace pc::detail
