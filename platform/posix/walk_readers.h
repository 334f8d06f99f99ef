// What the walk's readers share between their threads (walk_readers.cpp)
// and their frontier (walk_frontier.cpp).  Internal to platform/posix.
#pragma once

#include <set>
#include <thread>
#include <vector>

#include "platform/posix/walk.h"

namespace pc::detail::walk::readers {

// Subdirectories a reader claims at once, at most.
constexpr size_t BATCH_MAX = 16;
// The walk's thread reads while it waits, and reads the subdirectory it
// meets next itself, where there are at most this many readers: with more,
// they keep ahead of it, and what it reads itself only holds it up.
constexpr size_t HELP_UP_TO = 2;
constexpr int READERS_MAX = 64;

// The walk's order of the frontier: postorder.  A node's subdirectories
// come before those of its ancestors (which the walk reaches after the
// node's whole tree), unrelated nodes in walk order.
struct Postorder {
    bool operator()(const Node* a, const Node* b) const;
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
    size_t ahead_nodes_max = 0, ahead_bytes_max = 0;
    std::atomic<bool> want_room{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> seq{0};  // a futex word
    std::atomic<int> sleepers{0};
    size_t count = 0;  // readers meant to run (set before they start)
    // Only the walk's thread:
    std::vector<std::thread> threads;
    bool running = false;
};
extern Readers& R;

// A reader's descriptors, by the node they were opened for: the
// directories it read last, so that a subdirectory of one is opened
// relative to it.
struct Cache {
    struct Slot {
        const Node* node = nullptr;
        uint64_t id = 0;
        int fd = -1;
        uint64_t used = 0;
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

// A reader's nodes to reuse: those the walk's thread gave back to it, so
// that a node is freed, if ever, by the thread whose allocator made it.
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
// Reads n through cache's descriptors; false when the walk's thread is to
// read it instead.
bool read_node(Cache& cache, Node* n);
// Puts a read in place for the walk's thread.
void publish(Node* n, bool read);
// Claims the next run of subdirectories of the first frontier node (at most
// most of them) into batch: the nodes to read (none when there is no room
// or nothing to claim).  spares: the claiming reader's (null: the walk's
// thread's claim).
size_t claim(Spares* spares, Node* (&batch)[BATCH_MAX], size_t most = BATCH_MAX);
// Helps with an offered split; false when there is none to help with.
bool help(Cache& cache);

}  // namespace pc::detail::walk::readers
