// Directory read-ahead.  A depth-first walk enters the subdirectories of a
// directory in the order of their names, each one's subtree before the next;
// the walk keys of dir_read.h sort in exactly that order.  Every directory
// the walk will enter and that is known (a subdirectory of a snapshot the
// walk holds or of one read ahead) is a job; idle threads take the queued job
// that comes first in walk order, read the directory whole, and queue jobs
// for its subdirectories.  A directory read by a thread stays open while the
// jobs for its subdirectories wait (a few dozen such at most), and each of
// them is opened by its name relative to it: no path is looked up from the
// root, and a deep chain costs no path lookups.  Siblings without
// subdirectories (by their link count) are taken several at a time, as many
// as the queue's length allows, and their reads handed over without the
// lock.  A very large subdirectory (by its size in the parent's read) is
// begun by the parent's reader at once, ahead of walk order: its names alone
// take milliseconds to read, and the other threads look at them while it
// reads on.
//
// The walk finds a job among those it knows (the subdirectories of what it
// has taken) without the threads' lock: each job's state word says whether
// it is queued, being read, or read.  Ready, the walk takes it; being read,
// the walk waits for it, and meanwhile makes a short queued read itself;
// only queued, the walk claims it and reads the directory itself.  What the
// walk is done with goes back to the thread that allocated it, to be freed
// or used again there.  The rule against searching a directory twice is
// applied by the search when it takes the read, as for its own read at that
// moment.  What reads not yet taken hold is bounded; threads wait for room.
// Jobs the walk passes are dropped with everything read below them.
//
// The threads start when a walk goes down (a find first in a subdirectory of
// a directory being searched), one for each job queued that no resting
// thread takes, up to the number wanted, and stop when its last search ends,
// at process exit and after a while without work.  They take no asynchronous
// signal: the program's handlers run on the walk's thread.
//
// This file is the walk's side; readahead_threads.cpp the threads'.
#include <sys/resource.h>

#include <chrono>
#include <mutex>

#include "platform/posix/readahead_state.h"
#include "platform/pc.h"

namespace pc::detail {
namespace readahead {
namespace {

size_t set_bytes = 0;
unsigned set_snapshots = 0;

// The walk is done with a job it has taken: its read is out, and its room
// free for the threads' next reads; its children are known (they are not
// its to free now).
void spend(State& s, Job* j) {
    s.held_bytes.fetch_sub(j->bytes, std::memory_order_relaxed);
    s.held_reads.fetch_sub(1, std::memory_order_relaxed);
    give_back(s, j);
}

// The walk has passed j: it and everything read below it go.
void drop(State& s, Job* root) {
    root->next_dropped = nullptr;
    for (Job* stack = root; stack != nullptr;) {
        Job* j = stack;
        stack = j->next_dropped;
        int st = QUEUED;
        if (j->state.compare_exchange_strong(st, CLAIMED, std::memory_order_acq_rel)) continue;  // freed when met
        if (st == RUNNING && j->state.compare_exchange_strong(st, ABANDONED, std::memory_order_acq_rel)) continue;
        // DONE: its subdirectories were queued.
        for (Job* c : j->children) {
            c->next_dropped = stack;
            stack = c;
        }
        spend(s, j);
    }
}

}  // namespace

namespace {
// Off for the rest of the walk: the walk ran short of descriptors.
bool off_for_walk = false;
}  // namespace

bool allowed() { return threads_wanted() > 1 && !off_for_walk; }

// The threads give back their descriptors by stopping.
void release_descriptors() {
    end();
    off_for_walk = true;
}

bool running() { return state != nullptr && state->active; }

void begin() {
    State& s = get();
    {
        std::lock_guard<Lock> lk(s.mu);
        s.active = true;
        s.stopping = false;
        s.cancel = false;
        s.wanted = static_cast<unsigned>(threads_wanted() - 1);
        s.budget_bytes = set_bytes != 0 ? set_bytes : DEFAULT_BYTES;
        s.budget_snapshots = set_snapshots != 0 ? set_snapshots : DEFAULT_SNAPSHOTS;
        struct rlimit files;
        rlim_t allowed = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur / 8 : 0;
        s.handles_max = allowed < HANDLES_MAX ? static_cast<unsigned>(allowed) : HANDLES_MAX;
    }
    ensure_workers(s);
}

void queue_subdirs(const DirSnapshot& snap, const std::string& key, const std::string& after) {
    State& s = get();
    // Short of memory, fewer are queued (perhaps none): the walk reads the
    // others itself.
    std::vector<Job*> fresh = make_children(key, snap, after);
    size_t kept = 0, i = 0;
    try {
        for (; i < fresh.size(); ++i) {
            if (s.known.insert(fresh[i]).second)
                fresh[kept++] = fresh[i];
            else
                free_job(fresh[i]);  // known already
        }
    } catch (const std::bad_alloc&) {
        for (; i < fresh.size(); ++i) free_job(fresh[i]);
    }
    unsigned to_wake;
    bool spawn;
    JobQueue::Run* run;
    {
        std::lock_guard<Lock> lk(s.mu);
        try {
            s.seen.insert(Id{snap.dev, snap.ino});
        } catch (const std::bad_alloc&) {
            // A thread may queue them again: the walk keeps the first it knows.
        }
        to_wake = queue_jobs(s, fresh.data(), kept, &run);
        spawn = more_wanted(s);
    }
    for (i = run != nullptr ? kept : 0; i < kept; ++i) {
        s.known.erase(fresh[i]);
        free_job(fresh[i]);
    }
    wake(s, to_wake);
    if (spawn) ensure_workers(s);
}

bool take(const std::string& key, DirRead& out) {
    State& s = get();
    // A depth-first walk never comes back to what lies before key.
    while (!s.known.empty() && (*s.known.begin())->key < key) {
        Job* j = *s.known.begin();
        s.known.erase(s.known.begin());
        drop(s, j);
        ++s.stats.dropped;
    }
    // Nearly always the first it knows: found without a search then.
    auto it = s.known.begin();
    if (it != s.known.end() && (*it)->key != key) it = s.known.find(std::string_view(key));
    if (it == s.known.end()) {
        ++s.stats.missed;
        return false;
    }
    Job* j = *it;
    s.known.erase(it);
    int st = QUEUED;
    if (j->state.compare_exchange_strong(st, CLAIMED, std::memory_order_acq_rel)) {
        ++s.stats.missed;  // not started: the walk reads it itself
        // The room is held by reads further on (a thread that found none
        // rests until it is freed, and the walk frees none while it reads
        // by itself): the threads are told to begin the next jobs anyway.
        if (!s.behind.load(std::memory_order_relaxed)) {
            s.behind.store(true, std::memory_order_relaxed);
            wake_all(s);
        }
        return false;
    }
    if (s.behind.load(std::memory_order_relaxed)) s.behind.store(false, std::memory_order_relaxed);
    if (st == RUNNING) {
        ++s.stats.waited;
        // A read takes tens of microseconds: the walk watches for its end a
        // while before it asks to be woken, which would cost the reader.
        auto until = std::chrono::steady_clock::now() + WATCH_READ;
        for (unsigned n = 1; j->state.load(std::memory_order_acquire) == RUNNING; ++n) {
            if (help(s) || read_one(s)) until = std::chrono::steady_clock::now() + WATCH_READ;
            cpu_relax();
            if (n % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        // Sequentially consistent with the reader's change of state: one of
        // the two sees the other's store.
        s.awaited.store(j);
        for (;;) {
            int seq = s.awaited_seq.load();
            if (j->state.load() != RUNNING) break;
            futex_wait(s.awaited_seq, seq, 10ms);
        }
        s.awaited.store(nullptr);
    } else {
        ++s.stats.ready;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    size_t i = 0;
    try {
        // In walk order: each goes in just after the one before.
        for (auto hint = s.known.end(); i < j->children.size(); ++i) {
            auto at = s.known.insert(hint, j->children[i]);
            if (*at != j->children[i]) drop(s, j->children[i]);  // known already
            else hint = std::next(at);
        }
    } catch (const std::bad_alloc&) {
        for (; i < j->children.size(); ++i) drop(s, j->children[i]);  // not read ahead after all
    }
    bool made = !j->failed;
    if (made) {
        out = std::move(j->result);
    } else {
        ++s.stats.missed;
    }
    spend(s, j);
    return made;
}

bool give_back(std::unique_ptr<DirSnapshot>& snap) {
    if (state == nullptr || !state->active || snap->owner < 0) return false;
    GivenBack& b = state->back[snap->owner];
    if (!give_to(b, b.snapshots, snap.get(), &DirSnapshot::next_back)) return false;
    snap.release();
    return true;
}

void left(dev_t dev, ino_t ino, const DirSnapshot* snap) {
    if (state == nullptr || !state->active || (snap != nullptr && !has_subdirectory(*snap))) return;
    State& s = *state;
    try {
        s.left.push_back(Id{dev, ino});
    } catch (const std::bad_alloc&) {
        return;  // it stays in seen
    }
    if (s.left.size() < LEFT_BATCH) return;
    std::lock_guard<Lock> lk(s.mu);
    for (const Id& id : s.left) s.seen.erase(id);
    s.left.clear();
}

void end() {
    off_for_walk = false;
    if (state == nullptr || !state->active) return;
    State& s = *state;
    tell_stop(s);
    std::list<Worker> all;
    {
        std::lock_guard<Lock> lk(s.mu);
        all.splice(all.end(), s.workers);
    }
    for (Worker& w : all) pthread_join(w.thread, nullptr);
    // Alone now: every job still known, queued, or read below one of them,
    // each met once; listed without allocating.
    Job* stack = nullptr;
    Job* all_jobs = nullptr;
    auto meet = [&stack](Job* j) {
        if (j->marked) return;
        j->marked = true;
        j->next_freed = stack;
        stack = j;
    };
    for (Job* j : s.known) meet(j);
    s.queue.for_each(meet);
    while (stack != nullptr) {
        Job* j = stack;
        stack = j->next_freed;
        if (j->state.load() == DONE)
            for (Job* c : j->children) meet(c);
        j->next_dropped = all_jobs;
        all_jobs = j;
    }
    while (all_jobs != nullptr) {
        Job* j = all_jobs;
        all_jobs = j->next_dropped;
        free_job(j);
    }
    for (int slot = 0; slot < SET_THREADS_MAX; ++slot) take_back(s, slot);
    s.known.clear();
    s.queue.clear();
    s.seen.clear();
    s.left.clear();
    s.held_bytes = 0;
    s.held_reads = 0;
    s.running = 0;
    s.behind = false;
    s.active = false;
    s.stopping = false;
    s.cancel = false;
}

Stats stats() {
    State& s = get();
    std::lock_guard<Lock> lk(s.mu);
    Stats out = s.stats;
    out.read = s.walk_reads.load();
    for (const GivenBack& b : s.back) out.read += b.reads.load();
    out.recorded = s.seen.size();
    return out;
}

void reset_stats() {
    State& s = get();
    std::lock_guard<Lock> lk(s.mu);
    s.stats = Stats{};
    s.walk_reads = 0;
    for (GivenBack& b : s.back) b.reads = 0;
}


void set_budget(size_t bytes, unsigned snapshots) {
    set_bytes = bytes;
    set_snapshots = snapshots;
}

}  // namespace readahead
}  // namespace pc::detail
