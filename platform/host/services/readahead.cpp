// Directory read-ahead.  A depth-first walk enters the subdirectories of a
// directory in the order of their names, each one's subtree before the next;
// the walk keys of dir_read.h sort in exactly that order.  Every directory
// the walk will enter and that is known (a subdirectory of a snapshot the
// walk holds or of one read ahead) is a job; idle threads take the job that
// comes first in walk order, read the directory whole and queue its
// subdirectories.  A thread that has just read a directory goes on with the
// next job relative to the descriptor it holds when that is a subdirectory,
// so a deep chain costs no path lookups; it closes every descriptor before it
// rests.
//
// The walk takes a read when it makes the find first: ready, or being made
// (it waits for that), or only queued (it reads the directory itself).  The
// rule against searching a directory twice is applied by the search when it
// takes the read, as it would be for its own read at that moment.  What the
// reads not yet taken hold is bounded; a job that comes before reads already
// made may push the last of them out.  Reads the walk has passed are dropped.
//
// The walk's thread never wakes a thread on its way: the threads spin for the
// lock, and one that waits for room naps and looks again.
//
// The threads start when a walk goes down (a find first in a subdirectory of
// a directory being searched) and stop when its last search ends, at process
// exit and after a while without work.  They take no asynchronous signal: the
// program's handlers run on the walk's thread.
#include "platform/host/services/readahead.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <list>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/host/services/spin_lock.h"
#include "platform/pc.h"
#include "platform/services.h"

namespace pc::detail {
namespace readahead {
namespace {

using namespace std::chrono_literals;

constexpr size_t DEFAULT_BYTES = 4u << 20;
constexpr unsigned DEFAULT_SNAPSHOTS = 4096;
constexpr int DEFAULT_THREADS_MAX = 16;
constexpr int SET_THREADS_MAX = 64;
constexpr auto IDLE_EXIT = 2s;
constexpr auto ROOM_NAP = 200us;
constexpr auto WATCH_READ = 200us;
constexpr auto WATCH_WORK = 100us;
constexpr auto EXIT_WAIT = 1s;
constexpr size_t PATH_TEXT_MAX = 4095;  // the host opens no longer path

enum JobState : int { QUEUED, RUNNING, DONE };

struct Job {
    std::string key;
    std::atomic<int> state{QUEUED};  // changed under the lock; the walk sleeps on it
    bool dropped = false;  // the walk passed it while it was being read
    bool failed = false;   // it could not be read here: the walk reads it itself
    bool wanted = false;   // the walk sleeps on it
    DirRead result;
    size_t bytes = 0;
};

struct KeyLess {
    using is_transparent = void;
    static std::string_view of(const Job* j) { return j->key; }
    static std::string_view of(std::string_view k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return of(a) < of(b);
    }
};
using JobSet = std::set<Job*, KeyLess>;

struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id&) const = default;
};
struct IdHash {
    size_t operator()(const Id& id) const { return std::hash<uint64_t>()(id.ino * 31 + id.dev); }
};

struct Worker {
    std::thread thread;
    bool exited = false;
};

struct State {
    SpinLock mu;
    std::atomic<int> work_seq{0};  // moves when jobs are queued or room is freed
    unsigned sleepers = 0;         // threads asleep on work_seq until jobs come
    bool active = false;
    bool stopping = false;
    std::atomic<bool> cancel{false};
    JobSet jobs;    // every job not taken
    JobSet queued;  // those not started
    JobSet done;    // those read, not taken
    std::unordered_set<Id, IdHash> seen;  // directories whose subdirectories are queued
    size_t held_bytes = 0;
    unsigned running = 0;
    std::list<Worker> workers;
    unsigned live = 0;
    unsigned wanted = 0;
    size_t budget_bytes = DEFAULT_BYTES;
    size_t budget_snapshots = DEFAULT_SNAPSHOTS;
    Stats stats{};
    State* before_fork = nullptr;  // kept reachable, never used again
};

// Never destroyed: a thread that outlives exit (blocked in a system call)
// finds its state intact until the process is gone.
State* state = nullptr;

std::atomic<int> configured_threads{-1};  // < 0: the default
size_t set_bytes = 0;
unsigned set_snapshots = 0;

unsigned machine_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// VORNAX_READAHEAD=0 (or 1): the plain walk; =N: N threads, at most the
// machine's cores.  Read once.
int default_threads() {
    static const int threads = [] {
        int cores = static_cast<int>(machine_cores());
        int n = cores < DEFAULT_THREADS_MAX ? cores : DEFAULT_THREADS_MAX;
        if (const char* v = getenv("VORNAX_READAHEAD"); v != nullptr && *v != '\0') {
            char* end = nullptr;
            long asked = strtol(v, &end, 10);
            if (*end == '\0' && asked >= 0) n = asked < cores ? static_cast<int>(asked) : cores;
        }
        return n;
    }();
    return threads;
}

int threads_wanted() {
    int n = configured_threads.load();
    return n < 0 ? default_threads() : n;
}

void stop_for_exit();

State& get() {
    if (state == nullptr) {
        state = new State;
        atexit(stop_for_exit);
        // A child of fork has none of the threads: it starts afresh.
        pthread_atfork(nullptr, nullptr, [] {
            if (state == nullptr || (!state->active && state->live == 0)) return;
            State* fresh = new State;
            fresh->before_fork = state;
            state = fresh;
        });
    }
    return *state;
}

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool has_subdirectory(const DirSnapshot& snap) {
    for (const DirEntry& e : snap.entries)
        if ((e.attr & ATTR_DIRECTORY) != 0 && !is_dot_name(snap.name(e))) return true;
    return false;
}

// The jobs for the subdirectories of snap (walk key `key`) that come after
// `after`; made outside the lock.
std::vector<Job*> make_children(const std::string& key, const DirSnapshot& snap, const std::string& after) {
    std::vector<Job*> out;
    for (const DirEntry& e : snap.entries) {
        if ((e.attr & ATTR_DIRECTORY) == 0 || is_dot_name(snap.name(e))) continue;
        if (key.size() + e.name_len > PATH_TEXT_MAX) continue;  // the child's path text: key less one NUL, plus name
        Job* j = new Job;
        j->key.reserve(key.size() + e.name_len + 1);
        j->key.append(key).append(snap.name(e), e.name_len).push_back('\0');
        if (after < j->key) {
            out.push_back(j);
        } else {
            delete j;
        }
    }
    return out;
}

// Queues the jobs that are not known yet; returns how many threads to wake.
unsigned queue_jobs(State& s, std::vector<Job*>& children) {
    unsigned added = 0;
    for (Job*& j : children) {
        if (!s.jobs.insert(j).second) continue;  // deleted by the caller
        s.queued.insert(j);
        j = nullptr;
        ++added;
    }
    if (added == 0) return 0;
    s.work_seq.fetch_add(1, std::memory_order_release);
    return added < s.sleepers ? added : s.sleepers;
}

void wake(State& s, unsigned n) {
    if (n > 0) futex_wake(s.work_seq, static_cast<int>(n));
}

void delete_all(std::vector<Job*>& jobs) {
    for (Job* j : jobs) delete j;
    jobs.clear();
}

void evict(State& s, Job* j) {
    s.done.erase(j);
    s.held_bytes -= j->bytes;
    j->bytes = 0;
    j->result = DirRead{};
    j->failed = false;
    j->state.store(QUEUED, std::memory_order_relaxed);
    s.queued.insert(j);
    ++s.stats.evicted;
}

// The first job in walk order, when there is room for its read; the reads
// furthest ahead make room for it.
Job* pick(State& s) {
    while (!s.queued.empty()) {
        Job* j = *s.queued.begin();
        if (s.held_bytes < s.budget_bytes && s.done.size() + s.running < s.budget_snapshots) {
            s.queued.erase(s.queued.begin());
            j->state.store(RUNNING, std::memory_order_relaxed);
            ++s.running;
            return j;
        }
        if (s.done.empty() || !(j->key < (*s.done.rbegin())->key)) return nullptr;
        evict(s, *s.done.rbegin());
    }
    return nullptr;
}

void publish(State& s, Job* j, DirRead&& r, bool failed) {
    --s.running;
    ++s.stats.read;
    if (j->dropped) {
        delete j;
        return;
    }
    j->failed = failed;
    j->result = std::move(r);
    j->bytes = sizeof(Job) + j->key.capacity() + (j->result.snap ? j->result.snap->bytes() : 0);
    s.done.insert(j);
    s.held_bytes += j->bytes;
    j->state.store(DONE, std::memory_order_release);
    // Under the lock: the walk cannot take the job (and free it) before.
    if (j->wanted) futex_wake(j->state, 1);
}

// Errors of the moment, not of the directory: the walk tries again itself.
bool transient(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM || err == EINTR || err == EAGAIN; }

// The name of child below parent when child is a subdirectory of it.
const char* child_name(const std::string& parent, const std::string& child) {
    if (child.size() <= parent.size() || child.compare(0, parent.size(), parent) != 0) return nullptr;
    const char* name = child.data() + parent.size();
    return strlen(name) + 1 == child.size() - parent.size() ? name : nullptr;
}

// Reads the job's directory, from fd when it is open already (relative to
// its parent, whose stat is then *parent).
void read_job(State& s, const std::string& key, int& fd, const struct stat* parent, struct stat& self,
              DirRead& r, bool& failed) {
    failed = false;
    if (fd < 0) fd = open_dir(-1, key_path(key).c_str());
    if (fd < 0) {
        int err = errno;
        failed = transient(err);
        r.err = open_error(err);
        return;
    }
    ReadHow how;
    how.cancel = &s.cancel;
    how.parent = parent;
    how.self = &self;
    try {
        read_open_dir(fd, WHOLE_DIRECTORY, how, r);
    } catch (const std::bad_alloc&) {
        r = DirRead{};
        failed = true;
    }
    if (r.err == -1) failed = true;  // cancelled
}

// True when work_seq moves from seq within a short while.
bool watch_for_work(State& s, int seq) {
    auto until = std::chrono::steady_clock::now() + WATCH_WORK;
    for (unsigned n = 1; s.work_seq.load(std::memory_order_acquire) == seq; ++n) {
        cpu_relax();
        if (n % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
    }
    return true;
}

void worker_main(State& s, Worker* self) {
    std::unique_lock<SpinLock> lk(s.mu);
    Job* job = nullptr;
    int fd = -1;              // job's directory, when opened relative to its parent
    struct stat parent, dir;  // the parent's stat then, and the directory's own
    auto rested_since = std::chrono::steady_clock::now();
    while (!s.stopping) {
        job = pick(s);
        if (job == nullptr) {
            // No job: sleep until one is queued.  No room: nap, look again.
            bool no_jobs = s.queued.empty();
            if (no_jobs && std::chrono::steady_clock::now() - rested_since >= IDLE_EXIT) break;
            int seq = s.work_seq.load(std::memory_order_acquire);
            lk.unlock();
            // A walk that reads a directory itself queues its subdirectories
            // and wants the first at once: a thread that watches a moment
            // takes the next ones before the walk comes to them.
            if (no_jobs && watch_for_work(s, seq)) {
                lk.lock();
                continue;
            }
            lk.lock();
            if (s.work_seq.load(std::memory_order_acquire) != seq) continue;
            s.sleepers += no_jobs;
            lk.unlock();
            futex_wait(s.work_seq, seq, no_jobs ? std::chrono::nanoseconds(IDLE_EXIT) : ROOM_NAP);
            lk.lock();
            s.sleepers -= no_jobs;
            continue;
        }
        lk.unlock();

        // Job after job while there are any; one that is a subdirectory of
        // the directory just read is opened relative to it.
        while (job != nullptr) {
            const std::string& key = job->key;  // a job being read stays
            DirRead r;
            bool failed;
            read_job(s, key, fd, fd >= 0 ? &parent : nullptr, dir, r, failed);
            bool subdirs = fd >= 0 && !failed && r.snap && has_subdirectory(*r.snap);
            if (fd >= 0 && !subdirs) {
                close(fd);
                fd = -1;
            }
            std::vector<Job*> children;
            if (subdirs) children = make_children(key, *r.snap, std::string());

            lk.lock();
            // The subdirectories are queued, and the next job taken, before
            // the read is handed over.
            unsigned to_wake = 0;
            if (subdirs && !s.stopping && !job->dropped && s.seen.insert(Id{r.dev, r.ino}).second) {
                to_wake = queue_jobs(s, children);
                r.expanded = true;
            }
            Job* next = s.stopping ? nullptr : pick(s);
            if (to_wake > s.queued.size()) to_wake = static_cast<unsigned>(s.queued.size());  // this one takes one
            const char* name = next != nullptr && fd >= 0 ? child_name(key, next->key) : nullptr;
            publish(s, job, std::move(r), failed);
            job = next;
            lk.unlock();
            wake(s, to_wake);
            delete_all(children);
            if (fd >= 0) {
                int child = name != nullptr ? open_dir(fd, name) : -1;
                close(fd);
                fd = child;
                parent = dir;
            }
        }
        rested_since = std::chrono::steady_clock::now();
        lk.lock();
    }
    if (fd >= 0) close(fd);
    --s.live;
    self->exited = true;
}

// Joins the threads that have ended by themselves.
void reap(State& s) {
    std::list<Worker> ended;
    {
        std::lock_guard<SpinLock> lk(s.mu);
        for (auto it = s.workers.begin(); it != s.workers.end();) {
            auto here = it++;
            if (here->exited) ended.splice(ended.end(), s.workers, here);
        }
    }
    for (Worker& w : ended) w.thread.join();
}

void ensure_workers(State& s) {
    reap(s);
    // The threads take only the signals that a fault of their own raises.
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (;;) {
        std::lock_guard<SpinLock> lk(s.mu);
        if (s.stopping || !s.active || s.live >= s.wanted) break;
        s.workers.emplace_back();
        Worker* w = &s.workers.back();
        try {
            w->thread = std::thread(worker_main, std::ref(s), w);
        } catch (const std::exception&) {
            s.workers.pop_back();
            break;
        }
        ++s.live;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void free_job(State& s, Job* j) {
    if (j->state.load(std::memory_order_relaxed) == RUNNING) {
        j->dropped = true;  // its thread deletes it
        return;
    }
    if (j->state.load(std::memory_order_relaxed) == QUEUED) s.queued.erase(j);
    if (j->state.load(std::memory_order_relaxed) == DONE) {
        s.done.erase(j);
        s.held_bytes -= j->bytes;
    }
    delete j;
}

// Tells the threads to stop; true when it could.
bool tell_stop(State& s) {
    s.cancel = true;
    auto deadline = std::chrono::steady_clock::now() + EXIT_WAIT;
    while (!s.mu.try_lock()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    s.stopping = true;
    s.work_seq.fetch_add(1);
    s.mu.unlock();
    futex_wake(s.work_seq, INT32_MAX);
    return true;
}

// At exit the threads are told to stop and given a moment; one still blocked
// in a system call then is left to end with the process.
void stop_for_exit() {
    State* sp = state;
    if (sp == nullptr || !tell_stop(*sp)) return;
    State& s = *sp;
    auto deadline = std::chrono::steady_clock::now() + EXIT_WAIT;
    std::unique_lock<SpinLock> lk(s.mu);
    while (s.live > 0 && std::chrono::steady_clock::now() < deadline) {
        lk.unlock();
        std::this_thread::sleep_for(1ms);
        lk.lock();
    }
    for (Worker& w : s.workers) {
        if (w.exited)
            w.thread.join();
        else
            w.thread.detach();
    }
    s.workers.clear();
}

// The lock as the walk's thread takes it: eagerly (see SpinLock).
class WalkLock {
public:
    explicit WalkLock(SpinLock& m) : m_(m) { lock(); }
    ~WalkLock() {
        if (held_) m_.unlock();
    }
    WalkLock(const WalkLock&) = delete;
    WalkLock& operator=(const WalkLock&) = delete;
    void lock() {
        m_.lock_eagerly();
        held_ = true;
    }
    void unlock() {
        held_ = false;
        m_.unlock();
    }

private:
    SpinLock& m_;
    bool held_ = false;
};

}  // namespace

bool allowed() { return threads_wanted() > 1; }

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

void queue_subdirs(const DirSnapshot& snap, const std::string& after) {
    State& s = get();
    std::vector<Job*> children = make_children(snap.key, snap, after);
    unsigned to_wake;
    bool spawn;
    {
        WalkLock lk(s.mu);
        s.seen.insert(Id{snap.dev, snap.ino});
        to_wake = queue_jobs(s, children);
        spawn = s.live < s.wanted && !s.queued.empty();
    }
    wake(s, to_wake);
    delete_all(children);
    if (spawn) ensure_workers(s);
}

bool take(const std::string& key, DirRead& out) {
    State& s = get();
    WalkLock lk(s.mu);
    // A depth-first walk never comes back to what lies before key.
    bool freed = false;
    while (!s.jobs.empty() && (*s.jobs.begin())->key < key) {
        Job* j = *s.jobs.begin();
        s.jobs.erase(s.jobs.begin());
        free_job(s, j);
        ++s.stats.dropped;
        freed = true;
    }
    auto it = s.jobs.find(std::string_view(key));
    Job* j = it == s.jobs.end() ? nullptr : *it;
    if (j == nullptr || j->state.load(std::memory_order_relaxed) == QUEUED) {
        if (j != nullptr) {
            s.jobs.erase(it);
            free_job(s, j);
        }
        ++s.stats.missed;
        if (freed) s.work_seq.fetch_add(1, std::memory_order_release);
        return false;
    }
    if (j->state.load(std::memory_order_relaxed) == RUNNING) {
        ++s.stats.waited;
        // A read takes tens of microseconds: the walk watches for its end
        // a while before it asks to be woken, which would cost the reader.
        lk.unlock();
        auto until = std::chrono::steady_clock::now() + WATCH_READ;
        for (unsigned n = 1; j->state.load(std::memory_order_acquire) != DONE; ++n) {
            cpu_relax();
            if (n % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        lk.lock();
        j->wanted = true;
        while (j->state.load(std::memory_order_acquire) != DONE) {
            lk.unlock();
            futex_wait(j->state, RUNNING, 10ms);
            lk.lock();
        }
    } else {
        ++s.stats.ready;
    }
    s.jobs.erase(j);
    s.done.erase(j);
    s.held_bytes -= j->bytes;
    s.work_seq.fetch_add(1, std::memory_order_release);  // room: the napping threads see it
    bool made = !j->failed;
    if (made) out = std::move(j->result);
    if (!made) ++s.stats.missed;
    lk.unlock();
    delete j;
    return made;
}

void end() {
    if (state == nullptr || !state->active) return;
    State& s = *state;
    tell_stop(s);
    std::list<Worker> all;
    {
        std::lock_guard<SpinLock> lk(s.mu);
        all.splice(all.end(), s.workers);
    }
    for (Worker& w : all) w.thread.join();
    std::lock_guard<SpinLock> lk(s.mu);
    while (!s.jobs.empty()) {
        Job* j = *s.jobs.begin();
        s.jobs.erase(s.jobs.begin());
        free_job(s, j);
    }
    s.seen.clear();
    s.active = false;
    s.stopping = false;
    s.cancel = false;
}

Stats stats() {
    State& s = get();
    std::lock_guard<SpinLock> lk(s.mu);
    return s.stats;
}

void reset_stats() {
    State& s = get();
    std::lock_guard<SpinLock> lk(s.mu);
    s.stats = Stats{};
}

void set_budget(size_t bytes, unsigned snapshots) {
    set_bytes = bytes;
    set_snapshots = snapshots;
}

unsigned live_threads() {
    if (state == nullptr) return 0;
    std::lock_guard<SpinLock> lk(state->mu);
    return state->live;
}

}  // namespace readahead

void set_readahead_threads(int threads) {
    using readahead::SET_THREADS_MAX;
    readahead::configured_threads = threads < 0 ? -1 : (threads > SET_THREADS_MAX ? SET_THREADS_MAX : threads);
}

}  // namespace pc::detail
