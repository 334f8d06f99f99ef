// The walk of a directory tree, the machine's service of pc.h: its plan and
// its parts.  Internal to platform/posix.
//
// The walk knows its plan from the start: depth first, each directory's
// entries in the byte order of their names.  Its own thread (walk.cpp, the
// program's) keeps a frame per directory it is in and delivers the steps;
// reader threads (walk_readers.cpp) read the directories it will enter next
// ahead of it, in its order, each with a descriptor table of its own (the
// process's one table is a lock that every open and close takes).  Where no
// reader has read a directory yet, the walk's thread reads it itself.
//
// A directory to be read is a Node, made when it is claimed, by a reader or
// by the walk's thread.  A read node has a slot per entry, where whoever
// claims a subdirectory first puts its node, and the walk's thread takes it
// without a lock; one whose subdirectories are not all claimed stands in the
// frontier (walk_frontier.cpp), in walk order.  What the readers hold ahead
// is bounded (nodes and bytes): a large directory's subdirectories are
// claimed as the walk advances, never all at once.
//
// Never out of the tree: every directory is opened relative to its parent
// (or along a path none of whose names is a link), with O_NOFOLLOW and
// O_DIRECTORY, and must be the directory its parent's read named (device and
// inode).  One that is not is a directory whose search fails: entered and
// left with no entries.
#pragma once

#include <sched.h>
#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <memory>

#include "platform/posix/futex.h"
#include "platform/posix/listing.h"

namespace pc::detail::walk {

// A node's read: CLAIMED, READING while a reader reads it, then READ; or
// BACK for the walk's thread to read (a reader could not, or had not begun
// when the walk came to it).  READING with WAITING: the walk's thread sleeps
// until the read is made.
enum NodeState : int { CLAIMED = 0, READ = 1, BACK = 2, WAITING = 4, READING = 8 };

struct Node;
using Slot = std::atomic<Node*>;
// What a slot holds once the walk's thread has entered its node.
inline Node* const ENTERED = reinterpret_cast<Node*>(1);

struct Node {
    Node* parent = nullptr;
    uint32_t item = 0;      // its entry in the parent's listing
    uint32_t depth = 0;
    uint32_t path_len = 0;  // its path text's length
    dev_t dev = 0;          // what the parent's read named
    ino_t ino = 0;
    uint64_t id = 0;          // unique within the process: the readers' descriptors are known by it
    bool by_reader = false;   // claimed ahead of the walk (counted in what is held ahead)
    int8_t owner = -1;        // the reader that made it, which takes it back (-1: none)
    Node* next_free = nullptr;  // the link of a reader's nodes to reuse
    std::atomic<int> state{CLAIMED};  // a futex word
    Listing listing;
    // The claims of its subdirectories, one slot per entry; made (or made
    // anew, when the node is reused) while readers run and it has some.
    std::unique_ptr<Slot[]> slots;
    size_t slot_room = 0;
    bool has_slots = false;
    size_t counted = 0;  // bytes it adds to what the readers hold ahead

    // Under the frontier's lock (in_frontier also read without it):
    size_t next_sub = 0;  // the first entry from which readers claim nothing yet
    std::atomic<bool> in_frontier{false};
    // Readers between taking entries from next_sub and claiming their slots.
    std::atomic<unsigned> pins{0};
};

// A lock held for a few dozen instructions: spins (and yields), never sleeps.
class SpinLock {
public:
    void lock() {
        for (unsigned n = 0; held_.exchange(true, std::memory_order_acquire);)
            while (held_.load(std::memory_order_relaxed)) {
                if (++n < 128) cpu_relax();
                else sched_yield();
            }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

struct Shared {  // what the walk's thread and the readers both reach
    dev_t dev = 0;  // the walk's device
    uint8_t mask = 0;
    bool down = false;
    uint32_t root_len = 0;  // the start directory's text's length ("" for "/")
    // The start directory's path without links (realpath), from which the
    // walk's directories are opened along their whole paths.
    char real_root[PATH_MAX_CHARS + 1] = {};
    uint32_t real_len = 0;
    std::atomic<uint64_t> next_id{1};
    // Directories claimed and not yet left, by a hash of their inodes (all
    // lie on the walk's device): only one whose bucket held another can be
    // its own ancestor (a bind mount into itself), and only its chain is
    // looked at.
    static constexpr unsigned BUCKETS = 1u << 14;
    std::atomic<uint16_t> live[BUCKETS] = {};
    // Where the walk's thread is (null before its first step) and the entry
    // of the subdirectory it meets next there.  With few readers, that one
    // is left for it to read: it is there first, and a chain of single
    // subdirectories goes as fast as the walk's thread alone goes.  Readers
    // only compare the node with theirs: the walk's thread may have left it.
    std::atomic<const Node*> walk_in{nullptr};
    std::atomic<size_t> walk_next{0};
};

// The room a node kept for reuse may keep, its listing's and its slots'
// each; trim_for_reuse gives up what is beyond it.
constexpr size_t SPARE_BYTES = 1024;
void trim_for_reuse(Node* n);

// Room for a node's path as node_path makes it.
constexpr size_t NODE_PATH_BYTES = 2 * (PATH_MAX_CHARS + 1);
// The path of node n, NUL-terminated, into out (NODE_PATH_BYTES): relative
// to its ancestor from, or (from null) the whole path from the start
// directory's real path on.
void node_path(const Shared& w, const Node* n, const Node* from, char* out);

// A node for the subdirectory at entry i of n (not claimed yet): into, made
// ready for it (a node to reuse), or a new one; null when memory runs out.
Node* make_child(Shared& w, const Node* n, size_t i, Node* into = nullptr);
// n is claimed: one more directory of the walk; when it is being read
// further up its chain it is READ at once, with no entries.
void claimed(Shared& w, Node* n);
// n is left, or its claim given up: no longer a directory of the walk.
void unclaimed(Shared& w, const Node* n);
// Where n's next subdirectory stands from entry i on (its listing's size
// when none).
size_t next_subdir(const Shared& w, const Node* n, size_t i);

// The readers.  Every call is made by the walk's thread.
namespace readers {

int wanted();  // threads that read during a walk, the walk's own included (0, 1: the plain walk)
// Starts them for a walk whose start directory root they read first;
// false when none could start.
bool start(Shared& w, Node* root);
void stop();  // returns once no reader runs
bool running();

// The walk's thread enters n, which was claimed ahead of it: waits until a
// read begun is made (reading meanwhile, with few readers), takes over one
// not begun, and takes n out of what the readers hold ahead.
void take(Node* n);
// n is read (by the walk's thread, or by a reader, before it is READ): its
// slots are made and it joins the frontier.  False when memory runs out.
bool offer(Node* n);
// n is left: out of the frontier, once no reader is claiming from it.
void forget(Node* n);
// The walk is done with n: back to the reader that made it, or freed.
void release(Node* n);
// How the walk's thread offers its own read's split to the readers (false: none).
bool split_host(Node* n, SplitHost& host);

}  // namespace readers

}  // namespace pc::detail::walk
