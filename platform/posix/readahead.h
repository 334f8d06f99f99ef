// Directory read-ahead: while a depth-first walk is in one directory, a few
// threads read the subdirectories it will enter next, so that its find first
// finds each snapshot ready.  The directory search drives it; nothing above
// the services knows of it.  Internal to the services.
//
// Every call here is made by the thread that runs the directory search.
#pragma once

#include <stddef.h>

#include <memory>
#include <string>

#include "platform/posix/dir_read.h"

namespace pc::detail::readahead {

// True when read-ahead may run: more than one thread reads directories.
bool allowed();
// True while the threads serve a walk (between begin and end).
bool running();

// A walk is going down: starts the threads.
void begin();
// The walk has a snapshot s of the directory whose walk key is key: queues
// its subdirectories that come after `after` in walk order (all of them
// when `after` is empty).
void queue_subdirs(const DirSnapshot& s, const std::string& key, const std::string& after);
// The read of the directory with this key, when a thread has made it or is
// making it (then it waits for it).  False: the caller reads it itself.
// Reads of directories that come before key in walk order are dropped.
bool take(const std::string& key, DirRead& out);
// A snapshot the search is done with goes back to the thread that read it:
// false when it is the caller's to recycle.
bool give_back(std::unique_ptr<DirSnapshot>& snap);
// The walk's search of a directory (dev, ino) has ended; snap is what is
// left of its snapshot (null when the walk went down into its last entry).
// A directory with subdirectories is no longer recorded as having them
// queued: reached again by another path, it is read ahead again, and the
// record of a whole walk's directories does not grow with the walk.
void left(dev_t dev, ino_t ino, const DirSnapshot* snap);
// The walk's last search ended: stops the threads and drops every read.
void end();
// An open of the walk has failed for want of descriptors: the threads hold
// none once this returns.  (They stop, and the read-ahead stays off until
// the walk's last search has ended.)
void release_descriptors();

// For tests and benchmarks.
struct Stats {
    unsigned long ready;    // take found the read made
    unsigned long waited;   // take waited for a read in progress
    unsigned long missed;   // the walk read the directory itself
    unsigned long read;     // directories the threads read
    unsigned long dropped;  // jobs the walk passed by
    unsigned long recorded;  // directories recorded now as having their subdirectories queued
};
Stats stats();
void reset_stats();
// The bound on what reads not yet taken may hold (0: the defaults); the
// threads wait for room.
void set_budget(size_t bytes, unsigned snapshots);
// Waits until the threads have begun every queued read they have room for,
// so that a test's walk that comes next is served however they are
// scheduled.  Never called by the programs.
void settle();
// Threads alive now (for tests).
unsigned live_threads();
// Blocks of jobs not yet freed (for tests): none once a walk has ended.
unsigned live_job_blocks();

}  // namespace pc::detail::readahead
