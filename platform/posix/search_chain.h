// The chain of nested directory searches: while a depth-first walk is in a
// directory, the searches of every directory above it are still being
// delivered.  The directory search keeps, for each of them, its path's
// length and its stat, so that a subdirectory's read needs no look-up of its
// "..", and for deep ones a descriptor, so that a subdirectory is opened
// relative to its nearest ancestor instead of by a path the kernel has to
// walk component by component.  Internal to the services.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "platform/posix/dir_read.h"

namespace pc::detail::search_chain {

// What the directory search tells the chain about its searches.
struct Searches {
    // True for a directory being searched already: it is not read again.
    bool (*refuse)(dev_t, ino_t);
    // True when the search under handle delivered name last, as a
    // subdirectory: st gets the stat its read took of it (device, inode,
    // time, size), so that the subdirectory's read need not take it again.
    // A search whose last entry that was gives up its snapshot then, for
    // the subdirectory's read to take over.
    bool (*delivered_subdir)(uint32_t handle, const char* name, size_t len, struct stat& st);
};

// How many of the first bytes of path (NUL-terminated) are the path of the
// chain's deepest search: its length when path begins with it, else 0.  A
// walk's next path nearly always does, so that the rest of it is all that
// has to be read to know its length, and the chain need not compare it
// again.
size_t known_prefix(const char* path);

// Reads the directory whose path is the len bytes at dir (an absolute path
// shorter than PATH_MAX, not NUL-terminated; its first known bytes are the
// chain's deepest path, as known_prefix found them) as read_directory would,
// opening it relative to the chain where it can.  Returns 0 or a DOS error;
// on success the caller registers r.snap under a handle and calls add with
// it.  A directory whose search nests in no other is read just the same, by
// its path.
int read(const char* dir, size_t len, size_t known, const ReadFilter& filter, const Searches& searches,
         DirRead& r);

// The read just made by read() of the len bytes at dir is live under
// handle: it joins the chain (the chain starts again when it does not nest
// in the chain's deepest search).
void add(const char* dir, size_t len, uint32_t handle);

// The search under handle has ended: it and every search below it in the
// chain leave it.
void remove(uint32_t handle);

// An open has failed for want of descriptors: the chain closes every one it
// keeps, and keeps at most half as many for the rest of the walk; the
// read-ahead gives back its own.  The caller then tries its open again.
void release_descriptors();

// Descriptors the chain holds now (for tests).
unsigned descriptors();

}  // namespace pc::detail::search_chain
