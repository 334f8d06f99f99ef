// The read-ahead's jobs and shared state, between its walk side
// (readahead.cpp) and its threads (readahead_threads.cpp).  Internal to the
// services.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/posix/dir_read.h"
#include "platform/posix/readahead.h"
#include "platform/posix/readahead_queue.h"
#include "platform/posix/futex.h"

namespace pc::detail::readahead {

using namespace std::chrono_literals;

// Reads made and not yet taken by the walk, at most.  With ten threads half
// as much filled up with the directories of many subdirectories that the
// threads had read far ahead of the walk: they napped for room while the
// walk waited for the directories next to it (100,000 one-file directories:
// 181 ms against 164).
inline constexpr size_t DEFAULT_BYTES = 1u << 20;
inline constexpr unsigned DEFAULT_SNAPSHOTS = 4096;
// Each thread adds up to half a megabyte on a tree of many small
// directories (the jobs for the subdirectories of the large directory it
// reads, what it holds of the reads not yet taken, its allocator arena's
// spare room): with 12 the whole program came to 7.2-7.7 MB there and on a
// copy of /usr, with 14 to 8.2-8.9 MB.
inline constexpr int DEFAULT_THREADS_MAX = 12;
inline constexpr int THREADS_FROM = 3;  // usable CPUs below which read-ahead stays off
inline constexpr int SET_THREADS_MAX = 64;
inline constexpr auto IDLE_EXIT = 2s;
inline constexpr auto ROOM_NAP = 200us;
inline constexpr auto WATCH_READ = 200us;
inline constexpr auto EXIT_WAIT = 1s;
inline constexpr size_t PATH_TEXT_MAX = 4095;  // the host opens no longer path
inline constexpr size_t READER_STACK = 256u << 10;  // a reading thread's stack
inline constexpr size_t CHILD_JOBS_MAX = 2048;  // jobs queued for one directory's subdirectories
inline constexpr size_t MAPPED_BLOCK_BYTES = 64u << 10;  // a block of jobs this large is mapped by itself
inline constexpr size_t BATCH_MAX = 16;  // queued siblings a thread takes at once from a long queue
inline constexpr unsigned HANDLES_MAX = 64;  // at most, and an eighth of the descriptors allowed
inline constexpr uint64_t SHORT_DIR_BYTES = 4096;  // the reads the walk makes while it waits
inline constexpr uint64_t BIG_DIR_BYTES = 256u << 10;  // begun ahead of walk order (some 5,000 names)
inline constexpr unsigned GIVEN_BACK_MAX = 256;  // waiting for one thread; the walk frees more itself
inline constexpr unsigned SPLITS_MAX = 8;  // large directories shared at once
inline constexpr size_t LEFT_BATCH = 64;  // directories left, taken out of seen at once

// QUEUED -> RUNNING (a thread takes it) -> DONE (read); QUEUED -> CLAIMED
// (the walk reads it itself, or has passed it; the thread that meets it in
// the queue frees it); RUNNING -> ABANDONED (the walk has passed it; its
// reader frees it).
enum JobState : int { QUEUED, RUNNING, DONE, CLAIMED, ABANDONED };

// A directory a thread has read, kept open while the jobs for its
// subdirectories wait: each is opened by its name relative to it, and its
// stat stands for their "..".  Closed when the last of them lets it go.
struct DirHandle {
    int fd;
    struct stat st;
    std::atomic<unsigned> refs;
};
void release_handle(DirHandle* h);

// The jobs made at once for one directory's subdirectories, with their walk
// keys, lie in one allocation, freed when the last of them is (free_job).
// A large one is mapped by itself, so that its pages go back when it goes:
// a thread's allocator arena keeps the room it has once held, and each
// reader's would keep the jobs of the largest directory it has read.
struct JobBlock {
    std::atomic<unsigned> refs;  // its jobs not yet freed
    size_t bytes;                // the allocation's size: mapped from MAPPED_BLOCK_BYTES on
};

struct Job {
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (parent_dir != nullptr) release_handle(parent_dir);
    }
    std::string_view key;  // in its block
    JobBlock* block = nullptr;
    DirHandle* parent_dir = nullptr;  // its parent, open (until it is opened)
    std::atomic<int> state{QUEUED};
    bool no_subdirs = false;  // the parent's read says so: taken with its siblings
    bool short_read = false;  // a directory of one block, by its size in the parent's read
    bool marked = false;      // met already at the end
    // Written by the reader before DONE, with result, children and bytes:
    bool failed = false;  // it could not be read here: the walk reads it itself
    // Its inode, time and size in the parent's read: its own stat when it is
    // opened by its name relative to the parent, so that it is not taken again.
    uint64_t ino = 0;
    int64_t mtime = 0;
    uint64_t size = 0;
    DirRead result;
    std::vector<Job*> children;  // the jobs for its subdirectories
    size_t bytes = 0;
    // Lists made without allocating, so that freeing never needs memory: the
    // walk's jobs to drop, and jobs to free (a thread's own, or at the end).
    Job* next_dropped = nullptr;
    Job* next_freed = nullptr;
    int owner = -1;  // the slot of the thread that made it (-1: the walk)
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
using JobQueue = RunQueue<Job>;

struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id&) const = default;
};
struct IdHash {
    size_t operator()(const Id& id) const { return std::hash<uint64_t>()(id.ino * 31 + id.dev); }
};

struct Worker {
    pthread_t thread;
    bool exited = false;
    int slot = -1;  // its place in State::back
};

// What the walk is done with, given back to the thread that allocated it:
// that thread frees or reuses it in its own arena, so the walk neither
// frees memory of other threads nor waits on their arenas' locks.
struct alignas(64) GivenBack {
    std::atomic<Job*> jobs{nullptr};  // linked by next_freed
    std::atomic<DirSnapshot*> snapshots{nullptr};  // linked by next_back
    std::atomic<unsigned> count{0};
    // Directories the thread has read (Stats::read), counted here, not in a
    // word every thread changes.
    std::atomic<unsigned long> reads{0};
};

// Puts p on list, one of b's, linked by p's member next: false when b holds
// GIVEN_BACK_MAX already (the caller frees p).
template <typename T>
bool give_to(GivenBack& b, std::atomic<T*>& list, T* p, T* T::*next) {
    if (b.count.load(std::memory_order_relaxed) >= GIVEN_BACK_MAX) return false;
    b.count.fetch_add(1, std::memory_order_relaxed);
    p->*next = list.load(std::memory_order_relaxed);
    while (!list.compare_exchange_weak(p->*next, p, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return true;
}

// The threads' lock: a thread that finds it held spins a bounded while
// before it sleeps, since it is held for a moment only (a plain mutex
// sleeps at once, and its holder pays for a wake at every unlock).
class Lock {
public:
    Lock() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock() { pthread_mutex_lock(&m_); }
    void unlock() { pthread_mutex_unlock(&m_); }
    bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }

private:
    pthread_mutex_t m_;
};

struct State {
    // Under mu:
    Lock mu;
    JobQueue queue;  // not started, in walk order (claimed ones until met)
    std::unordered_set<Id, IdHash> seen;  // directories whose subdirectories are queued (until the walk leaves them)
    std::atomic<unsigned> running{0};  // reads begun and not handed over
    unsigned sleepers = 0;  // threads asleep until jobs come
    bool stopping = false;
    std::list<Worker> workers;
    unsigned live = 0;
    unsigned wanted = 0;
    size_t budget_bytes = DEFAULT_BYTES;
    size_t budget_snapshots = DEFAULT_SNAPSHOTS;
    uint64_t slots_used = 0;  // under mu
    unsigned handles_max = 0;  // set for each walk from the descriptors allowed

    // Each of the groups below has a cache line of its own: the counters
    // that every read changes, apart from the flag every read checks, the
    // walk's wait, and the splits that every thread looks for between jobs.
    alignas(64) std::atomic<int> work_seq{0};  // moves when jobs are queued and when every thread is woken
    std::atomic<size_t> held_bytes{0};         // reads made and not taken
    std::atomic<unsigned> held_reads{0};
    std::atomic<unsigned> handles{0};  // directories kept open for their subdirectories

    alignas(64) std::atomic<bool> cancel{false};

    alignas(64) std::atomic<Job*> awaited{nullptr};  // the job the walk sleeps for
    std::atomic<int> awaited_seq{0};                  // its futex word

    // The large directories being read and looked at by several threads,
    // one a slot, and the threads that help with each slot's.
    alignas(64) std::atomic<Split*> splits[SPLITS_MAX] = {};
    alignas(64) std::atomic<int> split_helpers[SPLITS_MAX] = {};
    GivenBack back[SET_THREADS_MAX];
    std::atomic<unsigned long> walk_reads{0};  // the reads the walk made as a thread would

    // The walk's own:
    bool active = false;
    // Written by the walk, read by the threads when room runs out (on the
    // walk's line, not on one that every read writes): the walk has come to
    // a job no thread had begun, and has taken no read made since, so the
    // threads begin the next jobs whatever room is left.
    std::atomic<bool> behind{false};
    JobSet known;  // jobs the walk may take
    std::vector<Id> left;  // directories the walk has left, still in seen
    Stats stats{};
};

// Never destroyed: a thread that outlives exit (blocked in a system call)
// finds its state intact until the process is gone.
extern State* state;

// The state, made at the first call.
State& get();
// Threads reading directories during a walk, the walk's own included.
int threads_wanted();
// The CPUs this process may use (readahead_cpus.cpp): its affinity mask,
// bounded by its cgroups' CPU quotas.
unsigned usable_cpus();
// The whole CPUs a quota of "QUOTA PERIOD" allows, rounded up (0: none,
// as for "max" or -1).
unsigned cpus_in_quota(const char* text);

bool is_dot_name(const char* name);
bool has_subdirectory(const DirSnapshot& snap);
// The jobs for the subdirectories of snap (walk key `key`) that come after
// `after`, the first CHILD_JOBS_MAX of them, or fewer when memory runs short.
std::vector<Job*> make_children(std::string_view key, const DirSnapshot& snap, std::string_view after);
// Frees a job (its block with the last of the block's jobs).
void free_job(Job* j);
// Frees a job with the jobs it was given for its subdirectories.
void delete_tree(Job* root);
// Queues n jobs in walk order as one run of the queue, which *run gets
// (null when memory runs short: none is queued); returns how many resting
// threads to wake (under mu).
unsigned queue_jobs(State& s, Job* const* jobs, size_t n, JobQueue::Run** run);
void wake(State& s, unsigned n);
// Moves work_seq, so that a thread about to rest looks again, and wakes
// every resting thread, those resting for room too.
void wake_all(State& s);

// True when a thread more would find a queued job no resting thread takes,
// and the number wanted allows it (under mu).
bool more_wanted(const State& s);
// Starts threads while more_wanted: a walk gets as many as it has jobs at
// once, up to the number wanted (a deep chain one or two, a wide tree all).
void ensure_workers(State& s);
// Tells the threads to stop; true when it could.
bool tell_stop(State& s);
// Helps with a large directory being read; true when it looked at entries
// of one.
bool help(State& s);
// The walk, waiting for a read, makes the first queued one itself, as a
// thread would: false when there was none to make.
bool read_one(State& s);
// The walk is done with job j: it goes back to the thread that made it.
void give_back(State& s, Job* j);
// Counts a read made by this thread (Stats::read).
void count_read(State& s);
// Frees or keeps what was given back to slot (its thread, or alone at the end).
void take_back(State& s, int slot);

}  // namespace pc::detail::readahead
