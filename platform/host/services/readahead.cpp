// Directory read-ahead.  A depth-first walk enters the subdirectories of a
// directory in the order of their names, each one's subtree before the next;
// the walk keys of dir_read.h sort in exactly that order.  Every directory
// the walk will enter and that is known (a subdirectory of a snapshot the
// walk holds or of one read ahead) is a job; idle threads take the queued job
// that comes first in walk order, read the directory whole, and queue jobs
// for its subdirectories.  A thread that has just read a directory goes on
// with the next job relative to the descriptor it holds when that is a
// subdirectory, so a deep chain costs no path lookups; it closes every
// descriptor before it rests.
//
// The walk finds a job among those it knows (the subdirectories of what it
// has taken) without the threads' lock: each job's state word says whether
// it is queued, being read, or read.  Ready, the walk takes it; being read,
// the walk waits for it; only queued, the walk claims it and reads the
// directory itself.  The rule against searching a directory twice is
// applied by the search when it takes the read, as for its own read at that
// moment.  What reads not yet taken hold is bounded; threads wait for room.
// Jobs the walk passes are dropped with everything read below them.  The
// walk never frees what the threads allocated (it would wait for their
// allocator's locks): it hands it back to them.
//
// The threads start when a walk goes down (a find first in a subdirectory of
// a directory being searched), one for each job queued that no resting
// thread takes, up to the number wanted, and stop when its last search ends,
// at process exit and after a while without work.  They take no asynchronous
// signal: the program's handlers run on the walk's thread.
//
// This file is the walk's side; readahead_threads.cpp the threads'.
#include <chrono>
#include <mutex>
#include <unordered_set>

#include "platform/host/services/readahead_state.h"
#include "platform/pc.h"

namespace pc::detail {
namespace readahead {
namespace {

size_t set_bytes = 0;
unsigned set_snapshots = 0;
bool patient = false;

// The walk's side of the lock: it goes first (see SpinLock).
struct WalkLock {
    explicit WalkLock(SpinLock& m) : m_(m) { m_.lock_eagerly(); }
    ~WalkLock() { m_.unlock(); }
    WalkLock(const WalkLock&) = delete;
    WalkLock& operator=(const WalkLock&) = delete;
    SpinLock& m_;
};

// Hands what the walk is done with to the threads, a batch at a time.
void hand_back(State& s, bool now) {
    if (!now && s.spent_here.size() + s.snapshots_here.size() < SPENT_BATCH) return;
    WalkLock lk(s.mu);
    s.spent_jobs.insert(s.spent_jobs.end(), s.spent_here.begin(), s.spent_here.end());
    s.spent_here.clear();
    for (auto& snap : s.snapshots_here) s.spent_snapshots.push_back(std::move(snap));
    s.snapshots_here.clear();
}

// The walk is done with a job it has taken: its read is out, its children
// are known.
void spend(State& s, Job* j) {
    s.held_bytes.fetch_sub(j->bytes, std::memory_order_relaxed);
    s.held_reads.fetch_sub(1, std::memory_order_relaxed);
    s.spent_here.push_back(j);  // its children are not its to free now
}

// The walk has passed j: it and everything read below it go.
void drop(State& s, Job* root) {
    std::vector<Job*> stack{root};
    while (!stack.empty()) {
        Job* j = stack.back();
        stack.pop_back();
        int st = QUEUED;
        if (j->state.compare_exchange_strong(st, CLAIMED, std::memory_order_acq_rel)) continue;  // freed when met
        if (st == RUNNING && j->state.compare_exchange_strong(st, ABANDONED, std::memory_order_acq_rel)) continue;
        // DONE: its subdirectories were queued.
        stack.insert(stack.end(), j->children.begin(), j->children.end());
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
        std::lock_guard<SpinLock> lk(s.mu);
        s.active = true;
        s.stopping = false;
        s.cancel = false;
        s.wanted = static_cast<unsigned>(threads_wanted() - 1);
        s.budget_bytes = set_bytes != 0 ? set_bytes : DEFAULT_BYTES;
        s.budget_snapshots = set_snapshots != 0 ? set_snapshots : DEFAULT_SNAPSHOTS;
    }
    ensure_workers(s);
}

void queue_subdirs(const DirSnapshot& snap, const std::string& key, const std::string& after) {
    State& s = get();
    std::vector<Job*> children = make_children(key, snap, after);
    std::vector<Job*> fresh;
    for (Job* j : children) {
        if (s.known.insert(j).second)
            fresh.push_back(j);
        else
            delete j;  // known already
    }
    unsigned to_wake;
    bool spawn;
    {
        WalkLock lk(s.mu);
        s.seen.insert(Id{snap.dev, snap.ino});
        to_wake = queue_jobs(s, fresh.data(), fresh.size());
        spawn = more_wanted(s);
    }
    wake(s, to_wake);
    if (spawn) ensure_workers(s);
}

void dispose(std::unique_ptr<DirSnapshot> snap) {
    State& s = get();
    s.snapshots_here.push_back(std::move(snap));
    hand_back(s, false);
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
    auto it = s.known.find(std::string_view(key));
    if (it == s.known.end()) {
        ++s.stats.missed;
        return false;
    }
    Job* j = *it;
    s.known.erase(it);
    if (patient) {
        // Leaves a queued job to the threads while they have room for it.
        auto until = std::chrono::steady_clock::now() + PATIENCE;
        while (j->state.load(std::memory_order_acquire) == QUEUED &&
               s.held_bytes.load(std::memory_order_relaxed) < s.budget_bytes &&
               s.held_reads.load(std::memory_order_relaxed) < s.budget_snapshots &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(ROOM_NAP);
    }
    int st = QUEUED;
    if (j->state.compare_exchange_strong(st, CLAIMED, std::memory_order_acq_rel)) {
        ++s.stats.missed;  // not started: the walk reads it itself
        return false;
    }
    if (st == RUNNING) {
        ++s.stats.waited;
        // A read takes tens of microseconds: the walk watches for its end a
        // while before it asks to be woken, which would cost the reader.
        auto until = std::chrono::steady_clock::now() + WATCH_READ;
        for (unsigned n = 1; j->state.load(std::memory_order_acquire) == RUNNING; ++n) {
            if (help(s)) until = std::chrono::steady_clock::now() + WATCH_READ;  // perhaps the one waited for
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
    for (Job* c : j->children)
        if (!s.known.insert(c).second) drop(s, c);
    bool made = !j->failed;
    if (made) {
        out = std::move(j->result);
    } else {
        ++s.stats.missed;
    }
    spend(s, j);
    hand_back(s, false);
    return made;
}

void end() {
    off_for_walk = false;
    if (state == nullptr || !state->active) return;
    State& s = *state;
    tell_stop(s);
    std::list<Worker> all;
    {
        std::lock_guard<SpinLock> lk(s.mu);
        all.splice(all.end(), s.workers);
    }
    for (Worker& w : all) w.thread.join();
    // Alone now: every job still known, queued, or read below one of them.
    std::unordered_set<Job*> jobs;
    std::vector<Job*> stack(s.known.begin(), s.known.end());
    stack.insert(stack.end(), s.queue.begin(), s.queue.end());
    while (!stack.empty()) {
        Job* j = stack.back();
        stack.pop_back();
        if (!jobs.insert(j).second) continue;
        if (j->state.load() == DONE) stack.insert(stack.end(), j->children.begin(), j->children.end());
    }
    for (Job* j : jobs) delete j;
    s.known.clear();
    s.queue.clear();
    for (Job* j : s.spent_jobs) delete j;
    for (Job* j : s.spent_here) delete j;
    s.spent_jobs.clear();
    s.spent_here.clear();
    s.spent_snapshots.clear();
    s.snapshots_here.clear();
    s.seen.clear();
    s.held_bytes = 0;
    s.held_reads = 0;
    s.running = 0;
    s.active = false;
    s.stopping = false;
    s.cancel = false;
}

Stats stats() {
    State& s = get();
    std::lock_guard<SpinLock> lk(s.mu);
    Stats out = s.stats;
    out.read = s.reads;
    return out;
}

void reset_stats() {
    State& s = get();
    std::lock_guard<SpinLock> lk(s.mu);
    s.stats = Stats{};
    s.reads = 0;
}

void set_patient(bool wait) { patient = wait; }

void set_budget(size_t bytes, unsigned snapshots) {
    set_bytes = bytes;
    set_snapshots = snapshots;
}

}  // namespace readahead
}  // namespace pc::detail
