// Reading one directory into a snapshot: every entry with its stat data,
// sorted by name, "." and ".." first.  Shared by the directory search and its
// read-ahead, which reads from other threads: nothing here touches shared
// state.  Internal to the services.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace pc::detail {

struct DirEntry {
    int64_t mtime;     // seconds since the epoch
    uint64_t size;
    uint64_t ino;      // on the snapshot's device
    uint32_t name_at;  // offset of the name in the snapshot's pool
    uint8_t name_len;  // host names have at most 255 bytes
    uint8_t attr;
    // A directory that has no subdirectories by its link count (2: itself
    // and "."); a filesystem that does not keep that count gives 0.
    uint8_t no_subdirs = 0;
};

struct DirSnapshot {
    dev_t dev;  // the directory searched, so that it is not searched again
    ino_t ino;  // while this snapshot lives
    // The length and hash (key_hash) of the directory's walk key (see
    // walk_key) when a read-ahead may start from it; 0 otherwise.
    uint32_t key_len = 0;
    uint64_t key_hash = 0;
    std::vector<DirEntry> entries;
    std::vector<char> names;
    // The entry the search delivered last (SIZE_MAX: none yet), so
    // that a subdirectory entered from it is read with the stat taken here.
    size_t delivered = SIZE_MAX;
    // The read-ahead thread that read it (-1: none), which takes it back
    // for its next read when the search is done with it; and the link of
    // its list of those given back.
    int owner = -1;
    DirSnapshot* next_back = nullptr;

    const char* name(const DirEntry& e) const { return &names[e.name_at]; }
    size_t bytes() const { return sizeof *this + entries.capacity() * sizeof(DirEntry) + names.capacity(); }
};

// What reading a directory gave.  identified: the directory was opened and
// its identity is known, so the rule against searching a directory twice
// applies to it before anything else; err: 0 with a snapshot, or a DOS error.
struct DirRead {
    int err = 0;
    bool identified = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::unique_ptr<DirSnapshot> snap;
    bool expanded = false;  // its subdirectories are queued for read-ahead already
};

struct ReadFilter {
    const char* pattern;
    unsigned plen;
    uint8_t mask;
};
// "*.*" and a mask that admits everything: the whole directory.
extern const ReadFilter WHOLE_DIRECTORY;

// Unpacks seconds since the epoch into local time; a time that local time
// cannot show gives year, month and day 0.
// Times of days already met are unpacked without the C library; call
// time_zone_check before a batch of them, so that a change of TZ is seen.
void unpack_time(int64_t seconds, DateTime& out);
void time_zone_check();

// The DOS attribute byte of an entry, from its lstat data.
uint8_t attributes_of(const char* name, const struct stat& st);
// The DOS mask rule: hidden, system and directory entries are found only
// when the mask asks for them; read-only and archive bits do not filter.
bool admitted(uint8_t attr, uint8_t mask);

// The calls a walk makes, each made again while a signal interrupts it: the
// program's handlers are installed without SA_RESTART (so that a key wait
// wakes on a resize), and on a filesystem whose calls can be interrupted an
// EINTR taken for an answer would drop entries or whole directories.  close
// is not among them: Linux frees the descriptor even when close reports
// EINTR, and a second close could close another thread's new one.
int open_at(int at_fd, const char* path, int flags);                    // openat
int stat_at(int at_fd, const char* path, struct stat* st, int flags);  // fstatat
long read_entries(int fd, char* buf, size_t size);                     // getdents64

// For tests: asked before each of those calls is made; true fails it with
// EINTR instead, as a signal would.  Called on every thread that reads.
enum class WalkCall : uint8_t { open, stat, read };
extern bool (*interrupt_walk_call)(WalkCall);

// Opens a directory for reading, by path or (at_fd >= 0) by a name relative
// to an open directory.  Returns the descriptor, or -1 with errno set.
int open_dir(int at_fd, const char* path);

// True for the errors of an open that say the process or the system has no
// descriptor to spare.
inline bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

// The DOS error for a failed open_dir.
int open_error(int err);

// The stat of a subdirectory as its parent's read took it (its device the
// parent's: a subdirectory on another device is not delivered), for
// ReadHow::known_self: what a read of it uses of its own stat.
inline struct stat subdir_stat(dev_t dev, uint64_t ino, int64_t mtime, uint64_t size) {
    struct stat st = {};
    st.st_dev = dev;
    st.st_ino = static_cast<ino_t>(ino);
    st.st_mode = S_IFDIR;
    st.st_mtim.tv_sec = static_cast<time_t>(mtime);
    st.st_size = static_cast<off_t>(size);
    return st;
}

// Work on a large directory shared by several threads: its entries, looked
// at while its reader reads more of its names, or the runs of its sort.  The
// owner makes items ready (ready; the entries batch by batch), every thread
// that comes by claims ranges of the ready ones and works on them
// (work_on), and the owner works on what is left.  The reader moves the
// entries (to give them more room) only when none is claimed and not yet
// looked at (settle).
inline constexpr size_t SPLIT_RANGE = 64;  // items a thread claims at once, by default
struct Split {
    const std::function<void(size_t, size_t)>* look = nullptr;
    std::atomic<size_t> next{0};         // the first item not claimed
    std::atomic<size_t> ready{0};        // items that may be claimed
    std::atomic<unsigned> finished{0};   // items done (a directory has fewer than 2^32 names)
    std::atomic<bool> reader_waits{false};
    size_t range = SPLIT_RANGE;  // items a thread claims at once
    unsigned slot = 0;  // where the threads find it (theirs to set)
};

// Claims ranges of t's ready items and works on them until none is left;
// false when there was none to claim.
bool work_on(Split& t);
// Returns once every item made ready is claimed and done: the caller (the
// owner) works on those not claimed, and sleeps until the other threads
// have done theirs.
void settle(Split& t);

// How a reader offers a Split to other threads.
struct Sharing {
    // False when the split cannot be offered now (as many are offered as
    // there is room for): the owner works alone.
    bool (*offer)(Split& t);
    // More of t's items are ready.
    void (*more)(Split& t);
    // t is no longer offered: returns once no other thread holds it.
    void (*withdraw)(Split& t);
};

struct ReadHow {
    // Asked with the directory's identity before anything is read: true
    // gives "no more files" (18) without a snapshot.
    bool (*refuse)(dev_t, ino_t) = nullptr;
    // Set: the read stops part-way, with err -1.
    const std::atomic<bool>* cancel = nullptr;
    // The stat of the directory's parent, when the caller has just read it
    // and opened this one relative to it: ".." is not looked up again.
    const struct stat* parent = nullptr;
    // Receives the directory's own stat.
    struct stat* self = nullptr;
    // The directory's own stat, when the caller has just taken it from the
    // parent it opened this one relative to: it is not taken again.
    const struct stat* known_self = nullptr;
    // Lets other threads look at a large directory's entries while its
    // names are still being read (Split above); null: the reader looks at
    // them alone.
    const Sharing* share = nullptr;
};

// Reads the directory open on fd (which stays open) into out.
void read_open_dir(int fd, const ReadFilter& filter, const ReadHow& how, DirRead& out);

// A snapshot the search is done with, kept (with its room) for this
// thread's next read, or freed.
void recycle_snapshot(std::unique_ptr<DirSnapshot> s);

// Keeps only the entries that the pattern and mask admit, in their order.
void filter_snapshot(DirSnapshot& s, const ReadFilter& filter);

// Puts into key the walk key of a directory: the path text up to and
// including its last "/", with every "/" turned into NUL.  Names hold
// neither byte, so plain byte order of keys is the depth-first walk's
// order: a directory before its subdirectories, which come in the order of
// their names.
void walk_key(const char* prefix, size_t len, std::string& key);
// A hash of the first len bytes of a walk key.
uint64_t key_hash(const char* key, size_t len);
// The path text of a walk key: "/" for the root, no trailing "/" otherwise.
std::string key_path(const std::string& key);

}  // namespace pc::detail
