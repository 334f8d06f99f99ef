// Directory read-ahead: its threads.  They take the queued job that comes
// first in walk order (with its queued siblings, when it and they have no
// subdirectories), read the directory, hand the read over and queue jobs for
// its subdirectories, keeping it open for their reads; a large directory's
// entries are looked at by several of them at once.  What the walk gives
// back is freed or used again by the thread that made it.  The number of
// threads, their start, their rest and their end (with the walk, at exit)
// are here too.
#include <errno.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>

#include "platform/posix/readahead_state.h"
#include "platform/pc.h"
#include "platform/posix/services.h"

namespace pc::detail {
namespace readahead {

State* state = nullptr;

namespace {

std::atomic<int> configured_threads{-1};  // < 0: the default
thread_local int my_slot = -1;  // this thread's place in State::back (-1: the walk's thread)

// As many threads as the process may use CPUs, but none below THREADS_FROM:
// on two CPUs a reading thread takes the walk's own CPU time, and handing
// reads over costs more than it gains.  VORNAX_READAHEAD=0 (or 1): the plain
// walk; =N: N threads, at most the CPUs the process may use.  Read once.
int default_threads() {
    static const int threads = [] {
        int cores = static_cast<int>(usable_cpus());
        int n = cores < THREADS_FROM ? 1 : cores < DEFAULT_THREADS_MAX ? cores : DEFAULT_THREADS_MAX;
        if (const char* v = getenv("VORNAX_READAHEAD"); v != nullptr && *v != '\0') {
            char* end = nullptr;
            long asked = strtol(v, &end, 10);
            if (*end == '\0' && asked >= 0) n = asked < cores ? static_cast<int>(asked) : cores;
        }
        return n;
    }();
    return threads;
}

}  // namespace

int threads_wanted() {
    int n = configured_threads.load();
    return n < 0 ? default_threads() : n;
}

namespace {

void stop_for_exit();

}  // namespace

State& get() {
    if (state == nullptr) {
        // Each thread allocates from an arena of its own (the allocator's
        // default): threads sharing arenas wait for each other's locks.
        // Under a limit of address space (an arena reserves 64 MB of it at
        // once, room the walk needs) they share the program's.
        struct rlimit limit;
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
        state = new State;
        atexit(stop_for_exit);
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

namespace {

std::atomic<unsigned> job_blocks{0};  // not yet freed

// Room for bytes, mapped by itself when large (MAPPED_BLOCK_BYTES); null
// when there is none.
JobBlock* new_block(size_t bytes) {
    const bool mapped = bytes >= MAPPED_BLOCK_BYTES;
    void* at = mapped ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::operator new(bytes, std::nothrow);
    if (at == (mapped ? MAP_FAILED : nullptr)) return nullptr;
    job_blocks.fetch_add(1, std::memory_order_relaxed);
    return new (at) JobBlock{{0}, bytes};
}

void free_block(JobBlock* b) {
    job_blocks.fetch_sub(1, std::memory_order_relaxed);
    const size_t bytes = b->bytes;
    b->~JobBlock();
    if (bytes >= MAPPED_BLOCK_BYTES)
        munmap(b, bytes);
    else
        ::operator delete(b);
}

}  // namespace

void free_job(Job* j) {
    JobBlock* b = j->block;
    j->~Job();
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) free_block(b);
}

// The jobs for the subdirectories of snap (walk key `key`) that come after
// `after`, in one block: counted first, then made.
std::vector<Job*> make_children(std::string_view key, const DirSnapshot& snap, std::string_view after) {
    std::string child;  // a child's key (key, its name and a NUL), for the test against after
    std::vector<Job*> out;
    size_t n = 0, key_bytes = 0;
    auto wanted = [&](const DirEntry& e) {
        if ((e.attr & ATTR_DIRECTORY) == 0 || is_dot_name(snap.name(e))) return false;
        if (key.size() + e.name_len > PATH_TEXT_MAX) return false;  // the child's path text: key less one NUL, plus name
        if (after.empty()) return true;
        child.assign(key).append(snap.name(e), e.name_len).push_back('\0');
        return after < child;
    };
    try {
        if (!after.empty()) child.reserve(PATH_TEXT_MAX + 1);  // none made later
        for (const DirEntry& e : snap.entries) {
            if (!wanted(e)) continue;
            key_bytes += key.size() + e.name_len + 1;
            // The first ones only of a directory with very many: the walk
            // reads the rest itself, and what lies below them ahead again.
            if (++n == CHILD_JOBS_MAX) break;
        }
        if (n == 0) return out;
        out.reserve(n);
    } catch (const std::bad_alloc&) {
        return {};  // none is read ahead; the walk reads them itself
    }
    const size_t jobs_at = (sizeof(JobBlock) + alignof(Job) - 1) / alignof(Job) * alignof(Job);
    JobBlock* b = new_block(jobs_at + n * sizeof(Job) + key_bytes);
    if (b == nullptr) return {};
    b->refs.store(static_cast<unsigned>(n), std::memory_order_relaxed);
    Job* jobs = reinterpret_cast<Job*>(reinterpret_cast<char*>(b) + jobs_at);
    char* keys = reinterpret_cast<char*>(jobs + n);
    for (const DirEntry& e : snap.entries) {
        if (out.size() == n) break;
        if (!wanted(e)) continue;
        Job* j = new (jobs + out.size()) Job;
        j->block = b;
        j->owner = my_slot;
        memcpy(keys, key.data(), key.size());
        memcpy(keys + key.size(), snap.name(e), e.name_len);
        keys[key.size() + e.name_len] = '\0';
        j->key = std::string_view(keys, key.size() + e.name_len + 1);
        keys += j->key.size();
        j->no_subdirs = e.no_subdirs != 0;
        j->short_read = e.size <= SHORT_DIR_BYTES;
        j->ino = e.ino;
        j->mtime = e.mtime;
        j->size = e.size;
        out.push_back(j);
    }
    return out;
}

void delete_tree(Job* root) {
    root->next_freed = nullptr;
    for (Job* stack = root; stack != nullptr;) {
        Job* j = stack;
        stack = j->next_freed;
        for (Job* c : j->children) {
            c->next_freed = stack;
            stack = c;
        }
        free_job(j);
    }
}

unsigned queue_jobs(State& s, Job* const* jobs, size_t n, JobQueue::Run** run) {
    *run = n > 0 ? s.queue.push(jobs, n) : nullptr;
    if (*run == nullptr) return 0;  // the caller frees them
    s.work_seq.fetch_add(1, std::memory_order_release);
    return n < s.sleepers ? static_cast<unsigned>(n) : s.sleepers;
}

void wake(State& s, unsigned n) {
    if (n > 0) futex_wake(s.work_seq, static_cast<int>(n));
}

void wake_all(State& s) {
    s.work_seq.fetch_add(1);
    futex_wake(s.work_seq, INT32_MAX);
}

namespace {

// Room for one read more (under mu).
bool room(const State& s) {
    return s.held_bytes.load(std::memory_order_relaxed) < s.budget_bytes &&
           s.held_reads.load(std::memory_order_relaxed) + s.running.load(std::memory_order_relaxed) <
               s.budget_snapshots;
}

// Room for one read more, or the walk has come to a job not yet begun: the
// reads held then lie further on than where it is, and the jobs it comes to
// next are begun whatever they hold (under mu).
bool may_begin(const State& s) { return room(s) || s.behind.load(std::memory_order_relaxed); }

// The first queued job in walk order, when it may begin (may_begin) and,
// with short_only, it is a short one (under mu).  Jobs the walk has claimed
// are taken out on the way.
Job* pick(State& s, Job*& to_free, bool short_only) {
    while (!s.queue.empty()) {
        Job* j = s.queue.front();
        if (j->state.load(std::memory_order_acquire) == QUEUED && (!may_begin(s) || (short_only && !j->short_read)))
            return nullptr;
        s.queue.pop_front();
        int expected = QUEUED;
        if (j->state.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) {
            ++s.running;
            return j;
        }
        j->next_freed = to_free;  // claimed
        to_free = j;
    }
    return nullptr;
}

// The length of the walk key of key's parent (key less its last name).
size_t parent_length(std::string_view key) {
    size_t at = key.size() - 1;  // key's final NUL
    while (at > 0 && key[at - 1] != '\0') --at;
    return at;
}

// With a long queue, the queued siblings that follow job in walk order, up
// to BATCH_MAX - 1 of them, taken with it (under mu): one hold of the lock
// for several reads, and each read without subdirectories is handed over
// without it.  They are RUNNING from here, so the walk waits for them
// instead of reading them itself.
size_t pick_siblings(State& s, const Job* job, Job** out, Job*& to_free) {
    if (!job->no_subdirs || s.queue.size() < 2 * static_cast<size_t>(s.live)) return 0;
    // The longer the queue, the more: a share of it for each thread.
    const size_t most = std::min(BATCH_MAX - 1, s.queue.size() / (2 * std::max<size_t>(s.live, 1)));
    size_t plen = parent_length(job->key);
    size_t n = 0;
    while (n < most && !s.queue.empty() && may_begin(s)) {
        Job* j = s.queue.front();
        std::string_view k = j->key;
        if (!j->no_subdirs || k.size() <= plen || k.compare(0, plen, job->key, 0, plen) != 0 ||
            parent_length(k) != plen)
            break;
        s.queue.pop_front();
        int expected = QUEUED;
        if (j->state.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) {
            ++s.running;
            out[n++] = j;
        } else {
            j->next_freed = to_free;  // claimed
            to_free = j;
        }
    }
    return n;
}

}  // namespace

// Helps with the splits in progress; true when it looked at entries of one.
// A slot's count of helpers goes up before its split is looked for, so the
// split's owner, who waits for the count to fall to zero after withdrawing
// it, outlasts them all.
bool help(State& s) {
    bool looked = false;
    for (unsigned i = 0; i < SPLITS_MAX; ++i) {
        if (s.splits[i].load(std::memory_order_relaxed) == nullptr) continue;  // the usual case, without a write
        s.split_helpers[i].fetch_add(1);
        if (Split* t = s.splits[i].load(); t != nullptr) looked = work_on(*t) || looked;
        if (s.split_helpers[i].fetch_sub(1) == 1) s.split_helpers[i].notify_all();
    }
    return looked;
}

namespace {

// Wakes as many resting threads as t has ranges ready, to help with it.  (A
// thread between jobs helps before it takes the next.)
void wake_helpers(State& s, const Split& t) {
    const size_t ready = t.ready.load(std::memory_order_relaxed), next = t.next.load(std::memory_order_relaxed);
    const size_t ranges = (ready > next ? ready - next : 0) / t.range + 1;
    s.work_seq.fetch_add(1, std::memory_order_release);  // a thread about to rest looks again
    wake(s, ranges < SET_THREADS_MAX ? static_cast<unsigned>(ranges) : SET_THREADS_MAX);
}

// ReadHow::share for the threads' reads: a split takes a free slot, or is
// not offered.
bool offer_split(Split& t) {
    State& s = *state;
    for (unsigned i = 0; i < SPLITS_MAX; ++i) {
        Split* none = nullptr;
        if (s.splits[i].compare_exchange_strong(none, &t)) {
            t.slot = i;
            wake_helpers(s, t);
            return true;
        }
    }
    return false;
}

void more_split(Split& t) { wake_helpers(*state, t); }

// The helpers hold the split's address until they leave its slot.
void withdraw_split(Split& t) {
    State& s = *state;
    s.splits[t.slot].store(nullptr);
    std::atomic<int>& helpers = s.split_helpers[t.slot];
    for (int n; (n = helpers.load()) != 0;) helpers.wait(n);
}

const Sharing THREADS_SHARING = {offer_split, more_split, withdraw_split};

// Errors of the moment, not of the directory: the walk tries again itself.
bool transient(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM || err == EINTR || err == EAGAIN; }

// Opens job's directory (its walk key is key): by its name relative to its
// parent when the parent's reader kept that open (then parent gets the
// parent's stat and *relative is true), else by its path.
int open_job(Job* job, const std::string& key, struct stat& parent, bool* relative) {
    *relative = false;
    if (DirHandle* h = job->parent_dir; h != nullptr) {
        job->parent_dir = nullptr;
        int fd = open_dir(h->fd, key.c_str() + parent_length(key));
        if (fd >= 0) parent = h->st;
        release_handle(h);
        *relative = fd >= 0;
        if (fd >= 0) return fd;
    }
    try {
        return open_dir(-1, key_path(key).c_str());
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
}

// True when the read has subdirectories; without, it is marked as having
// them queued (there is nothing to queue).  Before the read is handed over,
// outside the lock: a large directory's entries take a while to look at.
bool with_subdirs(DirRead& r) {
    if (!r.snap) return false;
    if (has_subdirectory(*r.snap)) return true;
    r.expanded = true;
    return false;
}

// The directory just read, open on fd, stays open for the reads of its
// subdirectories (children) while fewer than handles_max are kept so;
// otherwise it is closed.
void keep_open(State& s, int fd, const struct stat& st, const std::vector<Job*>& children) {
    if (!children.empty() && s.handles.load(std::memory_order_relaxed) < s.handles_max) {
        try {
            DirHandle* h = new DirHandle;
            h->fd = fd;
            h->st = st;
            h->refs.store(static_cast<unsigned>(children.size()), std::memory_order_relaxed);
            s.handles.fetch_add(1, std::memory_order_relaxed);
            for (Job* c : children) c->parent_dir = h;
            return;
        } catch (const std::bad_alloc&) {
            // Closed: its subdirectories are opened by their paths.
        }
    }
    close(fd);
}

// Reads job's directory and returns the jobs for its subdirectories, for
// whose reads the directory stays open (keep_open).  Opened by its name
// relative to its parent, the directory's own stat is the one its parent's
// read took of that name.
std::vector<Job*> read_job(State& s, Job* job, const std::string& key, struct stat& self, DirRead& r,
                           bool& failed) {
    failed = false;
    struct stat parent;
    bool relative;
    int fd = open_job(job, key, parent, &relative);
    if (fd < 0) {
        // Short of descriptors or memory: the walk reads it itself.
        int err = errno;
        failed = transient(err);
        r.err = open_error(err);
        return {};
    }
    ReadHow how;
    how.cancel = &s.cancel;
    how.self = &self;
    how.share = &THREADS_SHARING;
    struct stat known;
    if (relative) {
        known = subdir_stat(parent.st_dev, job->ino, job->mtime, job->size);  // another device's has no job
        how.parent = &parent;
        how.known_self = &known;
    }
    try {
        read_open_dir(fd, WHOLE_DIRECTORY, how, r);
        if (r.snap) r.snap->owner = my_slot;
    } catch (const std::bad_alloc&) {
        r = DirRead{};
        failed = true;
    }
    if (r.err == -1) failed = true;  // cancelled
    std::vector<Job*> children;
    if (with_subdirs(r) && !failed) children = make_children(key, *r.snap, {});
    keep_open(s, fd, self, children);
    return children;
}

// The read of job, now in its result, counted as held until the walk takes it.
void hold(State& s, Job* job) {
    job->bytes = sizeof(Job) + job->key.size() + (job->result.snap ? job->result.snap->bytes() : 0);
    s.held_bytes.fetch_add(job->bytes, std::memory_order_relaxed);
    s.held_reads.fetch_add(1, std::memory_order_relaxed);
}

// Marks job DONE and wakes the walk if it waits for it; false, with its
// read no longer counted, when the walk has passed it meanwhile (ABANDONED:
// the caller frees it).
bool mark_done(State& s, Job* job) {
    int expected = RUNNING;
    if (!job->state.compare_exchange_strong(expected, DONE)) {  // sequentially consistent: see take
        s.held_bytes.fetch_sub(job->bytes, std::memory_order_relaxed);
        s.held_reads.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (s.awaited.load() == job) {
        s.awaited_seq.fetch_add(1);
        futex_wake(s.awaited_seq, 1);
    }
    return true;
}

// Puts the largest of children first when it is very large, the others
// in their order (outside the lock): the reader takes it as its next job
// (publish), since its names alone take milliseconds to read, which the
// walk would wait for if the threads came to it in walk order.
void big_first(std::vector<Job*>& children) {
    auto largest = std::max_element(children.begin(), children.end(),
                                    [](const Job* a, const Job* b) { return a->size < b->size; });
    if (largest != children.end() && (*largest)->size >= BIG_DIR_BYTES)
        std::rotate(children.begin(), largest, largest + 1);
}

// Hands the read over (under mu).  Its subdirectories are queued with it,
// and taken out again when the walk has passed it: a job the walk has passed
// has nothing queued below it.
// When no queued job comes before them in walk order, the first of them is
// the reader's next job, taken before the read is DONE: else a walk quick
// with this read would come to it still queued and read it itself, and the
// reader would lose its way down.  Returns the threads to wake; *next gets
// the job taken, or null; what is left for the caller to free goes to
// to_free.
unsigned publish(State& s, Job* job, DirRead&& r, bool failed, std::vector<Job*>&& children,
                 Job*& to_free, Job** next, bool descend) {
    *next = nullptr;
    --s.running;
    count_read(s);
    bool expand = false;
    try {
        expand = !children.empty() && !s.stopping && s.seen.insert(Id{r.dev, r.ino}).second;
    } catch (const std::bad_alloc&) {
        // Not queued: the walk queues them when it takes the read.
    }
    if (expand) r.expanded = true;
    job->failed = failed;
    job->result = std::move(r);
    if (expand)
        job->children = std::move(children);
    else
        for (Job* c : children) {
            c->next_freed = to_free;
            to_free = c;
        }
    // A very large subdirectory, put first by its reader (big_first), is
    // its next job whatever comes before it in walk order.
    Job* first = expand ? job->children.front() : nullptr;
    if (descend && first != nullptr && (first->size >= BIG_DIR_BYTES ||
                                        (may_begin(s) && (s.queue.empty() || s.queue.front()->key > first->key)))) {
        first->state.store(RUNNING, std::memory_order_relaxed);  // published with the read below
        ++s.running;
        *next = first;
    }
    hold(s, job);
    // Queued before the job is DONE (no thread picks them meanwhile: that is
    // under mu too), since from DONE on the walk may take it and free it.
    size_t skip = *next != nullptr ? 1 : 0;
    Job* const* queued = expand ? job->children.data() + skip : nullptr;
    JobQueue::Run* run;
    unsigned to_wake = queue_jobs(s, queued, expand ? job->children.size() - skip : 0, &run);
    if (expand && run == nullptr) {  // memory ran short: these are not read ahead
        for (size_t i = skip; i < job->children.size(); ++i) free_job(job->children[i]);
        job->children.resize(skip);
    }
    if (!mark_done(s, job)) {  // abandoned
        if (run != nullptr) s.queue.remove(run);
        if (*next != nullptr) {
            --s.running;
            *next = nullptr;
        }
        job->next_freed = to_free;  // with the children it was given
        to_free = job;
        return 0;
    }
    return to_wake;
}

// Hands over a read that queues nothing, without the lock: the job's state
// word publishes it.  An abandoned job goes to to_free.
void hand_over(State& s, Job* job, DirRead&& r, bool failed, Job*& to_free) {
    count_read(s);
    job->failed = failed;
    job->result = std::move(r);
    hold(s, job);
    s.running.fetch_sub(1, std::memory_order_relaxed);
    if (!mark_done(s, job)) {  // abandoned
        job->next_freed = to_free;
        to_free = job;
    }
}

}  // namespace

void release_handle(DirHandle* h) {
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    close(h->fd);
    state->handles.fetch_sub(1, std::memory_order_relaxed);
    delete h;
}

void give_back(State& s, Job* j) {
    if (j->owner < 0 || !give_to(s.back[j->owner], s.back[j->owner].jobs, j, &Job::next_freed)) free_job(j);
}

void count_read(State& s) {
    std::atomic<unsigned long>& n = my_slot >= 0 ? s.back[my_slot].reads : s.walk_reads;
    n.fetch_add(1, std::memory_order_relaxed);
}

void take_back(State& s, int slot) {
    GivenBack& b = s.back[slot];
    if (b.jobs.load(std::memory_order_relaxed) == nullptr && b.snapshots.load(std::memory_order_relaxed) == nullptr)
        return;
    unsigned n = 0;
    for (Job* j = b.jobs.exchange(nullptr, std::memory_order_acquire); j != nullptr; ++n) {
        Job* next = j->next_freed;
        free_job(j);
        j = next;
    }
    for (DirSnapshot* p = b.snapshots.exchange(nullptr, std::memory_order_acquire); p != nullptr; ++n) {
        DirSnapshot* next = p->next_back;
        p->next_back = nullptr;
        recycle_snapshot(std::unique_ptr<DirSnapshot>(p));
        p = next;
    }
    b.count.fetch_sub(n, std::memory_order_relaxed);
}

namespace {

void free_all(Job*& jobs) {
    while (jobs != nullptr) {
        Job* j = jobs;
        jobs = j->next_freed;
        delete_tree(j);
    }
}

}  // namespace

bool read_one(State& s) {
    Job* to_free = nullptr;
    Job* job;
    {
        std::lock_guard<Lock> lk(s.mu);
        job = s.stopping ? nullptr : pick(s, to_free, true);
    }
    free_all(to_free);
    if (job == nullptr) return false;
    DirRead r;
    bool failed = true;
    struct stat dir;
    std::vector<Job*> children;
    try {
        std::string key(job->key);  // once DONE, the job is the walk's
        children = read_job(s, job, key, dir, r, failed);
    } catch (const std::bad_alloc&) {
        // Handed over failed: the walk reads it again when it comes to it.
    }
    unsigned to_wake;
    bool spawn;
    {
        std::lock_guard<Lock> lk(s.mu);
        Job* next;
        to_wake = publish(s, job, std::move(r), failed, std::move(children), to_free, &next, false);
        spawn = more_wanted(s);
    }
    wake(s, to_wake);
    if (spawn) ensure_workers(s);
    free_all(to_free);
    return true;
}

namespace {

void worker_main(State& s, Worker* self) {
    my_slot = self->slot;
    std::string key;  // the job's walk key, room for the longest made first
    bool usable = true;
    try {
        key.reserve(PATH_TEXT_MAX + 1);
    } catch (const std::bad_alloc&) {
        usable = false;  // it ends at once
    }
    std::unique_lock<Lock> lk(s.mu);
    Job* to_free = nullptr;
    Job* job = nullptr;
    struct stat dir;        // the directory read
    Job* batch[BATCH_MAX];  // siblings taken with job, read after it
    size_t batch_n = 0, batch_at = 0;
    auto rested_since = std::chrono::steady_clock::now();
    while (usable && !s.stopping) {
        job = pick(s, to_free, false);
        if (job != nullptr) {
            batch_n = pick_siblings(s, job, batch, to_free);
            batch_at = 0;
        }
        if (job == nullptr) {
            // No job: sleep until one is queued.  No room: nap, look again.
            bool no_jobs = s.queue.empty();
            if (no_jobs && std::chrono::steady_clock::now() - rested_since >= IDLE_EXIT) break;
            int seq = s.work_seq.load(std::memory_order_acquire);
            lk.unlock();
            free_all(to_free);
            if (help(s)) {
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

        // Job after job while there are any.
        while (job != nullptr) {
            help(s);  // a large directory being read comes first
            take_back(s, my_slot);
            key.assign(job->key);  // once DONE, the job is the walk's
            DirRead r;
            bool failed;
            std::vector<Job*> children = read_job(s, job, key, dir, r, failed);

            bool siblings_left = batch_at < batch_n;
            if (siblings_left && children.empty()) {
                hand_over(s, job, std::move(r), failed, to_free);
                job = batch[batch_at++];
                free_all(to_free);
                continue;
            }
            if (!siblings_left) big_first(children);
            lk.lock();
            Job* next;
            unsigned to_wake =
                publish(s, job, std::move(r), failed, std::move(children), to_free, &next, !siblings_left);
            if (next == nullptr && siblings_left) {
                next = batch[batch_at++];
            } else if (next == nullptr && !s.stopping) {
                next = pick(s, to_free, false);
                if (next != nullptr) {
                    batch_n = pick_siblings(s, next, batch, to_free);
                    batch_at = 0;
                }
            }
            if (to_wake > s.queue.size()) to_wake = static_cast<unsigned>(s.queue.size());  // this one takes one
            bool spawn = more_wanted(s);
            job = next;
            lk.unlock();
            wake(s, to_wake);
            if (spawn) ensure_workers(s);
            free_all(to_free);
        }
        rested_since = std::chrono::steady_clock::now();
        lk.lock();
    }
    s.slots_used &= ~(uint64_t{1} << self->slot);
    --s.live;
    self->exited = true;
    lk.unlock();
    free_all(to_free);
}

// Joins the threads that have ended by themselves.
void reap(State& s) {
    std::list<Worker> ended;
    {
        std::lock_guard<Lock> lk(s.mu);
        for (auto it = s.workers.begin(); it != s.workers.end();) {
            auto here = it++;
            if (here->exited) ended.splice(ended.end(), s.workers, here);
        }
    }
    for (Worker& w : ended) pthread_join(w.thread, nullptr);
}

void* worker_start(void* w) {
    worker_main(*state, static_cast<Worker*>(w));
    return nullptr;
}

}  // namespace

bool more_wanted(const State& s) {
    // Threads with a sibling batch hold several reads begun at once.
    unsigned running = s.running.load(std::memory_order_relaxed);
    unsigned resting = running < s.live ? s.live - running : 0;
    return !s.stopping && s.active && s.live < s.wanted && s.queue.size() > resting;
}

void ensure_workers(State& s) {
    reap(s);
    // The threads take only the signals that a fault of their own raises.
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // A reader's stack holds one directory read (its getdents buffer, the
    // sort): a small stack, not the default of megabytes of address space.
    pthread_attr_t attr;
    bool attr_made = pthread_attr_init(&attr) == 0;
    if (attr_made) pthread_attr_setstacksize(&attr, READER_STACK);
    for (;;) {
        std::lock_guard<Lock> lk(s.mu);
        if (!more_wanted(s)) break;
        try {
            s.workers.emplace_back();
        } catch (const std::bad_alloc&) {
            break;  // no memory: fewer threads read ahead, perhaps none
        }
        Worker* w = &s.workers.back();
        w->slot = std::countr_one(s.slots_used);  // the first free place
        s.slots_used |= uint64_t{1} << w->slot;
        if (pthread_create(&w->thread, attr_made ? &attr : nullptr, worker_start, w) != 0) {
            s.workers.pop_back();  // no thread: as above
            break;
        }
        ++s.live;
    }
    if (attr_made) pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
    s.mu.unlock();
    wake_all(s);
    return true;
}

namespace {

// At exit the threads are told to stop and given a moment; one still blocked
// in a system call then is left to end with the process.
void stop_for_exit() {
    State* sp = state;
    if (sp == nullptr || !tell_stop(*sp)) return;
    State& s = *sp;
    auto deadline = std::chrono::steady_clock::now() + EXIT_WAIT;
    std::unique_lock<Lock> lk(s.mu);
    while (s.live > 0 && std::chrono::steady_clock::now() < deadline) {
        lk.unlock();
        std::this_thread::sleep_for(1ms);
        lk.lock();
    }
    for (Worker& w : s.workers) {
        if (w.exited)
            pthread_join(w.thread, nullptr);
        else
            pthread_detach(w.thread);
    }
    s.workers.clear();
}

}  // namespace

void settle() {
    if (state == nullptr || !state->active) return;
    State& s = *state;
    for (;;) {
        {
            std::lock_guard<Lock> lk(s.mu);
            bool left = false;
            if (s.live > 0 && room(s))
                s.queue.for_each([&left](const Job* j) { left = left || j->state.load() == QUEUED; });
            if (!left) return;
        }
        std::this_thread::sleep_for(100us);
    }
}

unsigned live_job_blocks() { return job_blocks.load(); }

unsigned live_threads() {
    if (state == nullptr) return 0;
    std::lock_guard<Lock> lk(state->mu);
    return state->live;
}

}  // namespace readahead

void set_readahead_threads(int threads) {
    using readahead::SET_THREADS_MAX;
    readahead::configured_threads = threads < 0 ? -1 : (threads > SET_THREADS_MAX ? SET_THREADS_MAX : threads);
}

}  // namespace pc::detail
