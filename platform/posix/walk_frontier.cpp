// The walk's frontier (walk_readers.h), the claims from it, what the readers
// hold ahead of the walk, and how the walk's thread takes a read from them.
#include <time.h>

#include <algorithm>
#include <new>

#include "platform/posix/walk_readers.h"

namespace pc::detail::walk::readers {
namespace {

constexpr size_t SMALL_READ_BYTES = 16384;  // the largest reckoned read that goes in a run
constexpr long WATCH_NS = 50000;  // how long the walk's thread watches a read before it sleeps

// What a read is reckoned to hold before it is made: a listing takes about
// twice the directory's own size (its records).  A directory of one block,
// the least a disk's filesystem gives one, is reckoned as its node alone:
// most hold a few names, and its listing is counted once read.
constexpr uint64_t ONE_BLOCK = 4096;
size_t reckoned_bytes(const Node* parent, size_t i) {
    const uint64_t size = parent->listing.items[i].size;
    return sizeof(Node) + 64 + (size <= ONE_BLOCK ? 0 : 2 * static_cast<size_t>(size));
}

long since(const struct timespec& from) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - from.tv_sec) * 1000000000L + (now.tv_nsec - from.tv_nsec);
}

}  // namespace

bool Postorder::operator()(const Node* a, const Node* b) const {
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

size_t claim(Spares* spares, Node* (&batch)[BATCH_MAX], size_t most) {
    if (!room()) return 0;
    size_t taken[BATCH_MAX];
    size_t count = 0;
    Node* p;
    bool more;
    {
        std::lock_guard<SpinLock> hold(R.lock);
        if (R.frontier.empty()) return 0;
        p = *R.frontier.begin();
        // With few readers, the subdirectory the walk's thread meets next is
        // its own (walk.h): in the directory it is in, or in the one it
        // enters next.  A reader then takes its run from the directory after
        // the walk's own where the frontier holds one: the walk's thread reads
        // in its own, and the two do not open directories under one parent.
        const Node* in = R.count <= HELP_UP_TO ? R.w->walk_in.load(std::memory_order_relaxed) : nullptr;
        if (spares != nullptr && p == in && R.frontier.size() > 1) p = *std::next(R.frontier.begin());
        const size_t end = p->listing.items.size();
        const size_t next = R.w->walk_next.load(std::memory_order_relaxed);
        const bool walk_comes = in != nullptr && (p == in || (p->parent == in && next == p->item));
        if (walk_comes && (p == in ? next : next_subdir(*R.w, p, 0)) == p->next_sub)
            p->next_sub = next_subdir(*R.w, p, p->next_sub + 1);
        // Small directories go in runs; a large one alone, so that the
        // reader is soon free for what the walk needs next.
        const size_t want = std::clamp<size_t>((end - p->next_sub) / (R.count + 1), 1, most);
        while (count < want && p->next_sub < end && (count == 0 || reckoned_bytes(p, p->next_sub) <= SMALL_READ_BYTES)) {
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
    if (more) wake(false);  // another reader takes the next run: each wakes the next
    // Each slot goes to whoever claims it first (the walk's thread may have
    // come so far), and a node is whole before its slot shows it: the walk's
    // thread may take it from there at once.
    size_t made = 0;
    for (size_t k = 0; k < count; ++k) {
        Node* c = make_child(*R.w, p, taken[k], spares != nullptr ? spares->take() : nullptr);
        if (c == nullptr) break;  // the walk's thread reads the rest
        c->by_reader = true;
        c->owner = static_cast<int8_t>(spares != nullptr ? spares->owner : -1);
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

void take(Node* n) {
    // A read not begun yet (its reader reads others of its run first) is the
    // walk's thread's to make at once.  With few readers, the walk's thread
    // reads what comes after n while n is read, one directory at a time, as
    // a reader would.  A read in progress is watched for a while before the
    // thread sleeps: waking it costs more than the read's end.
    int s = CLAIMED;
    n->state.compare_exchange_strong(s, BACK, std::memory_order_acq_rel);
    Node* batch[BATCH_MAX];
    while (n->state.load(std::memory_order_acquire) == READING && R.count <= HELP_UP_TO && claim(nullptr, batch, 1) == 1) {
        int claimed_state = CLAIMED;
        if (batch[0]->state.compare_exchange_strong(claimed_state, READING, std::memory_order_acq_rel))
            publish(batch[0], read_node(walk_cache, batch[0]));
    }
    struct timespec from{};
    for (unsigned spins = 0; n->state.load(std::memory_order_acquire) == READING; ++spins) {
        if (spins == 0) clock_gettime(CLOCK_MONOTONIC, &from);
        cpu_relax();
        if (spins % 64 != 63 || since(from) < WATCH_NS) continue;
        int reading = READING;
        if (!n->state.compare_exchange_strong(reading, READING | WAITING, std::memory_order_acq_rel)) break;
        while (n->state.load(std::memory_order_acquire) == (READING | WAITING)) futex_wait(n->state, READING | WAITING);
    }
    R.ahead.fetch_sub(1, std::memory_order_relaxed);
    R.ahead_bytes.fetch_sub(n->counted, std::memory_order_relaxed);
    n->counted = 0;
    // Readers that found no room sleep until half of it is free: woken once
    // for a run of reads, not once a read.
    if (R.want_room.load(std::memory_order_relaxed) && R.ahead.load(std::memory_order_relaxed) <= R.ahead_nodes_max / 2 &&
        R.ahead_bytes.load(std::memory_order_relaxed) <= R.ahead_bytes_max / 2 && R.want_room.exchange(false))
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
    // Whoever read it takes its first subdirectory next (it has the
    // descriptor): another reader is woken only where there are more.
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
    // Out of the frontier for good once seen so: a claim from it pinned it
    // first, and ends before n goes.
    if (n->in_frontier.load(std::memory_order_acquire)) {
        std::lock_guard<SpinLock> hold(R.lock);
        if (n->in_frontier.load(std::memory_order_relaxed)) {
            R.frontier.erase(n);
            n->in_frontier.store(false, std::memory_order_relaxed);
        }
    }
    while (n->pins.load(std::memory_order_acquire) != 0) cpu_relax();
}

}  // namespace pc::detail::walk::readers
