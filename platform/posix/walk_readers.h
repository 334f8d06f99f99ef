// What the walk's readers share between their threads (walk_readers.cpp)
// and their frontier (walk_frontier.cpp).  Internal to platform/posix.
#pragma once

#include <set>
#include <thread>
#include <vector>

#include "platform/posix/walk.h"

namespace pc::detail::walk::readers {

constexpr size_t BATCH_MAX = 16;  // subdirectories a reader claims at once, at most
// With at most this many readers the walk's thread reads while it waits,
// and reads what it meets next itself; more keep ahead of it, and what it
// reads itself only holds it up.
constexpr size_t HELP_UP_TO = 2;
constexpr int READERS_MAX = 64;

// The frontier's order, the walk's: postorder.  A node's subdirectories come
// before its ancestors' (reached after its whole tree), others in walk order.
struct Postorder {
    bool operator()(const Node* a, const Node* b) const;
};

struct Offered {
    StatSplit* split;
    Node* node;
    unsigned helpers;
};

// The readers' state.  The frontier and the splits are under the lock; what
// is held ahead is counted in atomics, so that the walk's thread takes a
// read without the lock.  A reader with nothing to do sleeps on seq, which
// every change that may give it something to do advances.
struct Readers {
    // The words every thread writes stand on cache lines of their own.
    Shared* w = nullptr;
    size_t count = 0;  // readers meant to run (set before they start)
    size_t ahead_nodes_max = 0, ahead_bytes_max = 0;
    std::atomic<Node*> root{nullptr};  // the start directory, until a reader takes it
    std::atomic<unsigned> open_splits{0};
    std::atomic<bool> want_room{false};
    std::atomic<bool> stopping{false};
    alignas(64) SpinLock lock;
    std::set<Node*, Postorder> frontier;
    std::vector<Offered> splits;
    alignas(64) std::atomic<size_t> ahead{0};
    std::atomic<size_t> ahead_bytes{0};
    alignas(64) std::atomic<int> seq{0};  // a futex word
    std::atomic<int> sleepers{0};
    // Only the walk's thread:
    std::vector<std::thread> threads;
    bool running = false;
};
extern Readers& R;

// A reader's descriptors of the directories it read last, by node.
struct Cache {
    struct Slot {
        const Node* node = nullptr;
        uint64_t id = 0;
        int fd = -1;
        uint64_t used = 0;  // when last used (0: free)
    };
    static constexpr unsigned SIZE = 8;
    Slot slot[SIZE];
    uint64_t clock = 0;
    bool off = false;  // out of descriptors once: none kept from then on

    int find(const Node* n);
    void keep(const Node* n, int fd);  // or closes it
    void close_all();
};
// The walk's thread's own, for what it reads as a reader.
extern Cache walk_cache;

// A reader's nodes to reuse, those the walk's thread gave back: a node is
// freed, if ever, by the thread whose allocator made it.
struct Spares {
    int owner;  // the reader's index
    Node* first = nullptr;
    unsigned count = 0;

    Node* take();
    void put(Node* n);
    void free_all();  // every node, when the reader ends
};

void wake(bool all);
bool room();
bool read_node(Cache& cache, Node* n, bool siblings_follow = false);  // false: the walk's thread is to read it
void publish(Node* n, bool read);       // puts a read in place for the walk's thread
// Claims the next run (at most most) of the first frontier node's
// subdirectories into batch (with few readers, a reader's of the next node
// where the first is the walk's own directory): the nodes to read, none where
// there is no room or nothing to claim.  spares: the claiming reader's (null:
// the walk's).
size_t claim(Spares* spares, Node* (&batch)[BATCH_MAX], size_t most = BATCH_MAX);
bool help(Cache& cache);  // helps with an offered split; false when there is none

}  // namespace pc::detail::walk::readers
