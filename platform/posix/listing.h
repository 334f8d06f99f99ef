// Reading one directory: its entries with their stat data and local times,
// in the byte order of their names, "." and ".." and the directories of
// other filesystems left out.  The walk reads from several threads at once:
// nothing here touches shared state.  Internal to platform/posix.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <vector>

#include "platform/pc.h"

namespace pc::detail {

struct Item {
    uint64_t size;
    uint64_t ino;      // on the directory's device
    DateTime time;     // its modification time, in local time
    uint32_t name_at;  // offset of its name (NUL-terminated) in the pool
    uint8_t name_len;  // host names have at most 255 bytes
    uint8_t attr;
    uint8_t foreign;   // not a directory, on another device than its directory's
};

struct Listing {  // a directory's entries; err: 0, or the DOS error of a failed read (no items)
    int err = 0;
    std::vector<Item> items;
    std::vector<char> names;

    const char* name(const Item& e) const { return names.data() + e.name_at; }
    size_t bytes() const { return items.capacity() * sizeof(Item) + names.capacity(); }
};

// The DOS attribute byte of an entry, from its lstat data.
uint8_t attributes_of(const char* name, const struct stat& st);
// The DOS mask rule: hidden, system and directory entries are found only
// when the mask asks for them; read-only and archive bits do not filter.
bool admitted(uint8_t attr, uint8_t mask);

// A large directory's stats, shared out: the reader offers them once its
// names are read; every thread that comes by claims ranges and looks at them
// through a descriptor of its own (work_on); the reader works on the rest
// and waits.  Nothing moves the items or the pool meanwhile.
constexpr size_t SPLIT_FROM = 1024;  // names from which a read offers a split
constexpr size_t SPLIT_RANGE = 64;   // items a thread claims at once
struct StatSplit {
    Item* items = nullptr;
    const char* pool = nullptr;
    size_t count = 0;
    dev_t dev = 0;
    uint8_t mask = 0;
    std::atomic<size_t> next{0};   // the first item not claimed
    std::atomic<size_t> done{0};   // items looked at
    std::atomic<int> finished{0};  // 1 once every item is looked at (a futex word)
};
// Claims ranges of s and looks at them through fd until none is left.
void work_on(StatSplit& s, int fd);

// How a read offers its split: offer false when it cannot now; withdraw
// returns once no other thread holds it.
struct SplitHost {
    bool (*offer)(StatSplit& s, void* context);
    void (*withdraw)(StatSplit& s, void* context);
    void* context;
};

// Reads the directory open on fd (which stays open) into out: every entry
// the mask admits but "." and "..", a directory on another device than dev
// left out.  The read stops at a failure part-way; what was read stands.
// With host, a large directory's stats are shared out.  With want_ino, the
// directory must be (dev, want_ino): known so by the inode its "." shows and
// its entries' device, or else by its own stat; one that is not (the tree
// changed under the walk) gives no entries and error 3.  Throws
// std::bad_alloc when memory runs out (out is then incomplete).
void read_listing(int fd, dev_t dev, uint8_t mask, Listing& out, const SplitHost* host = nullptr, ino_t want_ino = 0);

// Calls made again while a signal interrupts them: the handlers have no
// SA_RESTART (a key wait wakes on a resize), and an EINTR taken for an answer
// would drop entries.  Not close: Linux frees the descriptor even when it
// reports EINTR, and a second close could close another thread's new one.
int open_at(int at_fd, const char* path, int flags);                    // openat
int stat_at(int at_fd, const char* path, struct stat* st, int flags);  // fstatat

// For tests: asked before each of those calls (and getdents64) on every
// thread; true fails it with EINTR, as a signal would.
enum class WalkCall : uint8_t { open, stat, read };
extern bool (*interrupt_walk_call)(WalkCall);

// The errors of an open that say no descriptor is to spare.
inline bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

// Opens the directory name in the one open on at_fd (or AT_FDCWD) for
// reading, never through a symbolic link (O_NOFOLLOW, and none of a path's
// names a link).  With want_dev, it must be (want_dev, want_ino), else it
// is refused with ENOENT.  The descriptor, or -1 with errno set.
int open_directory(int at_fd, const char* name, dev_t want_dev = 0, ino_t want_ino = 0);

// The DOS error for a failed open_directory.
int open_error(int err);

}  // namespace pc::detail
