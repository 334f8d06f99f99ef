// The walk's readers: threads that read the directories the walk will enter
// next, in its order, ahead of it (walk.h).
//
// The frontier holds the nodes read whose subdirectories are not all
// claimed, in the order the walk meets what they hold next: a node's
// subdirectories come before those of its ancestors (which the walk reaches
// after the node's whole tree), and unrelated nodes in walk order.  That is
// the postorder of the tree.  A reader claims a run of subdirectories of the
// first frontier node (a few at once where there are many, so that the lock
// is taken once for them), reads them, and puts each read in place for the
// walk.  A large directory's stats are shared out: its reader offers them
// and every reader that comes by helps, before it claims anything else.
//
// Each reader unshares its descriptor table when it starts, and keeps the
// descriptors of the directories it read last: a subdirectory of one of
// them is opened relative to it, any other along its path from the nearest
// one it keeps (or from the start directory's path).
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "platform/posix/cpus.h"
#include "platform/posix/futex.h"
#include "platform/posix/services.h"
#include "platform/posix/walk.h"

#if defined(__SANITIZE_THREAD__)
#define VORNAX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORNAX_THREAD_SANITIZER 1
#endif
#endif
#ifndef VORNAX_THREAD_SANITIZER
#define VORNAX_THREAD_SANITIZER 0
#endif

namespace pc::detail::walk::readers {
namespace {

// What the readers may hold read ahead of the walk, at most: nodes, and the
// bytes of their listings (set_walk_budget may lower them, for tests).
constexpr size_t DEFAULT_AHEAD_NODES = 4096;
constexpr size_t DEFAULT_AHEAD_BYTES = 2u << 20;
size_t AHEAD_NODES = DEFAULT_AHEAD_NODES;
size_t AHEAD_BYTES = DEFAULT_AHEAD_BYTES;
// Subdirectories a reader claims at once, at most, and the largest
// reckoned read that goes in a run with others.
constexpr size_t BATCH_MAX = 16;
constexpr size_t SMALL_READ_BYTES = 16384;
// How long the walk's thread watches a read in progress before it sleeps.
constexpr long WATCH_NS = 50000;
// Descriptors a reader keeps, and how far up a node's chain it looks for one.
constexpr unsigned CACHE_FDS = 8;
constexpr unsigned CACHE_LOOK_UP = 64;
// Readers, at most; on fewer than THREADS_FROM usable CPUs the walk reads alone.
constexpr int THREADS_MAX = 12;
constexpr int THREADS_FROM = 2;
constexpr int SET_THREADS_MAX = 64;

// The walk's order of the frontier: postorder.
struct Postorder {
    bool operator()(const Node* a, const Node* b) const {
        if (a == b) return false;
        const Node *x = a, *y = b;
        while (x->depth > y->depth) x = x->parent;
        if (x == y) return true;  // a lies below b
        while (y->depth > x->depth) y = y->parent;
        if (x == y) return false;  // b lies below a
        while (x->parent != y->parent) {
            x = x->parent;
            y = y->parent;
        }
        return x->item < y->item;
    }
};

struct Offered {
    StatSplit* split;
    Node* node;
    unsigned helpers;
};

// The readers' state.  The frontier and the splits are under the lock; the
// counts of what is held ahead are atomic, so that the walk's thread takes
// a read without the lock.  A reader with nothing to do sleeps on seq,
// which every change that may give it something to do advances.
struct Readers {
    Shared* w = nullptr;
    SpinLock lock;
    std::set<Node*, Postorder> frontier;
    std::vector<Offered> splits;
    std::atomic<Node*> root{nullptr};  // the start directory, until a reader takes it
    std::atomic<unsigned> open_splits{0};
    std::atomic<size_t> ahead{0}, ahead_bytes{0};
    std::atomic<bool> want_room{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> seq{0};  // a futex word
    std::atomic<int> sleepers{0};
    size_t count = 0;  // readers meant to run (set before they start)
    // Only the walk's thread:
    std::vector<std::thread> threads;
    bool running = false;
};
// Reached by readers that may still run when the program ends mid-walk:
// never destroyed.
Readers& R = *new Readers;

// The nodes the walk's thread gave back to each reader, to be reused by it
// (a stack each, pushed by the walk's thread, taken whole by the reader), so
// that a node is freed, if ever, by the thread whose allocator made it.
constexpr int READERS_MAX = 64;
std::atomic<Node*> given_back[READERS_MAX];
// Nodes a reader keeps to reuse, at most, and the largest listing kept.
constexpr unsigned SPARE_NODES = 256;
constexpr size_t SPARE_BYTES = 16384;

void wake(bool all) {
    R.seq.fetch_add(1);
    if (R.sleepers.load() == 0) return;
    futex_wake(R.seq, all);
}

std::atomic<int> configured{-1};  // < 0: the default

// As many threads as the process may use CPUs, at most THREADS_MAX.
// VORNAX_READAHEAD=0 (or 1): the plain walk; =N: N threads, at most the
// CPUs the process may use.  Read once.
int default_threads() {
    static const int threads = [] {
        const int cores = static_cast<int>(usable_cpus());
        int n = cores < THREADS_FROM ? 1 : cores < THREADS_MAX ? cores : THREADS_MAX;
        if (const char* v = getenv("VORNAX_READAHEAD"); v != nullptr && *v != '\0') {
            char* end = nullptr;
            const long asked = strtol(v, &end, 10);
            if (*end == '\0' && asked >= 0) n = asked < cores ? static_cast<int>(asked) : cores;
        }
        return n;
    }();
    return threads;
}

bool room() {
    return R.ahead.load(std::memory_order_relaxed) < AHEAD_NODES &&
           R.ahead_bytes.load(std::memory_order_relaxed) < AHEAD_BYTES;
}

// A reader's own descriptors, by the node they were opened for.
struct Cache {
    struct Slot {
        const Node* node = nullptr;
        uint64_t id = 0;
        int fd = -1;
        uint64_t used = 0;
    };
    Slot slot[CACHE_FDS];
    uint64_t clock = 0;
    bool off = false;  // out of descriptors once: none kept from then on

    int find(const Node* n) {
        for (Slot& s : slot)
            if (s.fd >= 0 && s.node == n && s.id == n->id) {
                s.used = ++clock;
                return s.fd;
            }
        return -1;
    }
    // Keeps fd for n, or closes it.
    void keep(const Node* n, int fd) {
        if (off) {
            close(fd);
            return;
        }
        Slot* oldest = &slot[0];
        for (Slot& s : slot) {
            if (s.fd < 0) {
                oldest = &s;
                break;
            }
            if (s.used < oldest->used) oldest = &s;
        }
        if (oldest->fd >= 0) close(oldest->fd);
        *oldest = Slot{n, n->id, fd, ++clock};
    }
    void close_all() {
        for (Slot& s : slot)
            if (s.fd >= 0) {
                close(s.fd);
                s.fd = -1;
            }
    }
};

// The walk's thread's own, for what it reads as a reader.
Cache walk_cache;

// Opens n's directory in this reader's table: relative to the nearest of
// its ancestors the reader keeps, else along its whole path.
int open_node(Cache& cache, const Node* n) {
    char path[NODE_PATH_BYTES];
    for (int tries = 0;; ++tries) {
        const Node* from = nullptr;
        int at = AT_FDCWD;
        unsigned up = 0;
        for (const Node* a = n->parent; a != nullptr && up < CACHE_LOOK_UP; a = a->parent, ++up)
            if ((at = cache.find(a)) >= 0) {
                from = a;
                break;
            }
        if (from == nullptr) at = AT_FDCWD;
        if (from == n->parent && from != nullptr) {
            const Listing& l = from->listing;
            const int fd = open_directory(at, l.name(l.items[n->item]));  // which it is, its read tells
            if (fd >= 0 || tries > 0 || !out_of_descriptors(errno)) return fd;
        } else {
            node_path(*R.w, n, from, path);
            const int fd = open_directory(at, path, n->dev, n->ino);
            if (fd >= 0 || tries > 0 || !out_of_descriptors(errno)) return fd;
        }
        cache.close_all();
        cache.off = true;
    }
}

// Reads n; false when the walk's thread is to read it instead.
bool read_node(Cache& cache, Node* n) {
    const int fd = open_node(cache, n);
    if (fd < 0) {
        // Out of descriptors, or the start directory that the walk's
        // thread holds open already: the walk's thread reads it.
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

// A reader's nodes to reuse.
struct Spares {
    int owner;
    Node* first = nullptr;
    unsigned count = 0;

    Node* take() {
        if (first == nullptr) {
            first = given_back[owner].exchange(nullptr, std::memory_order_acquire);
            for (Node* n = first; n != nullptr; n = n->next_free) ++count;
        }
        Node* n = first;
        if (n != nullptr) {
            first = n->next_free;
            --count;
        }
        return n;
    }
    void put(Node* n) {
        if (count >= SPARE_NODES || n->listing.bytes() + n->slot_room * sizeof(Slot) > SPARE_BYTES) {
            delete n;
            return;
        }
        n->next_free = first;
        first = n;
        ++count;
    }
    // Every node, when the reader ends.
    void free_all() {
        for (Node* n = given_back[owner].exchange(nullptr, std::memory_order_acquire); n != nullptr;) {
            Node* next = n->next_free;
            delete n;
            n = next;
        }
        while (Node* n = take()) delete n;
    }
};

// What a node's read is reckoned to hold before it is made: a listing
// takes about twice the bytes of the directory's own size (its records).
size_t reckoned_bytes(const Node* parent, size_t i) {
    return sizeof(Node) + 64 + 2 * static_cast<size_t>(parent->listing.items[i].size);
}

// Puts a read in place for the walk's thread: what it holds replaces what
// it was reckoned to hold.
void publish(Node* n, bool read) {
    const size_t held = read ? n->listing.bytes() + sizeof(Node) : 0;
    R.ahead_bytes.fetch_add(held - n->counted, std::memory_order_relaxed);
    n->counted = held;
    // The walk's thread may free n as soon as it sees the state changed:
    // only the word's old value tells whether it sleeps.
    if (n->state.exchange(read ? READ : BACK, std::memory_order_acq_rel) & WAITING) futex_wake(n->state, true);
}

// Claims the next run of subdirectories of the first frontier node: into
// batch, the nodes to read (none when there is no room or nothing to claim).
size_t claim(Spares* spares, Node* (&batch)[BATCH_MAX], size_t most = BATCH_MAX) {
    if (!room()) return 0;
    size_t taken[BATCH_MAX];
    size_t count = 0;
    Node* p;
    bool more;
    {
        std::lock_guard<SpinLock> hold(R.lock);
        if (R.frontier.empty()) return 0;
        p = *R.frontier.begin();
        const size_t end = p->listing.items.size();
        const size_t left = end - p->next_sub;
        size_t want = left / (R.count + 1);
        want = want < 1 ? 1 : want > most ? most : want;
        // The subdirectory the walk's thread meets next is its own (walk.h):
        // in the directory it is in, or in the one it enters next.
        const Node* in = R.w->walk_in.load(std::memory_order_relaxed);
        const size_t from = R.w->walk_from.load(std::memory_order_relaxed);
        const bool walk_comes = p == in || (p->parent == in && next_subdir(*R.w, in, from) == p->item);
        if (walk_comes && next_subdir(*R.w, p, p == in ? from : 0) == p->next_sub)
            p->next_sub = next_subdir(*R.w, p, p->next_sub + 1);
        // Small directories go in runs; a large one alone, so that the
        // reader is soon free for what the walk needs next.
        while (count < want && p->next_sub < end &&
               (count == 0 || reckoned_bytes(p, p->next_sub) <= SMALL_READ_BYTES)) {
            taken[count++] = p->next_sub;
            p->next_sub = next_subdir(*R.w, p, p->next_sub + 1);
        }
        p->pins.fetch_add(1, std::memory_order_relaxed);
        if (p->next_sub >= end) {
            R.frontier.erase(p);
            p->in_frontier.store(false, std::memory_order_release);  // after the pin: see forget
        }
        more = !R.frontier.empty();
    }
    // Another sleeping reader takes the next run: each wakes the next, as
    // long as there is something to claim.
    if (more) wake(false);
    // Each slot goes to whoever claims it first: the walk's thread may have
    // come so far meanwhile.
    size_t made = 0;
    for (size_t k = 0; k < count; ++k) {
        Node* c = make_child(*R.w, p, taken[k], spares != nullptr ? spares->take() : nullptr);
        if (c == nullptr) break;  // the walk's thread reads the rest
        c->by_reader = true;
        c->owner = static_cast<int8_t>(spares != nullptr ? spares->owner : -1);
        // All of it made before the slot shows it: the walk's thread may take
        // it from there at once.
        c->counted = reckoned_bytes(p, taken[k]);
        claimed(*R.w, c);
        R.ahead.fetch_add(1, std::memory_order_relaxed);
        R.ahead_bytes.fetch_add(c->counted, std::memory_order_relaxed);
        const bool loop = c->state.load(std::memory_order_relaxed) == READ;  // found read further up
        Node* none = nullptr;
        if (!p->slots[taken[k]].compare_exchange_strong(none, c, std::memory_order_acq_rel)) {
            R.ahead.fetch_sub(1, std::memory_order_relaxed);
            R.ahead_bytes.fetch_sub(c->counted, std::memory_order_relaxed);
            unclaimed(*R.w, c);
            if (spares != nullptr) spares->put(c);
            else delete c;
            continue;
        }
        if (!loop) batch[made++] = c;
    }
    p->pins.fetch_sub(1, std::memory_order_release);
    return made;
}

// Helps with an offered split; false when there is none to help with.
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
    // Its stats are taken through this reader's own descriptor of the
    // directory, which must be the one being read.
    int fd = cache.find(n);
    if (fd < 0 && (fd = open_node(cache, n)) >= 0) {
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

void block_signals(sigset_t& old) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
}

void reader_main(int index) {
    // A descriptor table of its own: opens and closes do not wait on the
    // other threads'.  Where the kernel refuses, the reader shares the
    // process's table, slower but the same; so it does under
    // ThreadSanitizer, which takes a descriptor's number for the same
    // descriptor on every thread.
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
        // place: the walk's thread, which follows right behind, then finds
        // the subdirectory it enters next claimed, not left for it to read.
        size_t next_count = 0;
        for (size_t i = 0; i < count; ++i) {
            // One the walk's thread has come to before its read began is its own.
            int claimed_state = CLAIMED;
            if (!batch[i]->state.compare_exchange_strong(claimed_state, READING, std::memory_order_acq_rel)) continue;
            const bool read = !R.stopping.load() && read_node(cache, batch[i]);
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

}  // namespace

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
    R.root = root;
    R.running = true;
    const int n = std::min(wanted() - 1, READERS_MAX);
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

void take(Node* n) {
    // A read not begun yet (the reader has others of its run to read
    // first) is the walk's thread's to make: it reads n itself at once.
    int s = CLAIMED;
    if (n->state.compare_exchange_strong(s, BACK, std::memory_order_acq_rel)) s = BACK;
    // While a reader reads n, the walk's thread reads what comes after it,
    // one directory at a time, as a reader would (with descriptors of its
    // own): on few CPUs the walk's thread is half of the readers.  With
    // nothing to read, the read is watched for a while before the thread
    // sleeps, since waking it costs more than the read's end.
    Node* batch[BATCH_MAX];
    while (n->state.load(std::memory_order_acquire) == READING && claim(nullptr, batch, 1) == 1) {
        int claimed_state = CLAIMED;
        if (batch[0]->state.compare_exchange_strong(claimed_state, READING, std::memory_order_acq_rel))
            publish(batch[0], read_node(walk_cache, batch[0]));
    }
    if (n->state.load(std::memory_order_acquire) == READING) {
        struct timespec from, now;
        clock_gettime(CLOCK_MONOTONIC, &from);
        for (unsigned spins = 1; n->state.load(std::memory_order_acquire) == READING; ++spins) {
            cpu_relax();
            if (spins % 64 != 0) continue;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if ((now.tv_sec - from.tv_sec) * 1000000000L + (now.tv_nsec - from.tv_nsec) < WATCH_NS) continue;
            int reading = READING;
            if (!n->state.compare_exchange_strong(reading, READING | WAITING, std::memory_order_acq_rel)) break;
            while (n->state.load(std::memory_order_acquire) == (READING | WAITING))
                futex_wait(n->state, READING | WAITING);
            break;
        }
    }
    R.ahead.fetch_sub(1, std::memory_order_relaxed);
    R.ahead_bytes.fetch_sub(n->counted, std::memory_order_relaxed);
    n->counted = 0;
    // Readers that found no room sleep until half of it is free again, so
    // that they are woken once for a run of reads, not once a read.
    if (R.want_room.load(std::memory_order_relaxed) && R.ahead.load(std::memory_order_relaxed) <= AHEAD_NODES / 2 &&
        R.ahead_bytes.load(std::memory_order_relaxed) <= AHEAD_BYTES / 2 && R.want_room.exchange(false))
        wake(true);
}

bool offer(Node* n) {
    const size_t count = n->listing.items.size();
    if (n->slot_room < count) {
        n->slots.reset(new (std::nothrow) Slot[count]);
        n->slot_room = n->slots ? count : 0;
        if (!n->slots) return false;
    }
    for (size_t i = 0; i < count; ++i) n->slots[i].store(nullptr, std::memory_order_relaxed);
    n->has_slots = true;
    // A reader that offers what it read claims from the frontier next
    // itself (it keeps the directory's descriptor), and the walk's thread
    // reads the first subdirectory of one it read itself: another reader is
    // woken only where there is more than one subdirectory to claim.
    const bool others = next_subdir(*R.w, n, n->next_sub + 1) < count;
    {
        std::lock_guard<SpinLock> hold(R.lock);
        try {
            R.frontier.insert(n);
        } catch (const std::bad_alloc&) {
            n->has_slots = false;
            return false;
        }
        n->in_frontier.store(true, std::memory_order_relaxed);
    }
    if (others) wake(false);
    return true;
}

void forget(Node* n) {
    // Out of the frontier for good once it is seen so: every claim from it
    // has pinned it by then, and ends before n goes.
    if (n->in_frontier.load(std::memory_order_acquire)) {
        std::lock_guard<SpinLock> hold(R.lock);
        if (n->in_frontier.load(std::memory_order_relaxed)) {
            R.frontier.erase(n);
            n->in_frontier.store(false, std::memory_order_relaxed);
        }
    }
    while (n->pins.load(std::memory_order_acquire) != 0) cpu_relax();
}

void release(Node* n) {
    if (n->owner < 0 || !R.running) {
        delete n;
        return;
    }
    std::atomic<Node*>& stack = given_back[n->owner];
    n->next_free = stack.load(std::memory_order_relaxed);
    while (!stack.compare_exchange_weak(n->next_free, n, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

namespace {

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
    for (;;) {
        {
            std::lock_guard<SpinLock> hold(R.lock);
            size_t i = 0;
            while (i < R.splits.size() && R.splits[i].split != &s) ++i;
            if (i == R.splits.size()) return;
            if (R.splits[i].helpers == 0) {
                R.splits.erase(R.splits.begin() + static_cast<long>(i));
                R.open_splits.fetch_sub(1);
                return;
            }
        }
        sched_yield();
    }
}

}  // namespace

bool split_host(Node* n, SplitHost& host) {
    if (!R.running) return false;
    host = SplitHost{offer_split, withdraw_split, n};
    return true;
}

}  // namespace pc::detail::walk::readers

namespace pc::detail {

void set_readahead_threads(int threads) {
    using walk::readers::SET_THREADS_MAX;
    walk::readers::configured = threads < 0 ? -1 : (threads > SET_THREADS_MAX ? SET_THREADS_MAX : threads);
}

int walk_threads() { return walk::readers::wanted(); }

void set_walk_budget(size_t nodes, size_t bytes) {
    walk::readers::AHEAD_NODES = nodes != 0 ? nodes : walk::readers::DEFAULT_AHEAD_NODES;
    walk::readers::AHEAD_BYTES = bytes != 0 ? bytes : walk::readers::DEFAULT_AHEAD_BYTES;
}

}  // namespace pc::detail
